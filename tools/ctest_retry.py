#!/usr/bin/env python3
"""Which failed tests of a ctest run may run once more (used by tools/test.sh).

Under Wine, with two tests at a time, a program now and then fails to start in one of two known
ways; only a test whose first run failed that way is run again:
  - its output names CreateProcess and error 1359 on one line ("CreateProcess failed: 1359");
  - it ended before printing its first line: no output, or only Wine's own lines
    ("wine: ...", "0024:err:module:...").
A test that was not run (its fixture's setup failed) runs again with the others. Any other
failure, a timeout included, fails the run: a race in the product must not pass on a second try.

  ctest_retry.py run [ctest arguments...]    (in the build folder)
runs ctest; when it fails, runs the tests that may run again once more by name (ctest -R, with the
other arguments kept), and ends with "retried: N" and each retried test's first output. The exit
code is the second ctest's, or 1 when a failure was no start fault.
"""
import os
import re
import subprocess
import sys
import xml.etree.ElementTree as ElementTree

WINE_OWN_LINE = re.compile(r"^(wine: |[0-9a-f]{4}:(err|warn|fixme|trace):)")
CREATE_PROCESS_1359 = re.compile(r"CreateProcess.*\b1359\b")


def failed_tests(ctest_output):
    """The tests ctest's closing list names, with their reason, in order.

    The list reads:
        The following tests FAILED:
        	 12 - net.HttpGet.Resumes (Failed)
        	 40 - journey.bundle (Timeout)
        Errors while running CTest
    """
    lines = ctest_output.splitlines()
    starts = [i for i, line in enumerate(lines) if line.startswith("The following tests FAILED:")]
    failed = []
    for line in lines[starts[-1] + 1:] if starts else []:
        m = re.match(r"^\s+\d+ - (.+) \(([^()]+)\)\s*$", line)
        if not m:
            break
        failed.append((m.group(1), m.group(2)))
    return failed


def outputs_by_name(junit_text):
    """Each test's output from ctest's --output-junit file: <testcase name="..."><system-out>."""
    root = ElementTree.fromstring(junit_text)
    return {case.get("name"): case.findtext("system-out") or "" for case in root.iter("testcase")}


def retry_reason(reason, output):
    """Why a test that failed with ctest's reason and this output may run again, or None."""
    if reason == "Not Run":
        return "not run"
    if reason != "Failed":
        return None  # Timeout, SEGFAULT, Exception...: not a start fault
    if any(CREATE_PROCESS_1359.search(line) for line in output.splitlines()):
        return "CreateProcess error 1359"
    if all(not line.strip() or WINE_OWN_LINE.match(line) for line in output.splitlines()):
        return "ended before its first line"
    return None


def name_expression(names):
    """A ctest -R expression matching exactly these names."""
    return "^(" + "|".join(re.sub(r"([][.*+?^$|(){}\\])", r"\\\1", n) for n in names) + ")$"


def plan(failed, outputs):
    """(names to run again with their reasons, names that fail the run)."""
    retry, refuse = [], []
    for name, reason in failed:
        # Without its output nothing is known about how a test failed: it does not run again.
        why = retry_reason(reason, outputs[name]) if name in outputs else None
        (retry if why else refuse).append((name, why or reason))
    return retry, refuse


SELECTION_OPTIONS = {"-R", "--tests-regex", "-E", "--exclude-regex", "-L", "--label-regex", "-LE",
                     "--label-exclude", "-I", "--tests-information", "-FA", "--fixture-exclude-any"}


def retry_arguments(ctest_args, expression):
    """The first run's arguments without its choice of tests, choosing these instead."""
    kept, skip = [], False
    for arg in ctest_args:
        if skip:
            skip = False
        elif arg in SELECTION_OPTIONS:
            skip = True
        elif arg not in ("-U", "--union") and not any(arg.startswith(o + "=") for o in SELECTION_OPTIONS):
            kept.append(arg)
    return kept + ["-R", expression]


def run_ctest(args):
    """Runs ctest in the current folder, its output shown as it comes; (exit code, output)."""
    sys.stdout.flush()
    child = subprocess.Popen(["ctest"] + args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    seen = []
    for chunk in iter(lambda: child.stdout.readline(), b""):
        sys.stdout.buffer.write(chunk)
        sys.stdout.flush()
        seen.append(chunk)
    return child.wait(), b"".join(seen).decode("utf-8", "replace")


def run(ctest_args):
    junit = os.path.abspath(os.path.join("Testing", "first-run.xml"))
    if os.path.exists(junit):
        os.remove(junit)
    code, output = run_ctest(ctest_args + ["--output-junit", junit])
    if code == 0:
        return 0
    failed = failed_tests(output)
    try:
        with open(junit, encoding="utf-8", errors="replace") as f:
            outputs = outputs_by_name(f.read())
    except (OSError, ElementTree.ParseError) as e:
        print("cannot read the tests' first output from %s: %s" % (junit, e))
        outputs = {}
    retry, refuse = plan(failed, outputs)
    if not failed:
        print("ctest failed (exit code %d), but its output names no failed test" % code)
        return 1
    if refuse:
        for name, why in refuse:
            print("fails the run (%s, not a way Wine fails to start a program): %s" % (why, name))
        return 1
    print("running again, their first run failed to start under Wine: %s" % ", ".join(n for n, _ in retry))
    code, _ = run_ctest(retry_arguments(ctest_args, name_expression(n for n, _ in retry)))
    print("retried: %d" % len(retry))
    for name, why in retry:
        print("---- %s (%s); its first run's output:" % (name, why))
        print(outputs.get(name, "").rstrip("\n"))
    return code


if __name__ == "__main__":
    if len(sys.argv) < 2 or sys.argv[1] != "run":
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    sys.exit(run(sys.argv[2:]))
