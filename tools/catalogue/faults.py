"""Latency and fault switches shared by all request threads; set from the command line or by
POST /_control while the server runs."""
import threading

DEFAULTS = {"delay_ms": 0, "rate": 0, "cut_after": None, "fail_status": 0, "match": "/"}
MAX_DELAY_MS = 60000


class Faults:
    def __init__(self, **settings):
        self._lock = threading.Lock()
        self._values = dict(DEFAULTS)
        self.update(settings)

    def update(self, changes):
        """Applies a dict of switches ("reset": true first restores the defaults). Raises
        ValueError for an unknown switch or a bad value, changing nothing."""
        values = dict(DEFAULTS) if changes.get("reset") else self.snapshot()
        for key, value in changes.items():
            if key == "reset":
                continue
            if key not in DEFAULTS:
                raise ValueError("unknown switch %r" % key)
            if key == "match":
                if not isinstance(value, str) or not value.startswith("/"):
                    raise ValueError("match must be a path prefix")
            elif key == "cut_after" and value is None:
                pass
            elif not isinstance(value, int) or isinstance(value, bool) or value < 0:
                raise ValueError("%s must be a whole number >= 0" % key)
            elif key == "delay_ms" and value > MAX_DELAY_MS:
                raise ValueError("delay_ms is at most %d" % MAX_DELAY_MS)
            elif key == "fail_status" and value and not 400 <= value <= 599:
                raise ValueError("fail_status must be 0 or 400..599")
            values[key] = value
        with self._lock:
            self._values = values

    def snapshot(self):
        with self._lock:
            return dict(self._values)

    def for_path(self, path):
        """The switches that apply to a request for this path (the defaults when it does not match)."""
        values = self.snapshot()
        return values if path.startswith(values["match"]) else dict(DEFAULTS)
