"""The adb transport's packets: a 24-byte header and a payload.

    header = command, arg0, arg1, data_length, data_check, magic   (six little-endian uint32)

data_check is the byte sum of the payload; peers from version 0x01000001 on skip it.
"""
import struct

A_SYNC = 0x434E5953
A_CNXN = 0x4E584E43
A_AUTH = 0x48545541
A_OPEN = 0x4E45504F
A_OKAY = 0x59414B4F
A_CLSE = 0x45534C43
A_WRTE = 0x45545257

A_VERSION_MIN = 0x01000000
A_VERSION_SKIP_CHECKSUM = 0x01000001

AUTH_TOKEN = 1
AUTH_SIGNATURE = 2
AUTH_RSAPUBLICKEY = 3

MAX_PAYLOAD_V1 = 4 * 1024
MAX_PAYLOAD = 1024 * 1024

HEADER = struct.Struct("<6I")
NAMES = {A_SYNC: "SYNC", A_CNXN: "CNXN", A_AUTH: "AUTH", A_OPEN: "OPEN", A_OKAY: "OKAY",
         A_CLSE: "CLSE", A_WRTE: "WRTE"}


def checksum(payload):
    return sum(payload) & 0xFFFFFFFF


def pack(command, arg0, arg1, payload=b"", with_checksum=False):
    check = checksum(payload) if with_checksum else 0
    return HEADER.pack(command, arg0, arg1, len(payload), check, command ^ 0xFFFFFFFF) + payload


# A header as read from the wire: b"CNXN" + arg0 + arg1 + length + check + magic.
def unpack_header(raw):
    command, arg0, arg1, length, check, magic = HEADER.unpack(raw)
    if magic != command ^ 0xFFFFFFFF or command not in NAMES:
        raise ValueError("bad packet header %r" % raw)
    return command, arg0, arg1, length, check


# The host's CNXN banner: b"host::features=shell_v2,cmd,stat_v2\0"
def parse_banner(payload):
    text = payload.split(b"\0", 1)[0].decode("utf-8", "replace")
    kind, _, rest = text.partition("::")
    props = {}
    for item in rest.split(";"):
        key, _, value = item.partition("=")
        if key:
            props[key] = value
    features = [f for f in props.get("features", "").split(",") if f]
    return kind, props, features


def device_banner(name, model, device, features):
    return ("device::ro.product.name=%s;ro.product.model=%s;ro.product.device=%s;features=%s"
            % (name, model, device, ",".join(features))).encode("utf-8")
