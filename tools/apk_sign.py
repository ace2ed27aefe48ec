#!/usr/bin/env python3
"""Signs APKs in place with a test key, through Debian's apksigner, as a phone wants them.

    apk_sign.py [--key NAME] APK...

The keys are made on first use with keytool (RSA 2048, one keystore per NAME: "test" for every
fixture, others where a test needs a second signer) in $MINIZUM_APK_KEYS, else build/apk-test-keys
of this checkout. They are test keys made on this machine, never kept in the repository.
"""
import fcntl
import os
import subprocess
import sys

TOP = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PASSWORD = "minizum-test"
ALIAS = "key"
BOUND_S = 120


def keys_folder():
    return os.environ.get("MINIZUM_APK_KEYS") or os.path.join(TOP, "build", "apk-test-keys")


def keystore(name="test"):
    """The keystore of key NAME, made on first use (one maker at a time across processes)."""
    if not name.replace("-", "").replace("_", "").isalnum():
        raise ValueError("bad key name %r" % name)
    folder = keys_folder()
    os.makedirs(folder, mode=0o700, exist_ok=True)
    path = os.path.join(folder, name + ".p12")
    with open(os.path.join(folder, ".lock"), "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if not os.path.exists(path):
            tmp = path + ".new"
            if os.path.exists(tmp):
                os.unlink(tmp)
            subprocess.run(["keytool", "-genkeypair", "-keystore", tmp, "-storetype", "PKCS12",
                            "-storepass", PASSWORD, "-keypass", PASSWORD, "-alias", ALIAS, "-keyalg", "RSA",
                            "-keysize", "2048", "-validity", "10000", "-dname", "CN=minizum %s key" % name],
                           check=True, capture_output=True, timeout=BOUND_S)
            os.chmod(tmp, 0o600)
            os.replace(tmp, path)
    return path


def sign(apk, key="test"):
    """Signs `apk` in place (v1 where its minimum SDK wants it, v2 and v3)."""
    subprocess.run(["apksigner", "sign", "--ks", keystore(key), "--ks-pass", "pass:" + PASSWORD,
                    "--ks-key-alias", ALIAS, apk], check=True, capture_output=True, timeout=BOUND_S)
    idsig = apk + ".idsig"
    if os.path.exists(idsig):
        os.unlink(idsig)


def main(argv):
    key = "test"
    if argv[:1] == ["--key"]:
        key, argv = argv[1], argv[2:]
    if not argv:
        sys.exit(__doc__)
    for apk in argv:
        sign(apk, key)


if __name__ == "__main__":
    main(sys.argv[1:])
