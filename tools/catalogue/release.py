"""The updater's offer: a setup program with its size, SHA-256 and an ECDSA P-256 signature made
by openssl over "<version>\\n<sha256>\\n<size>", given as base64 of the raw 64-byte r||s."""
import base64
import hashlib
import os
import subprocess
import urllib.parse

OPENSSL_TIMEOUT = 30


def _der_length(der, pos):
    """(length, position after the length bytes) of the DER length at pos."""
    first = der[pos]
    if first < 0x80:
        return first, pos + 1
    count = first & 0x7F
    return int.from_bytes(der[pos + 1:pos + 1 + count], "big"), pos + 1 + count


# openssl's DER signature: 30 44 02 20 <32 bytes r> 02 20 <32 bytes s> (an INTEGER may carry a
# leading 00, or be shorter when r or s begins with zero bytes)
def der_to_raw(der):
    """SEQUENCE { INTEGER r, INTEGER s } -> r||s, 32 bytes each."""
    if not der or der[0] != 0x30:
        raise ValueError("not a DER sequence")
    _, pos = _der_length(der, 1)
    out = b""
    for _ in range(2):
        if der[pos] != 0x02:
            raise ValueError("not a DER integer")
        length, pos = _der_length(der, pos + 1)
        value = der[pos:pos + length].lstrip(b"\x00")
        if len(value) > 32:
            raise ValueError("integer longer than 32 bytes")
        out += value.rjust(32, b"\x00")
        pos += length
    return out


def signed_text(version, sha256, size):
    return "%s\n%s\n%d" % (version, sha256, size)


def make_release(setup_path, version, key_pem, base):
    with open(setup_path, "rb") as f:
        data = f.read()
    sha = hashlib.sha256(data).hexdigest()
    message = signed_text(version, sha, len(data)).encode("utf-8")
    der = subprocess.run(["openssl", "dgst", "-sha256", "-sign", key_pem], input=message, capture_output=True,
                         check=True, timeout=OPENSSL_TIMEOUT).stdout
    name = os.path.basename(setup_path)
    return {"version": version, "url": "%s/files/%s" % (base, urllib.parse.quote(name)), "size": len(data),
            "sha256": sha, "signature": base64.b64encode(der_to_raw(der)).decode("ascii")}


def version_tuple(text):
    """'9.1.0' -> (9, 1, 0); None when the text is no dotted number."""
    try:
        return tuple(int(p) for p in text.split("."))
    except ValueError:
        return None
