"""The phone's /system/bin/sh for `shell:` and `exec:`: command lists, pipes, redirections, and
the commands a phone tool runs, over the phone's folder."""
import errno
import fnmatch
import hashlib
import io
import os
import posixpath
import shutil
import stat
import time

import package_manager
import phone_texts
import phone_wifi
from shell_words import ShellSyntaxError, expand, parse

SH = "/system/bin/sh"
SLEEP_BOUND_S = 30


class ExitShell(Exception):
    def __init__(self, code):
        self.code = code


class Discard:
    def write(self, data):
        pass


class Input:
    """stdin for a command: the stream's bytes, a file's or a pipe's."""

    def __init__(self, source):
        self.source = source

    def read(self, n=1 << 20):
        return self.source.read(n)

    def read_exact(self, n):
        parts, left = [], n
        while left:
            chunk = self.read(min(left, 1 << 20))
            if not chunk:
                break
            parts.append(chunk)
            left -= len(chunk)
        return b"".join(parts)

    def read_all(self):
        parts = []
        while True:
            chunk = self.read()
            if not chunk:
                return b"".join(parts)
            parts.append(chunk)


EMPTY = Input(io.BytesIO(b""))


class Shell:
    def __init__(self, phone):
        self.phone = phone
        self.cwd = "/"
        self.vars = {"?": "0", "$": str(os.getpid()), "#": "0", "0": SH, "HOME": "/",
                     "EXTERNAL_STORAGE": "/sdcard", "ANDROID_DATA": "/data", "ANDROID_STORAGE": "/storage",
                     "PATH": "/product/bin:/apex/com.android.runtime/bin:/system/bin:/system/xbin:/vendor/bin"}

    # Paths.
    def abspath(self, path):
        return path if path.startswith("/") else posixpath.join(self.cwd, path)

    def host(self, path):
        return self.phone.state.host_path(self.abspath(path))

    def glob(self, pattern):
        """Phone paths matching an sh pattern (absolute or relative to the working folder)."""
        absolute = pattern.startswith("/")
        parts = [p for p in self.abspath(pattern).split("/") if p]
        found = ["/"]
        for part in parts:
            nxt = []
            for base in found:
                if not any(c in part for c in "*?["):
                    cand = posixpath.join(base, part)
                    if os.path.lexists(self.phone.state.host_path(cand)):
                        nxt.append(cand)
                    continue
                try:
                    names = os.listdir(self.phone.state.host_path(base))
                except OSError:
                    continue
                nxt += [posixpath.join(base, n) for n in names
                        if fnmatch.fnmatchcase(n, part) and (not n.startswith(".") or part.startswith("."))]
            found = nxt
        if not absolute:
            prefix = self.cwd.rstrip("/") + "/"
            found = [f[len(prefix):] if f.startswith(prefix) else f for f in found]
        return found

    # Running.
    def run(self, text, stdin, out, err):
        """Runs a command line; returns its exit code."""
        try:
            lists = parse(text)
        except ShellSyntaxError as e:
            err.write(("%s: syntax error: %s\n" % (SH, e)).encode())
            return 1
        rc = 0
        try:
            for connector, pipeline in lists:
                if connector == "&&" and rc != 0 or connector == "||" and rc == 0:
                    continue
                rc = self.run_pipeline(pipeline, stdin, out, err)
                self.vars["?"] = str(rc)
        except ExitShell as e:
            rc = e.code
        return rc

    def run_pipeline(self, pipeline, stdin, out, err):
        rc = 0
        for i, command in enumerate(pipeline):
            last = i == len(pipeline) - 1
            sink = out if last else io.BytesIO()
            rc = self.run_command(command, stdin if i == 0 else EMPTY, sink, err)
            if not last:
                stdin = Input(io.BytesIO(sink.getvalue()))
        return rc

    def run_command(self, command, stdin, out, err):
        argv = []
        for word in command.words:
            argv += expand(word, self.vars, self.glob)
        opened = []
        try:
            for fd, op, word in command.redirs:
                target = " ".join(expand(word, self.vars, self.glob))
                if op == ">&" or op == "<&":
                    chosen = {"1": out, "2": err}.get(target)
                    if fd == 1 and chosen is not None:
                        out = chosen
                    elif fd == 2 and chosen is not None:
                        err = chosen
                    continue
                if target == "/dev/null":
                    f = Discard() if op != "<" else io.BytesIO()
                else:
                    try:
                        f = open(self.host(target), {">": "wb", ">>": "ab", "<": "rb"}[op])
                    except OSError as e:
                        err.write(("%s: can't %s %s: %s\n" % (SH, "open" if op == "<" else "create", target,
                                                              os.strerror(e.errno))).encode())
                        return 1
                    opened.append(f)
                if op == "<":
                    stdin = Input(f)
                elif fd == 1:
                    out = f
                elif fd == 2:
                    err = f
            if not argv:
                return 0
            return self.call(argv, stdin, out, err)
        finally:
            for f in opened:
                f.close()

    def call(self, argv, stdin, out, err):
        name = argv[0]
        fn = COMMANDS.get(posixpath.basename(name) if name.startswith("/system/bin/") else name)
        if name == "cmd" and not self.phone.has_cmd():
            fn = None
        if fn is None:
            why = "inaccessible or not found" if "/" in name else "not found"
            err.write(("%s: %s: %s\n" % (SH, name, why)).encode())
            return 127
        return fn(self, argv[1:], stdin, out, err)


def text(out, s):
    out.write(s.encode("utf-8"))


def say_error(err, tool, path, e):
    text(err, "%s: %s: %s\n" % (tool, path, os.strerror(e.errno if isinstance(e, OSError) else e)))


def split_flags(args, known):
    """Leading single-letter flags (-rf, -p) and the rest."""
    flags, rest = set(), []
    for i, a in enumerate(args):
        if a == "--":
            rest += args[i + 1:]
            break
        if a.startswith("-") and len(a) > 1 and not rest and all(c in known for c in a[1:]):
            flags.update(a[1:])
        else:
            rest.append(a)
    return flags, rest


def cmd_getprop(sh, args, stdin, out, err):
    props = sh.phone.state.fresh()["properties"]
    if not args:
        text(out, phone_texts.getprop_all(props))
    else:
        text(out, props.get(args[0], args[1] if len(args) > 1 else "") + "\n")
    return 0


def cmd_dumpsys(sh, args, stdin, out, err):
    state = sh.phone.state.fresh()
    if args[:1] == ["battery"]:
        text(out, phone_texts.dumpsys_battery(state["battery"]))
    elif args[:1] == ["package"]:
        only = next((a for a in args[1:] if not a.startswith("-")), None)
        text(out, phone_texts.dumpsys_package(state["packages"], only))
    elif not args:
        text(out, "Currently running services:\n  battery\n  package\n")
    else:
        text(out, "Can't find service: %s\n" % args[0])
    return 0


def cmd_echo(sh, args, stdin, out, err):
    newline = True
    if args[:1] == ["-n"]:
        newline, args = False, args[1:]
    text(out, " ".join(args) + ("\n" if newline else ""))
    return 0


def cmd_rm(sh, args, stdin, out, err):
    flags, paths = split_flags(args, "rRfiv")
    rc = 0
    for p in paths:
        host = sh.host(p)
        try:
            if os.path.isdir(host) and not os.path.islink(host):
                if not flags & {"r", "R"}:
                    say_error(err, "rm", p, errno.EISDIR)
                    rc = 1
                    continue
                shutil.rmtree(host)
            else:
                os.unlink(host)
        except FileNotFoundError:
            if "f" not in flags:
                say_error(err, "rm", p, errno.ENOENT)
                rc = 1
        except OSError as e:
            say_error(err, "rm", p, e)
            rc = 1
    return rc


def cmd_mkdir(sh, args, stdin, out, err):
    flags, paths = split_flags(args, "pv")
    rc = 0
    for p in paths:
        host = sh.host(p)
        try:
            if "p" in flags:
                os.makedirs(host, exist_ok=True)
            else:
                os.mkdir(host)
        except OSError as e:
            text(err, "mkdir: '%s': %s\n" % (p, os.strerror(e.errno)))
            rc = 1
    return rc


def ls_line(host, name):
    st = os.lstat(host)
    kind = "d" if stat.S_ISDIR(st.st_mode) else "l" if stat.S_ISLNK(st.st_mode) else "-"
    line = "%s%s %d root sdcard_rw %8d %s %s" % (kind, stat.filemode(st.st_mode)[1:], st.st_nlink, st.st_size,
                                                 time.strftime("%Y-%m-%d %H:%M", time.localtime(st.st_mtime)), name)
    if kind == "l":
        line += " -> " + os.readlink(host)
    return line


def cmd_ls(sh, args, stdin, out, err):
    flags, paths = split_flags(args, "laA1dRhs")
    rc = 0
    lines = []
    for p in paths or ["."]:
        host = sh.host(p)
        if not os.path.lexists(host):
            say_error(err, "ls", p, errno.ENOENT)
            rc = 1
            continue
        follow = p.endswith("/") or "l" not in flags
        if os.path.isdir(host) and "d" not in flags and (follow or not os.path.islink(host)):
            names = sorted(os.listdir(host))
            if "a" in flags:
                names = [".", ".."] + names
            elif "A" not in flags:
                names = [n for n in names if not n.startswith(".")]
            if len(paths) > 1:
                lines.append("%s:" % p)
            for n in names:
                lines.append(ls_line(os.path.join(host, n), n) if "l" in flags else n)
        else:
            lines.append(ls_line(host, p) if "l" in flags else p)
    if lines:
        text(out, "\n".join(lines) + "\n")
    return rc


def cmd_cat(sh, args, stdin, out, err):
    if not args:
        while True:
            chunk = stdin.read()
            if not chunk:
                return 0
            out.write(chunk)
    rc = 0
    for p in args:
        try:
            with open(sh.host(p), "rb") as f:
                shutil.copyfileobj(f, out, 1 << 20)
        except OSError as e:
            say_error(err, "cat", p, e)
            rc = 1
    return rc


def cmd_test(sh, args, stdin, out, err):
    return 0 if evaluate_test(sh, args) else 1


def cmd_bracket(sh, args, stdin, out, err):
    if args[-1:] != ["]"]:
        text(err, "[: missing ]\n")
        return 2
    return cmd_test(sh, args[:-1], stdin, out, err)


def evaluate_test(sh, args):
    if args[:1] == ["!"]:
        return not evaluate_test(sh, args[1:])
    if len(args) == 0:
        return False
    if len(args) == 1:
        return args[0] != ""
    if len(args) == 2:
        op, value = args
        if op == "-z":
            return value == ""
        if op == "-n":
            return value != ""
        host = sh.host(value)
        checks = {"-e": os.path.exists, "-f": os.path.isfile, "-d": os.path.isdir, "-L": os.path.islink,
                  "-h": os.path.islink, "-r": os.path.exists, "-w": os.path.exists,
                  "-s": lambda h: os.path.isfile(h) and os.path.getsize(h) > 0}
        return checks.get(op, lambda h: False)(host)
    if len(args) == 3:
        a, op, b = args
        if op in ("=", "=="):
            return a == b
        if op == "!=":
            return a != b
        nums = {"-eq": int.__eq__, "-ne": int.__ne__, "-lt": int.__lt__, "-le": int.__le__,
                "-gt": int.__gt__, "-ge": int.__ge__}
        if op in nums:
            try:
                return nums[op](int(a), int(b))
            except ValueError:
                return False
    return False


def cmd_df(sh, args, stdin, out, err):
    _, paths = split_flags(args, "hkP")
    storage = dict(sh.phone.state.fresh()["storage"], free_kb=max(0, sh.phone.state.free_bytes() // 1024))
    text(out, phone_texts.df(storage, [sh.abspath(p) for p in paths]))
    return 0


def cmd_touch(sh, args, stdin, out, err):
    for p in args:
        try:
            with open(sh.host(p), "ab"):
                pass
        except OSError as e:
            say_error(err, "touch", p, e)
            return 1
    return 0


def cmd_mv_cp(tool):
    def run(sh, args, stdin, out, err):
        flags, paths = split_flags(args, "rRfp")
        if len(paths) < 2:
            text(err, "%s: Needs 2 arguments\n" % tool)
            return 1
        dest = sh.host(paths[-1])
        rc = 0
        for p in paths[:-1]:
            src = sh.host(p)
            target = os.path.join(dest, posixpath.basename(p.rstrip("/"))) if os.path.isdir(dest) else dest
            try:
                if tool == "mv":
                    os.replace(src, target)
                elif os.path.isdir(src):
                    shutil.copytree(src, target)
                else:
                    shutil.copyfile(src, target)
            except OSError as e:
                say_error(err, tool, p, e)
                rc = 1
        return rc
    return run


def cmd_md5sum(sh, args, stdin, out, err):
    rc = 0
    for p in args:
        try:
            h = hashlib.md5()
            with open(sh.host(p), "rb") as f:
                for chunk in iter(lambda: f.read(1 << 20), b""):
                    h.update(chunk)
            text(out, "%s  %s\n" % (h.hexdigest(), p))
        except OSError as e:
            say_error(err, "md5sum", p, e)
            rc = 1
    return rc


def cmd_cd(sh, args, stdin, out, err):
    target = sh.abspath(args[0]) if args else "/"
    if not os.path.isdir(sh.phone.state.host_path(target)):
        text(err, "%s: cd: %s: No such file or directory\n" % (SH, target))
        return 2
    sh.cwd = posixpath.normpath(target)
    return 0


def cmd_settings(sh, args, stdin, out, err):
    state = sh.phone.state
    if len(args) >= 3 and args[0] in ("get", "put", "delete") and args[1] in ("global", "secure", "system"):
        with state.lock:
            table = state.fresh()["settings"].setdefault(args[1], {})
            if args[0] == "get":
                text(out, "%s\n" % table.get(args[2], "null"))
            elif args[0] == "put" and len(args) >= 4:
                table[args[2]] = args[3]
                state.save()
            elif args[0] == "delete":
                table.pop(args[2], None)
                state.save()
        return 0
    text(err, "Invalid command: %s\n" % " ".join(args))
    return 1


def cmd_wm(sh, args, stdin, out, err):
    if args[:1] == ["size"]:
        text(out, "Physical size: 1080x2340\n")
    elif args[:1] == ["density"]:
        text(out, "Physical density: %s\n" % sh.phone.state.prop("ro.sf.lcd_density", "420"))
    return 0


def cmd_sleep(sh, args, stdin, out, err):
    try:
        time.sleep(min(float(args[0]), SLEEP_BOUND_S))
    except (IndexError, ValueError):
        text(err, "sleep: Needs 1 argument\n")
        return 1
    return 0


def cmd_exit(sh, args, stdin, out, err):
    raise ExitShell(int(args[0]) if args and args[0].isdigit() else int(sh.vars["?"]))


def cmd_cmd(sh, args, stdin, out, err):
    if not args:
        text(err, "cmd: No service specified; use -l to list all services\n")
        return 20
    if args[0] == "package":
        return package_manager.run(sh, args[1:], stdin, out, err)
    text(err, "cmd: Can't find service: %s\n" % args[0])
    return 20


def simple(output, rc=0):
    def run(sh, args, stdin, out, err):
        text(out, output)
        return rc
    return run


COMMANDS = {
    "getprop": cmd_getprop, "dumpsys": cmd_dumpsys, "echo": cmd_echo, "rm": cmd_rm, "mkdir": cmd_mkdir,
    "ls": cmd_ls, "cat": cmd_cat, "test": cmd_test, "[": cmd_bracket, "df": cmd_df, "touch": cmd_touch,
    "mv": cmd_mv_cp("mv"), "cp": cmd_mv_cp("cp"), "md5sum": cmd_md5sum, "cd": cmd_cd,
    "settings": cmd_settings, "wm": cmd_wm, "sleep": cmd_sleep, "exit": cmd_exit,
    "pm": lambda sh, args, stdin, out, err: package_manager.run(sh, args, stdin, out, err),
    "cmd": cmd_cmd, "true": simple(""), "false": simple("", 1), "chmod": simple(""), "sync": simple(""),
    "pwd": lambda sh, args, stdin, out, err: cmd_echo(sh, [sh.cwd], stdin, out, err),
    "id": simple("uid=2000(shell) gid=2000(shell) groups=2000(shell),1004(input),1007(log),1011(adb),"
                 "1015(sdcard_rw),1028(sdcard_r),3001(net_bt_admin),3002(net_bt),3003(inet),3006(net_bw_stats) "
                 "context=u:r:shell:s0\n"),
    "whoami": simple("shell\n"),
    "ip": phone_wifi.cmd_ip,
}
