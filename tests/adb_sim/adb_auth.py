"""Checks an adb host's signature of an AUTH token against a public key the user allowed.

The host's public key, as it sends it in AUTH RSAPUBLICKEY (and keeps in adbkey.pub):
    "QAAAAJ1xq...base64...= user@host\0"
The base64 part is: uint32 words (64), uint32 n0inv, modulus[256] (little-endian),
rr[256], uint32 exponent.  The signature is PKCS#1 v1.5 over the token as a SHA-1 digest.
"""
import base64
import binascii
import struct

SHA1_PREFIX = bytes.fromhex("3021300906052b0e03021a05000414")


# b"QAAAA...== user@host\0" -> (modulus, exponent), or None when it is not a key.
def parse_public_key(text):
    try:
        blob = base64.b64decode(text.split(b"\0", 1)[0].split(b" ", 1)[0], validate=True)
    except (binascii.Error, ValueError):
        return None
    if len(blob) < 8:
        return None
    words = struct.unpack_from("<I", blob, 0)[0]
    size = words * 4
    if words == 0 or len(blob) < 8 + 2 * size + 4:
        return None
    modulus = int.from_bytes(blob[8:8 + size], "little")
    exponent = struct.unpack_from("<I", blob, 8 + 2 * size)[0]
    return modulus, exponent


def key_id(text):
    """The key without its trailing NUL and comment: what the phone remembers."""
    return text.split(b"\0", 1)[0].split(b" ", 1)[0].decode("ascii", "replace")


def verify(key, token, signature):
    modulus, exponent = key
    size = (modulus.bit_length() + 7) // 8
    if len(signature) != size:
        return False
    block = pow(int.from_bytes(signature, "big"), exponent, modulus).to_bytes(size, "big")
    digest_info = SHA1_PREFIX + token
    expected = b"\x00\x01" + b"\xff" * (size - 3 - len(digest_info)) + b"\x00" + digest_info
    return block == expected
