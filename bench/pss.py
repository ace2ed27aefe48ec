#!/usr/bin/env python3
"""Proportional set size (PSS) of the product's processes in one Wine prefix, by group:
minizum.exe itself, the page engine's bridge (Node running bridge.js with the prefix's state
folder) and Chromium (every process below a bridge). Wine's own processes (wineserver, services,
explorer, ...) are not counted. Read from /proc/<pid>/smaps_rollup (needs root for other users'
processes).

    pss.py WINEPREFIX        ->  {"minizum": [kB, n, private kB], "bridge": [...], "chromium": [...]}

PSS splits each shared page among every process that maps it, other users' processes included: a
Chromium or Node run by someone else on the machine lowers ours. The private part (pages only that
process maps) does not depend on them, so it is given as well.
"""
import json
import os
import sys


def read(path, mode="r"):
    try:
        with open(path, mode) as f:
            return f.read()
    except OSError:
        return None


def rollup_kb(pid, *names):
    text = read(f"/proc/{pid}/smaps_rollup")
    total = 0
    for line in (text or "").splitlines():
        if line.split(":")[0] in names:
            total += int(line.split()[1])
    return total


def processes():
    """pid -> (parent pid, argv)"""
    out = {}
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        stat = read(f"/proc/{name}/stat")
        cmd = read(f"/proc/{name}/cmdline", "rb")
        if not stat or cmd is None:
            continue
        ppid = int(stat[stat.rindex(")") + 2:].split()[1])
        out[int(name)] = (ppid, [a.decode("utf-8", "replace") for a in cmd.split(b"\0") if a])
    return out


def in_prefix(pid, prefix):
    env = read(f"/proc/{pid}/environ", "rb") or b""
    return ("WINEPREFIX=" + prefix).encode() in env.split(b"\0")


def main():
    prefix = os.path.realpath(sys.argv[1])
    procs = processes()
    groups = {"minizum": [], "bridge": [], "chromium": []}
    for pid, (_, argv) in procs.items():
        joined = " ".join(argv)
        if argv and argv[0].lower().endswith("minizum.exe") and in_prefix(pid, prefix):
            groups["minizum"].append(pid)
        elif any(a.endswith("bridge.js") for a in argv) and prefix + "/" in joined:  # its state folder
            groups["bridge"].append(pid)
    bridges = set(groups["bridge"])
    for pid in procs:
        p, seen = procs[pid][0], 0
        while p > 1 and seen < 64:
            if p in bridges:
                groups["chromium"].append(pid)
                break
            p, seen = procs.get(p, (0, []))[0], seen + 1
    print(json.dumps({k: [sum(rollup_kb(p, "Pss") for p in v), len(v),
                          sum(rollup_kb(p, "Private_Clean", "Private_Dirty") for p in v)] for k, v in groups.items()}))


if __name__ == "__main__":
    main()
