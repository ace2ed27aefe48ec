"""Reads the statistics upload body and turns each event into one log line. No I/O here."""
import json
import time

# A body: a header line, then one record per line (event name, params, milliseconds since 1970):
#   pcid=3f2a...c9d1,version=2.0.1.5,source=unknown,lastsource=unknown
#   minizum2.install.action\t{   "action" : "install_apk_finish",   "reason" : "空间不足",   "result" : 0}\t1718000000000


def decode_body(data):
    """The body text; the program sends UTF-8, older builds may send the ANSI code page."""
    for codec in ("utf-8", "gbk"):
        try:
            return data.decode(codec)
        except UnicodeDecodeError:
            pass
    return data.decode("latin-1")


def parse_header(line):
    """'pcid=x,version=y,...' -> {'pcid': 'x', 'version': 'y', ...}"""
    fields = {}
    for part in line.split(","):
        key, sep, value = part.partition("=")
        if sep:
            fields[key.strip()] = value
    return fields


def parse_body(text):
    """Returns (header fields, events); an event is {name, params (dict or None), raw, ms (int or None)}."""
    lines = text.replace("\r\n", "\n").split("\n")
    header = parse_header(lines[0]) if lines and lines[0].startswith("pcid=") else {}
    events = []
    for line in lines[1 if header else 0:]:
        if not line.strip():
            continue
        name, _, rest = line.partition("\t")
        raw, _, stamp = rest.rpartition("\t") if "\t" in rest else (rest, "", "")
        try:
            params = json.loads(raw)
        except ValueError:
            params = None
        if not isinstance(params, dict):
            params = None
        events.append({"name": name.strip(), "params": params, "raw": raw,
                       "ms": int(stamp) if stamp.strip().isdigit() else None})
    return header, events


def value_text(value):
    if isinstance(value, str):
        plain = value and not any(c.isspace() or c in '"=' for c in value)
        return value if plain else json.dumps(value, ensure_ascii=False)
    return json.dumps(value, ensure_ascii=False, separators=(",", ":"))


def event_line(event, received):
    """'2024-06-10 14:13:20 minizum2.app.general action=start' (time of the record, else of receipt)."""
    seconds = event["ms"] / 1000.0 if event["ms"] is not None else received
    parts = [time.strftime("%Y-%m-%d %H:%M:%S", time.localtime(seconds)), event["name"] or "-"]
    if event["params"] is None:
        parts.append("raw=" + value_text(event["raw"]))
    else:
        parts += ["%s=%s" % (k, value_text(v)) for k, v in sorted(event["params"].items())]
    return " ".join(parts)
