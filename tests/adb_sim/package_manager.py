"""`pm` and `cmd package` on the simulated phone: list, path, install (from a file, streamed, or
through install sessions), uninstall; with the package manager's success and failure texts."""
import os
import posixpath
import shutil
import threading
import time

import apk_badging
import apk_signing
import phone_texts

# Options that take a value, for install and install-create.
VALUE_OPTIONS = {"-S", "-i", "-p", "--user", "--install-reason", "--originating-uri", "--referrer",
                 "--abi", "--install-location", "--force-uuid", "--pkg", "--rollback-strategy"}
FLAG_OPTIONS = {"-r", "-R", "-t", "-d", "-g", "-s", "-f", "-l", "--dont-kill", "--instant", "--ephemeral",
                "--full", "--restrict-permissions", "--force-queryable", "--staged", "--enable-rollback",
                "--apex", "--multi-package", "--wait", "--force-sdk"}
# Texts for failures a test switches on in the phone's state ("install_failure").
FAILURE_MESSAGES = {"INSTALL_FAILED_USER_RESTRICTED": "Install canceled by user",
                    "INSTALL_FAILED_VERIFICATION_FAILURE": "Package Verification Result"}

sessions_lock = threading.Lock()


class Refused(Exception):
    """An install that ends with "Failure [CODE: message]"."""

    def __init__(self, code, message=""):
        super().__init__(code)
        self.code, self.message = code, message

    def text(self):
        return "Failure [%s%s]\n" % (self.code, ": " + self.message if self.message else "")


class UsageError(Exception):
    pass


def say(stream, s):
    stream.write(s.encode("utf-8"))


def exception_text(kind, message):
    return ("Exception occurred while executing:\njava.lang.%s: %s\n"
            "\tat com.android.server.pm.PackageManagerShellCommand.onCommand(PackageManagerShellCommand.java:183)\n"
            % (kind, message))


def run(sh, args, stdin, out, err):
    if not args:
        say(err, "Package manager (package) commands:\n  help\n    Print this help text.\n")
        return 1
    sub, rest = args[0], args[1:]
    handler = SUBCOMMANDS.get(sub)
    if handler is None:
        say(err, "Unknown command: %s\n" % sub)
        return 1
    try:
        return handler(sh, rest, stdin, out, err)
    except UsageError as e:
        say(err, exception_text("IllegalArgumentException", str(e)))
        return 255


def parse_install_options(args):
    opts, rest, i = {}, [], 0
    while i < len(args):
        a = args[i]
        if a in VALUE_OPTIONS:
            if i + 1 >= len(args):
                raise UsageError("Missing argument for %s" % a)
            opts[a] = args[i + 1]
            i += 2
        elif a in FLAG_OPTIONS:
            opts[a] = True
            i += 1
        elif a.startswith("-") and a != "-":
            raise UsageError("Unknown option %s" % a)
        else:
            rest.append(a)
            i += 1
    return opts, rest


# pm list packages [-f] [-d] [-e] [-s] [-3] [-i] [-l] [-u] [-U] [--show-versioncode] [--user N] [FILTER]
def list_packages(sh, args, stdin, out, err):
    if args[:1] not in (["packages"], ["package"]):
        if args[:1] == ["users"]:
            say(out, "Users:\n\tUserInfo{0:Owner:13} running\n")
            return 0
        say(err, "Error: unknown list type '%s'\n" % (args[0] if args else ""))
        return 1
    flags, words, i = set(), [], 1
    while i < len(args):
        a = args[i]
        if a == "--user":
            i += 2
            continue
        if a.startswith("--"):
            flags.add(a)
        elif a.startswith("-"):
            flags.update("-" + c for c in a[1:])
        else:
            words.append(a)
        i += 1
    packages = sh.phone.state.fresh()["packages"]
    lines = []
    for name in sorted(packages):
        p = packages[name]
        if words and words[0] not in name:
            continue
        if "-3" in flags and p.get("system") or "-s" in flags and not p.get("system") or "-d" in flags:
            continue
        line = "package:" + (p["path"] + "=" if "-f" in flags else "") + name
        if "--show-versioncode" in flags:
            line += " versionCode:%d" % p["versionCode"]
        if "-i" in flags:
            line += "  installer=%s" % p.get("installer")
        if "-U" in flags:
            line += " uid:%d" % p.get("userId", 10000)
        lines.append(line + "\n")
    say(out, "".join(lines))
    return 0


def pm_path(sh, args, stdin, out, err):
    names = [a for a in args if not a.startswith("-")]
    p = sh.phone.state.fresh()["packages"].get(names[0]) if names else None
    if p is None:
        return 1
    folder = posixpath.dirname(p["path"])
    say(out, "".join("package:%s\n" % path for path in
                     [p["path"]] + ["%s/split_%s.apk" % (folder, s) for s in p.get("splits", [])]))
    return 0


def pm_install(sh, args, stdin, out, err):
    opts, rest = parse_install_options(args)
    legacy = sh.phone.state.sdk() < 24
    if rest and rest[-1] != "-":
        phone_path = sh.abspath(rest[-1])
        host = sh.phone.state.host_path(phone_path)
        if not os.path.isfile(host):
            if legacy:
                say(out, "\tpkg: %s\nFailure [INSTALL_FAILED_INVALID_URI]\n" % phone_path)
                return 1
            say(err, exception_text("IllegalArgumentException", "Error: Can't open file: %s" % phone_path))
            return 255
        session = create_session(sh.phone, opts)
        shutil.copyfile(host, os.path.join(session["dir"], "base.apk"))
        session["files"].append("base.apk")
        if legacy:
            say(out, "\tpkg: %s\n" % phone_path)
    else:
        if "-S" not in opts:
            say(err, "Error: must either specify a package size or an APK file\n")
            return 1
        session = create_session(sh.phone, opts)
        try:
            receive(sh.phone, session, "base.apk", int(opts["-S"]), stdin)
        except NoSpace:
            drop_session(sh.phone, session)
            say(out, "Failure [INSTALL_FAILED_INSUFFICIENT_STORAGE]\n")
            return 1
    return finish(sh.phone, session, out)


def finish(phone, session, out):
    try:
        commit(phone, session)
    except Refused as e:
        say(out, e.text())
        return 1
    finally:
        drop_session(phone, session)
    say(out, "Success\n")
    return 0


def create_session(phone, opts):
    state = phone.state
    with state.lock:
        data = state.fresh()
        number = int(data.get("next_session", 1001))
        data["next_session"] = number + 1
        state.save()
    folder = state.host_path("/data/app/vmdl%d.tmp" % number)
    os.makedirs(folder, exist_ok=True)
    session = {"id": number, "opts": opts, "dir": folder, "files": []}
    with sessions_lock:
        phone.sessions[number] = session
    return session


def drop_session(phone, session):
    with sessions_lock:
        phone.sessions.pop(session["id"], None)
    shutil.rmtree(session["dir"], ignore_errors=True)


class NoSpace(Exception):
    """The session's file does not fit in the phone's free space."""


def receive(phone, session, name, size, stdin):
    """Copies `size` bytes of stdin into the session (a short stream leaves a short file). When
    they do not fit, the stream is read to its end, nothing is kept and NoSpace is raised."""
    left = size
    path = os.path.join(session["dir"], name)
    if os.path.exists(path):
        os.unlink(path)
    room = phone.state.free_bytes()
    with open(path, "wb") as f:
        while left > 0:
            chunk = stdin.read(min(left, 1 << 20))
            if not chunk:
                break
            if size - left + len(chunk) > room:
                f.truncate(0)
                room = -1
            else:
                f.write(chunk)
            left -= len(chunk)
    if room < 0:
        os.unlink(path)
        raise NoSpace()
    if name not in session["files"]:
        session["files"].append(name)
    return size - left


# What `install-write` prints when the staged file cannot be written.
WRITE_FAILED = "Error: failed to write; java.io.IOException: %s\n"
NO_SPACE = "write failed: ENOSPC (No space left on device)"


def find_session(phone, text):
    try:
        number = int(text)
    except ValueError:
        raise UsageError("Error: invalid session ID: %s" % text)
    with sessions_lock:
        session = phone.sessions.get(number)
    if session is None:
        raise UsageError("Error: unknown session ID: %d" % number)  # printed as an exception, as the phone does
    return session


def pm_install_create(sh, args, stdin, out, err):
    opts, _ = parse_install_options(args)
    session = create_session(sh.phone, opts)
    say(out, "Success: created install session [%d]\n" % session["id"])
    return 0


# install-write [-S SIZE] SESSION NAME [PATH|-]
def pm_install_write(sh, args, stdin, out, err):
    opts, rest = parse_install_options(args)
    if len(rest) < 2:
        raise UsageError("Error: must specify a session ID and split name")
    session = find_session(sh.phone, rest[0])
    name = rest[1] if rest[1].endswith(".apk") else rest[1] + ".apk"
    if sh.phone.state.fresh().get("session_failure") == "install-write":
        left = int(opts.get("-S", 0)) if len(rest) <= 2 or rest[2] == "-" else 0
        while left > 0:  # the client's bytes are taken, then the write fails
            chunk = stdin.read(min(left, 1 << 20))
            if not chunk:
                break
            left -= len(chunk)
        say(out, WRITE_FAILED % "write failed: EIO (I/O error)")
        return 1
    if len(rest) > 2 and rest[2] != "-":
        host = sh.phone.state.host_path(sh.abspath(rest[2]))
        if not os.path.isfile(host):
            raise UsageError("Error: Can't open file: %s" % sh.abspath(rest[2]))
        shutil.copyfile(host, os.path.join(session["dir"], name))
        written = os.path.getsize(host)
        if name not in session["files"]:
            session["files"].append(name)
    else:
        if "-S" not in opts:
            raise UsageError("Error: must specify a APK size")
        try:
            written = receive(sh.phone, session, name, int(opts["-S"]), stdin)
        except NoSpace:
            say(out, WRITE_FAILED % NO_SPACE)
            return 1
    say(out, "Success: streamed %d bytes\n" % written)
    return 0


def pm_install_commit(sh, args, stdin, out, err):
    if not args:
        raise UsageError("Error: must specify a session ID")
    session = find_session(sh.phone, args[0])
    if sh.phone.state.fresh().get("session_failure") == "install-commit":
        drop_session(sh.phone, session)
        say(out, "Failure [INSTALL_FAILED_INTERNAL_ERROR: Session %d commit failed]\n" % session["id"])
        return 1
    return finish(sh.phone, session, out)


def pm_install_abandon(sh, args, stdin, out, err):
    if not args:
        raise UsageError("Error: must specify a session ID")
    drop_session(sh.phone, find_session(sh.phone, args[0]))
    say(out, "Success\n")
    return 0


def commit(phone, session):
    """Installs the session's APKs the way the package manager checks them, or raises Refused."""
    state, opts = phone.state, session["opts"]
    forced = state.fresh().get("install_failure")
    if forced:
        code, _, message = forced.partition(":")
        raise Refused(code.strip(), message.strip() or FAILURE_MESSAGES.get(code.strip(), ""))
    if not session["files"]:
        raise Refused("INSTALL_FAILED_INVALID_APK", "No packages staged")
    # The staged files are on the phone already; the app needs as much again once installed.
    size = sum(os.path.getsize(os.path.join(session["dir"], f)) for f in session["files"])
    if size > state.free_bytes():
        raise Refused("INSTALL_FAILED_INSUFFICIENT_STORAGE")
    apks = read_apks(session)
    base = check_split_set(apks)
    info = base[1]
    name = info["package"]
    signer = check_signers(apks)
    check_abis(state, apks)
    sdk = state.sdk()
    if info["minSdk"] > sdk:
        raise Refused("INSTALL_FAILED_OLDER_SDK", "Failed parse during installPackageLI: %s (at Binary XML file line #7): "
                      "Requires newer sdk version #%d (current version is #%d)" % (base[2], info["minSdk"], sdk))
    if info["testOnly"] and "-t" not in opts:
        raise Refused("INSTALL_FAILED_TEST_ONLY", "installPackageLI")
    with state.lock:
        packages = state.fresh()["packages"]
        old = packages.get(name)
        replace = "-r" in opts or (sdk >= 29 and "-R" not in opts)
        if old is not None and not replace:
            raise Refused("INSTALL_FAILED_ALREADY_EXISTS", "Attempt to re-install %s without first uninstalling." % name)
        if old is not None and old.get("signer") and old["signer"] != signer:
            raise Refused("INSTALL_FAILED_UPDATE_INCOMPATIBLE", "Package %s signatures do not match previously "
                          "installed version; ignoring!" % name)
        if old is not None and info["versionCode"] < old["versionCode"] and "-d" not in opts:
            raise Refused("INSTALL_FAILED_VERSION_DOWNGRADE", "Downgrade detected: Update version code %d is older "
                          "than current %d" % (info["versionCode"], old["versionCode"]))
        packages[name] = place(phone, session, name, info, apks, old, opts)
        packages[name]["signer"] = signer
        state.save()


def read_apks(session):
    """-> [(file name, info, phone path, host path)] or raises the parse failure."""
    apks = []
    for f in session["files"]:
        host = os.path.join(session["dir"], f)
        phone_path = "/data/app/vmdl%d.tmp/%s" % (session["id"], f)
        info, why = apk_badging.read_apk(host)
        if why == "not-apk":
            raise Refused("INSTALL_PARSE_FAILED_NOT_APK", "Failed to parse %s: Failed to load asset path %s"
                          % (phone_path, phone_path))
        if why == "no-manifest":
            raise Refused("INSTALL_PARSE_FAILED_UNEXPECTED_EXCEPTION", "Failed to parse %s: Failed to read "
                          "manifest from %s" % (phone_path, phone_path))
        if why:
            raise Refused("INSTALL_PARSE_FAILED_MANIFEST_MALFORMED", "Failed to parse %s" % phone_path)
        apks.append((f, info, phone_path, host))
    return apks


def check_signers(apks):
    """The signer all the session's APKs share (SHA-256 of the certificate), or the refusal."""
    signers = []
    for f, info, path, host in apks:
        who = apk_signing.signer(host)
        if who is None:
            raise Refused("INSTALL_PARSE_FAILED_NO_CERTIFICATES", "Failed to collect certificates from %s: "
                          "Attempt to get length of null array" % path)
        signers.append((who, path))
    for who, path in signers[1:]:
        if who != signers[0][0]:
            raise Refused("INSTALL_PARSE_FAILED_INCONSISTENT_CERTIFICATES", "%s has mismatched certificates" % path)
    return signers[0][0]


def check_abis(state, apks):
    """An app with native code must have it for one of the phone's processors."""
    abis = set()
    for _, _, _, host in apks:
        abis |= apk_signing.native_abis(host)
    phone_abis = [a for a in state.prop("ro.product.cpu.abilist").split(",") if a]
    if abis and not abis.intersection(phone_abis):
        raise Refused("INSTALL_FAILED_NO_MATCHING_ABIS", "Failed to extract native libraries, res=-113")


def check_split_set(apks):
    bases = [a for a in apks if not a[1]["split"]]
    if not bases:
        raise Refused("INSTALL_FAILED_INVALID_APK", "Full install must include a base package")
    if len(bases) > 1:
        raise Refused("INSTALL_FAILED_INVALID_APK", "Split null was defined multiple times")
    base = bases[0]
    seen = set()
    for f, info, path, _ in apks:
        if info["package"] != base[1]["package"]:
            raise Refused("INSTALL_FAILED_INVALID_APK", "Inconsistent package %s in %s; expected %s"
                          % (info["package"], path, base[1]["package"]))
        if info["versionCode"] != base[1]["versionCode"]:
            raise Refused("INSTALL_FAILED_INVALID_APK", "Inconsistent version %d in %s; expected %d"
                          % (info["versionCode"], path, base[1]["versionCode"]))
        if info["split"] in seen:
            raise Refused("INSTALL_FAILED_INVALID_APK", "Split %s was defined multiple times" % info["split"])
        if info["split"]:
            seen.add(info["split"])
    return base


def place(phone, session, name, info, apks, old, opts):
    """Moves the APKs to /data/app/NAME-N/ and returns the package's record."""
    state = phone.state
    if old is not None and not old.get("system"):
        shutil.rmtree(state.host_path(posixpath.dirname(old["path"])), ignore_errors=True)
    serial = (old or {}).get("installCount", 0) + 1
    folder = "/data/app/%s-%d" % (name, serial)
    host_folder = state.host_path(folder)
    os.makedirs(host_folder, exist_ok=True)
    splits = []
    for f, apk, _, _ in apks:
        target = "base.apk" if not apk["split"] else "split_%s.apk" % apk["split"]
        os.replace(os.path.join(session["dir"], f), os.path.join(host_folder, target))
        if apk["split"]:
            splits.append(apk["split"])
    now = time.strftime("%Y-%m-%d %H:%M:%S")
    location = "external" if "-s" in opts else "internal" if "-f" in opts else "auto"
    return {"versionCode": info["versionCode"], "versionName": info["versionName"], "minSdk": info["minSdk"],
            "targetSdk": info["targetSdk"], "label": info["label"], "system": bool(old and old.get("system")),
            "installer": opts.get("-i"), "path": folder + "/base.apk", "splits": sorted(splits),
            "installLocation": location, "installCount": serial,
            "firstInstallTime": (old or {}).get("firstInstallTime", now), "lastUpdateTime": now}


def pm_uninstall(sh, args, stdin, out, err):
    names, i = [], 0
    while i < len(args):
        if args[i] == "--user":
            i += 2
            continue
        if not args[i].startswith("-"):
            names.append(args[i])
        i += 1
    if not names:
        raise UsageError("Error: package name not specified")
    state = sh.phone.state
    with state.lock:
        packages = state.fresh()["packages"]
        p = packages.get(names[0])
        if p is None or p.get("system"):
            say(out, "Failure [DELETE_FAILED_INTERNAL_ERROR]\n")
            return 1
        del packages[names[0]]
        state.save()
    shutil.rmtree(state.host_path(posixpath.dirname(p["path"])), ignore_errors=True)
    say(out, "Success\n")
    return 0


def pm_clear(sh, args, stdin, out, err):
    ok = bool(args) and args[-1] in sh.phone.state.fresh()["packages"]
    say(out, "Success\n" if ok else "Failed\n")
    return 0 if ok else 1


def pm_dump(sh, args, stdin, out, err):
    say(out, phone_texts.dumpsys_package(sh.phone.state.fresh()["packages"], args[0] if args else None))
    return 0


SUBCOMMANDS = {"list": list_packages, "path": pm_path, "install": pm_install, "install-create": pm_install_create,
               "install-write": pm_install_write, "install-commit": pm_install_commit,
               "install-abandon": pm_install_abandon, "uninstall": pm_uninstall, "clear": pm_clear,
               "dump": pm_dump}
