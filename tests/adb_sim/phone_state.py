#!/usr/bin/env python3
"""The simulated phone's lasting state: a folder that stands for the phone's `/` and a JSON file
beside it (packages, properties, battery, settings, allowed adb keys, test switches).

    PHONE_DIR/fs/            the phone's `/` (sdcard, data/local/tmp, data/app, ...)
    PHONE_DIR/phone.json     the state; tests may read it, or edit it to preload packages

The phone re-reads the JSON when it changed on disk, so a test can change it while the phone runs.
As a command:  phone_state.py PHONE_DIR set KEY JSON_VALUE   (e.g. set install_failure '"INSTALL_FAILED_USER_RESTRICTED"')
"""
import copy
import json
import os
import posixpath
import sys
import threading

DEFAULT_PROPERTIES = {
    "ro.build.version.sdk": "29",
    "ro.build.version.release": "10",
    "ro.product.model": "Sim Phone",
    "ro.product.manufacturer": "Simmaker",
    "ro.product.brand": "simbrand",
    "ro.product.name": "simphone",
    "ro.product.device": "simdevice",
    "ro.serialno": "SIM0123456789",
    "ro.product.cpu.abilist": "arm64-v8a,armeabi-v7a,armeabi",
    "ro.product.cpu.abi": "arm64-v8a",
    "ro.sf.lcd_density": "420",
    "persist.sys.locale": "zh-CN",
    "ro.product.locale": "zh-CN",
    "ro.build.type": "user",
    "ro.debuggable": "0",
    "ro.secure": "1",
    "ro.build.id": "QP1A.190711.020",
}

SYSTEM_PACKAGES = ["android", "com.android.settings", "com.android.systemui", "com.android.shell",
                   "com.android.phone", "com.android.providers.media", "com.android.vending"]

DEFAULT_STATE = {
    "properties": DEFAULT_PROPERTIES,
    "battery": {"level": 85, "ac": False, "usb": True, "wireless": False, "status": 2},
    "storage": {"total_kb": 53687268, "free_kb": 45454936},
    "packages": {},
    "settings": {"global": {}, "secure": {}, "system": {}},
    "adb_keys": [],
    "install_failure": None,  # e.g. "INSTALL_FAILED_INSUFFICIENT_STORAGE": every install fails so
    "session_failure": None,  # "install-write" or "install-commit": that session step fails
    "next_session": 1001,
    "wlan": None,  # the Wi-Fi address ("127.0.0.5"), null while Wi-Fi is off (see phone_wifi.py)
    "wlan_reachable": True,  # false: on another network than the PC
}

# Real folders and the links a phone has to them (link -> target, relative to the link's folder).
# The games' data folder is shared by all users, as on a phone: /storage/emulated/obb, seen as
# /sdcard/Android/obb and /mnt/shell/emulated/obb.
FOLDERS = ["storage/emulated/0/Download", "storage/emulated/0/DCIM", "storage/emulated/0/Android/data",
           "storage/emulated/obb", "data/local/tmp", "data/app", "system/bin", "mnt/shell"]
LINKS = {"storage/self/primary": "../emulated/0", "sdcard": "storage/self/primary",
         "mnt/shell/emulated": "../../storage/emulated", "mnt/sdcard": "../storage/self/primary",
         "storage/emulated/0/Android/obb": "../../obb"}


def used_bytes(folder):
    """Bytes of the files below `folder` (links not followed), the system's own files left out."""
    total = 0
    stack = [folder]
    while stack:
        try:
            entries = list(os.scandir(stack.pop()))
        except OSError:
            continue
        for e in entries:
            if e.is_dir(follow_symlinks=False):
                if e.path != os.path.join(folder, "system"):
                    stack.append(e.path)
            elif e.is_file(follow_symlinks=False):
                try:
                    total += e.stat(follow_symlinks=False).st_size
                except OSError:
                    pass
    return total


def system_package(name):
    return {"versionCode": 29, "versionName": "10", "minSdk": 29, "targetSdk": 29, "label": name,
            "system": True, "installer": None, "path": "/system/app/%s/%s.apk" % (name, name.split(".")[-1]),
            "splits": [], "installLocation": "auto", "firstInstallTime": "2009-01-01 08:00:00",
            "lastUpdateTime": "2009-01-01 08:00:00"}


class PhoneState:
    def __init__(self, folder):
        self.folder = os.path.abspath(folder)
        self.fs = os.path.join(self.folder, "fs")
        self.path = os.path.join(self.folder, "phone.json")
        self.lock = threading.RLock()
        self.data = None
        self.stamp = None
        self.storage_seen = None  # the "storage" entry last seen, and what the folder held then
        self.used_then = 0

    def create(self, properties=None, battery=None):
        """Lays out the phone's folders; writes a fresh state unless one is there already."""
        for folder in FOLDERS:
            os.makedirs(os.path.join(self.fs, folder), exist_ok=True)
        for link, target in LINKS.items():
            where = os.path.join(self.fs, link)
            if not os.path.lexists(where):
                os.makedirs(os.path.dirname(where), exist_ok=True)
                os.symlink(target, where)
        with self.lock:
            if os.path.exists(self.path):
                self.reload()
            else:
                self.data = copy.deepcopy(DEFAULT_STATE)
                self.data["packages"] = {n: system_package(n) for n in SYSTEM_PACKAGES}
            self.data["properties"].update(properties or {})
            if battery is not None:
                self.data["battery"]["level"] = battery
            self.save()

    def reload(self):
        with open(self.path, encoding="utf-8") as f:
            loaded = json.load(f)
        merged = copy.deepcopy(DEFAULT_STATE)
        merged.update(loaded)
        self.data = merged
        self.stamp = self._stamp()

    def _stamp(self):
        try:
            st = os.stat(self.path)
            return (st.st_mtime_ns, st.st_size, st.st_ino)
        except OSError:
            return None

    def fresh(self):
        """The state, re-read first when someone else changed the file."""
        with self.lock:
            if self.data is None or self._stamp() != self.stamp:
                self.reload()
            return self.data

    def save(self):
        with self.lock:
            tmp = self.path + ".tmp%d" % os.getpid()
            with open(tmp, "w", encoding="utf-8") as f:
                json.dump(self.data, f, indent=1, ensure_ascii=False, sort_keys=True)
            os.replace(tmp, self.path)
            self.stamp = self._stamp()

    def prop(self, name, default=""):
        return self.fresh()["properties"].get(name, default)

    def sdk(self):
        try:
            return int(self.prop("ro.build.version.sdk", "29"))
        except ValueError:
            return 29

    def free_bytes(self):
        """The space left: "storage.free_kb" is what was free when that entry was last set (or
        the phone started); what the phone's folder has taken since comes off it, what was
        deleted goes back."""
        with self.lock:
            storage = self.fresh()["storage"]
            used = used_bytes(self.fs)
            if storage != self.storage_seen:
                self.storage_seen, self.used_then = copy.deepcopy(storage), used
            return int(storage["free_kb"]) * 1024 - (used - self.used_then)

    def host_path(self, phone_path):
        """The host path for a phone path, never outside the phone's folder. A trailing slash
        stays: it makes the host follow a link such as /sdcard/."""
        if not phone_path.startswith("/"):
            phone_path = "/" + phone_path
        if ".." in phone_path.split("/"):
            # Resolved by name, so no number of ".." leads out of the phone's folder.
            norm = posixpath.normpath(phone_path)
            phone_path = norm + ("/" if phone_path.endswith("/") and norm != "/" else "")
        return self.fs + phone_path


def main(argv):
    if len(argv) != 4 or argv[1] != "set":
        sys.exit(__doc__)
    state = PhoneState(argv[0])
    with state.lock:
        state.fresh()[argv[2]] = json.loads(argv[3])
        state.save()


if __name__ == "__main__":
    main(sys.argv[1:])
