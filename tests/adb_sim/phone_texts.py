"""The texts a phone prints for getprop, dumpsys battery, dumpsys package and df, from the
phone's state (no I/O here)."""
import zlib

BATTERY_STATUS = {1: "unknown", 2: "charging", 3: "discharging", 4: "not charging", 5: "full"}


def getprop_all(properties):
    return "".join("[%s]: [%s]\n" % (k, properties[k]) for k in sorted(properties))


def dumpsys_battery(battery):
    return ("Current Battery Service state:\n"
            "  AC powered: %s\n"
            "  USB powered: %s\n"
            "  Wireless powered: %s\n"
            "  Max charging current: 500000\n"
            "  Max charging voltage: 5000000\n"
            "  Charge counter: %d\n"
            "  status: %d\n"
            "  health: 2\n"
            "  present: true\n"
            "  level: %d\n"
            "  scale: 100\n"
            "  voltage: 4150\n"
            "  temperature: 285\n"
            "  technology: Li-ion\n"
            % (str(battery.get("ac", False)).lower(), str(battery.get("usb", True)).lower(),
               str(battery.get("wireless", False)).lower(), 30000 * int(battery.get("level", 50)),
               int(battery.get("status", 2)), int(battery.get("level", 50))))


def object_hash(name):
    return "%07x" % (zlib.crc32(name.encode("utf-8")) & 0xFFFFFFF)


def package_block(name, p):
    code_path = p["path"].rsplit("/", 1)[0]
    flags = "[ SYSTEM HAS_CODE ALLOW_CLEAR_USER_DATA ]" if p.get("system") else "[ HAS_CODE ALLOW_CLEAR_USER_DATA ALLOW_BACKUP ]"
    splits = ", ".join(["base"] + list(p.get("splits", [])))
    lines = [
        "  Package [%s] (%s):" % (name, object_hash(name)),
        "    userId=%d" % p.get("userId", 10000 + zlib.crc32(name.encode()) % 9000),
        "    pkg=Package{%s %s}" % (object_hash(name + "pkg"), name),
        "    codePath=%s" % code_path,
        "    resourcePath=%s" % code_path,
        "    legacyNativeLibraryDir=%s/lib" % code_path,
        "    primaryCpuAbi=null",
        "    secondaryCpuAbi=null",
        "    versionCode=%d minSdk=%d targetSdk=%d" % (p["versionCode"], p.get("minSdk", 1), p.get("targetSdk", 1)),
        "    versionName=%s" % p.get("versionName", ""),
        "    splits=[%s]" % splits,
        "    apkSigningVersion=2",
        "    applicationInfo=ApplicationInfo{%s %s}" % (object_hash(name + "ai"), name),
        "    flags=%s" % flags,
        "    dataDir=/data/user/0/%s" % name,
        "    supportsScreens=[small, medium, large, xlarge, resizeable, anyDensity]",
        "    timeStamp=%s" % p.get("lastUpdateTime", ""),
        "    firstInstallTime=%s" % p.get("firstInstallTime", ""),
        "    lastUpdateTime=%s" % p.get("lastUpdateTime", ""),
    ]
    if p.get("installer"):
        lines.append("    installerPackageName=%s" % p["installer"])
    lines += [
        "    signatures=PackageSignatures{%s version:2, signatures:[%s], past signatures:[]}"
        % (object_hash(name + "sig"), object_hash(name + "cert")),
        "    installPermissionsFixed=true",
        "    pkgFlags=%s" % flags,
        "    User 0: ceDataInode=%d installed=true hidden=false suspended=false stopped=false "
        "notLaunched=false enabled=0 instant=false virtual=false" % (zlib.crc32(name.encode()) % 100000),
    ]
    return "\n".join(lines) + "\n"


def dumpsys_package(packages, only=None):
    """`dumpsys package` (every package) or `dumpsys package NAME`."""
    if only is not None and only not in packages:
        return ("Dexopt state:\n  Unable to find package: %s\n\n"
                "Compiler stats:\n  Unable to find package: %s\n" % (only, only))
    names = sorted(packages) if only is None else [only]
    out = []
    if only is None:
        out.append("Database versions:\n  Internal:\n    sdkVersion=29 databaseVersion=3 fingerprint=sim\n\n")
        out.append("Verifiers:\n  Required: com.android.vending (uid=10090)\n\n")
    out.append("Packages:\n")
    out.extend(package_block(n, packages[n]) for n in names)
    if only is not None:
        out.append("\nDexopt state:\n  [%s]\n    path: %s\n      arm64: [status=speed-profile] [reason=install]\n"
                   % (only, packages[only]["path"]))
    return "".join(out)


# toybox df: 1K blocks, the data partition and the emulated storage on top of it.
def df(storage, paths):
    total, free = int(storage["total_kb"]), int(storage["free_kb"])
    rows = {"/": ("/dev/root", 2999516, 2980044, 3088, "/"),
            "/data": ("/dev/block/dm-4", total, total - free, free, "/data"),
            "/storage/emulated": ("/dev/fuse", total, total - free, free, "/storage/emulated")}

    def mount_for(path):
        if path.startswith(("/sdcard", "/storage", "/mnt/sdcard", "/mnt/shell")):
            return "/storage/emulated"
        if path.startswith("/data"):
            return "/data"
        return "/"
    chosen = [mount_for(p) for p in paths] if paths else list(rows)
    out = ["Filesystem       1K-blocks    Used Available Use% Mounted on"]
    for m in chosen:
        dev, size, used, avail, where = rows[m]
        use = (used * 100 + size - 1) // size if size else 0
        out.append("%-16s %9d %7d %9d %3d%% %s" % (dev, size, used, avail, use, where))
    return "\n".join(out) + "\n"
