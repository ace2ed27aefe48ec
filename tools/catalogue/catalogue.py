#!/usr/bin/env python3
"""A catalogue server on loopback for the demo and the tests: app, game and video pages with
download links, ranged downloads, the update check API, the statistics sink and the updater's
release check, all on one port.

  catalogue.py start PORT STATEDIR [options]   run in the background (PID file), wait until it answers
  catalogue.py stop PORT STATEDIR              end the server started with `start`, by its PID
  catalogue.py serve PORT STATEDIR [options]   run in the foreground
  catalogue.py info PORT STATEDIR              print JSON of what the server offers

Options (faults can also be switched at run time with POST /_control, see README.md):
  --delay-ms N          wait N ms before answering each request
  --rate BYTES          send file bodies at about BYTES per second
  --cut-after N         close the connection after N bytes of each file body
  --fail-status CODE    answer every request with CODE (e.g. 500)
  --fault-path PREFIX   the faults apply only to paths beginning with PREFIX (default "/")
  --offer-release SETUP --release-version V --signing-key PEM
                        offer SETUP to the updater at /api/v1/client/latest, signed with PEM
  --tls-port N --tls-cert PEM --tls-key PEM
                        serve the same catalogue over HTTPS on port N as well, with this
                        certificate (for "localhost"); its links then point at
                        https://localhost:N (plain HTTP on PORT stays for the control pages)
"""
import argparse
import json
import os
import signal
import subprocess
import sys
import threading
import time
import urllib.error
import urllib.request

sys.dont_write_bytecode = True  # keep the source tree clean when tests run from it
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import content  # noqa: E402
import faults as faults_mod  # noqa: E402
import model  # noqa: E402
import pages  # noqa: E402
import release  # noqa: E402

START_TIMEOUT = 300  # the first start builds every file, a 20 MB APK among them
STOP_TIMEOUT = 10


def pid_file(port, state):
    return os.path.join(state, "catalogue_%d.pid" % port)


def release_file(port, state):
    return os.path.join(state, "release_%d.json" % port)


def parse_args(argv):
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("action", choices=["start", "stop", "serve", "info"])
    p.add_argument("port", type=int)
    p.add_argument("state")
    p.add_argument("--delay-ms", type=int, default=0)
    p.add_argument("--rate", type=int, default=0)
    p.add_argument("--cut-after", type=int)
    p.add_argument("--fail-status", type=int, default=0)
    p.add_argument("--fault-path", default="/")
    p.add_argument("--offer-release")
    p.add_argument("--release-version")
    p.add_argument("--signing-key")
    p.add_argument("--tls-port", type=int, default=0)
    p.add_argument("--tls-cert")
    p.add_argument("--tls-key")
    args = p.parse_args(argv)
    if args.tls_port and not (args.tls_cert and args.tls_key):
        p.error("--tls-port needs --tls-cert and --tls-key")
    offer = (args.offer_release, args.release_version, args.signing_key)
    if any(offer) and not all(offer):
        p.error("--offer-release needs --release-version and --signing-key")
    args.state = os.path.abspath(args.state)
    return args


def load_catalogue(args):
    content_dir, manifest = content.ensure_content(args.state)
    base = "https://localhost:%d" % args.tls_port if args.tls_port else None
    return model.Catalogue(content_dir, manifest, args.port, base)


def serve(args):
    import server
    cat = load_catalogue(args)
    faults = faults_mod.Faults(delay_ms=args.delay_ms, rate=args.rate, cut_after=args.cut_after,
                               fail_status=args.fail_status, match=args.fault_path)
    offer = None
    if args.offer_release:
        setup = os.path.abspath(args.offer_release)
        offer = release.make_release(setup, args.release_version, args.signing_key, cat.base)
        cat.extra_files[os.path.basename(setup)] = setup
    with open(release_file(args.port, args.state), "w", encoding="utf-8") as f:
        json.dump(offer, f)
    httpd = server.CatalogueServer(args.port, cat, faults, os.path.join(args.state, "sink.log"), offer)
    if args.tls_port:
        tls = server.CatalogueServer(args.tls_port, cat, faults, os.path.join(args.state, "sink.log"), offer,
                                     tls=(args.tls_cert, args.tls_key))
        tls.lock, tls.requests = httpd.lock, httpd.requests  # one request record, one sink
        threading.Thread(target=tls.serve_forever, daemon=True).start()
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    try:
        httpd.serve_forever()
    finally:
        httpd.server_close()


def running_pid(port, state):
    """The PID in the PID file when that process is still a catalogue server."""
    try:
        with open(pid_file(port, state)) as f:
            pid = int(f.read().strip())
        with open("/proc/%d/cmdline" % pid, "rb") as f:
            return pid if b"catalogue.py" in f.read() else None
    except (OSError, ValueError):
        return None


def answers(port):
    try:
        with urllib.request.urlopen("http://127.0.0.1:%d/_control" % port, timeout=2) as r:
            return r.status == 200
    except (OSError, urllib.error.URLError):
        return False


def start(args, argv):
    if running_pid(args.port, args.state):
        sys.exit("a catalogue server already runs on port %d" % args.port)
    os.makedirs(args.state, exist_ok=True)
    log_path = os.path.join(args.state, "catalogue_%d.log" % args.port)
    with open(log_path, "ab") as log:
        child = subprocess.Popen([sys.executable, os.path.abspath(__file__), "serve"] + argv[1:],
                                 stdin=subprocess.DEVNULL, stdout=log, stderr=log, start_new_session=True)
    with open(pid_file(args.port, args.state), "w") as f:
        f.write("%d\n" % child.pid)
    deadline = time.monotonic() + START_TIMEOUT
    while time.monotonic() < deadline:
        if child.poll() is not None:
            os.remove(pid_file(args.port, args.state))
            sys.exit("the catalogue server ended at start (exit %s); see %s" % (child.returncode, log_path))
        if answers(args.port):
            print("catalogue server on http://127.0.0.1:%d (pid %d)" % (args.port, child.pid))
            return
        time.sleep(0.2)
    stop(args)
    sys.exit("the catalogue server did not answer within %d s" % START_TIMEOUT)


def stop(args):
    pid = running_pid(args.port, args.state)
    if pid:
        os.kill(pid, signal.SIGTERM)
        deadline = time.monotonic() + STOP_TIMEOUT
        while time.monotonic() < deadline and os.path.exists("/proc/%d" % pid) and not _is_zombie(pid):
            time.sleep(0.1)
        if os.path.exists("/proc/%d" % pid) and not _is_zombie(pid):
            os.kill(pid, signal.SIGKILL)
    try:
        os.remove(pid_file(args.port, args.state))
    except OSError:
        pass


def _is_zombie(pid):
    try:
        with open("/proc/%d/stat" % pid) as f:
            return f.read().rsplit(")", 1)[1].split()[0] == "Z"
    except OSError:
        return True


def info(args):
    cat = load_catalogue(args)
    result = cat.info()
    result.update(pages=pages.PAGE_PATHS, sink_log=os.path.join(args.state, "sink.log"),
                  pid_file=pid_file(args.port, args.state), release=None)
    try:
        with open(release_file(args.port, args.state), encoding="utf-8") as f:
            result["release"] = json.load(f)
    except (OSError, ValueError):
        pass
    json.dump(result, sys.stdout, ensure_ascii=False, indent=1)
    print()


def main(argv):
    args = parse_args(argv)
    if args.action == "serve":
        serve(args)
    elif args.action == "start":
        start(args, argv)
    elif args.action == "stop":
        stop(args)
    else:
        info(args)


if __name__ == "__main__":
    main(sys.argv[1:])
