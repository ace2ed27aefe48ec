"""What the phone's installer learns from an APK's signature: who signed it (the SHA-256 of the
signing certificate) and which native code it carries. The digests are not checked; the
signer is what the package manager compares between an installed app and its update.

The signer comes from the APK Signing Block (scheme v3, else v2), else from the v1 signature
in META-INF (read with openssl).
"""
import hashlib
import struct
import subprocess
import zipfile

OPENSSL_BOUND_S = 30
BLOCK_MAGIC = b"APK Sig Block 42"
SCHEME_V2 = 0x7109871A
SCHEME_V3 = 0xF05368C0
EOCD = b"PK\x05\x06"


class Malformed(Exception):
    pass


def _prefixed(data, at):
    """-> (the uint32-length-prefixed bytes at `at`, the offset after them)."""
    if at + 4 > len(data):
        raise Malformed("length past the end")
    n = struct.unpack_from("<I", data, at)[0]
    if at + 4 + n > len(data):
        raise Malformed("item past the end")
    return data[at + 4:at + 4 + n], at + 4 + n


def _sequence(data):
    items, at = [], 0
    while at < len(data):
        item, at = _prefixed(data, at)
        items.append(item)
    return items


def signing_block_pairs(data):
    """The (id, value) pairs of the APK Signing Block, {} when there is none.

    The block sits just before the central directory:
      uint64 size | (uint64 length, uint32 id, value)... | uint64 size | "APK Sig Block 42"
    """
    end = data.rfind(EOCD, max(0, len(data) - 65557))
    if end < 0 or end + 22 > len(data):
        return {}
    cd_offset = struct.unpack_from("<I", data, end + 16)[0]
    if cd_offset < 32 or cd_offset > len(data) or data[cd_offset - 16:cd_offset] != BLOCK_MAGIC:
        return {}
    size = struct.unpack_from("<Q", data, cd_offset - 24)[0]
    start = cd_offset - size - 8
    if start < 0 or struct.unpack_from("<Q", data, start)[0] != size:
        return {}
    pairs, at = {}, start + 8
    while at + 12 <= cd_offset - 24:
        length, ident = struct.unpack_from("<QI", data, at)
        if length < 4 or at + 8 + length > cd_offset - 24:
            return {}
        pairs[ident] = data[at + 12:at + 8 + length]
        at += 8 + length
    return pairs


def _first_certificate(scheme_value):
    # value: signers; signer: signed data, ...; signed data: digests, certificates, ...
    signers = _sequence(_prefixed(scheme_value, 0)[0])
    if not signers:
        raise Malformed("no signer")
    signed_data, _ = _prefixed(signers[0], 0)
    _, at = _prefixed(signed_data, 0)
    certificates = _sequence(_prefixed(signed_data, at)[0])
    if not certificates:
        raise Malformed("no certificate")
    return certificates[0]


def _v1_certificate(path):
    with zipfile.ZipFile(path) as z:
        names = [n for n in z.namelist() if n.startswith("META-INF/") and n.upper().endswith((".RSA", ".DSA", ".EC"))]
        if not names:
            return None
        block = z.read(names[0])
    pem = subprocess.run(["openssl", "pkcs7", "-inform", "DER", "-print_certs"], input=block, capture_output=True,
                         timeout=OPENSSL_BOUND_S).stdout
    der = subprocess.run(["openssl", "x509", "-outform", "DER"], input=pem, capture_output=True,
                         timeout=OPENSSL_BOUND_S).stdout
    return der or None


def signer(path):
    """The SHA-256 (hex) of the APK's signing certificate, or None when it is not signed."""
    with open(path, "rb") as f:
        data = f.read()
    pairs = signing_block_pairs(data)
    for scheme in (SCHEME_V3, SCHEME_V2):
        if scheme in pairs:
            try:
                return hashlib.sha256(_first_certificate(pairs[scheme])).hexdigest()
            except Malformed:
                return None
    try:
        cert = _v1_certificate(path)
    except (zipfile.BadZipFile, OSError, subprocess.SubprocessError):
        return None
    return hashlib.sha256(cert).hexdigest() if cert else None


def native_abis(path):
    """The ABIs the APK has native libraries for: the <abi> of its lib/<abi>/<file> members."""
    abis = set()
    with zipfile.ZipFile(path) as z:
        for name in z.namelist():
            parts = name.split("/")
            if len(parts) >= 3 and parts[0] == "lib" and parts[1] and parts[-1]:
                abis.add(parts[1])
    return abis
