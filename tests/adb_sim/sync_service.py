"""The `sync:` service as adbd serves it, over the phone's folder.

Requests are 8 bytes (id, little-endian length) and a path: STAT (lstat), LIST, SEND
("path,mode" then DATA... DONE(mtime)), RECV, QUIT; with stat_v2/ls_v2 also STA2, LST2, LIS2.
A failure answers FAIL with adbd's text and ends the service, as adbd does.
"""
import errno
import os
import stat
import struct

SYNC_DATA_MAX = 64 * 1024
STAT_V2 = struct.Struct("<4sIQQIIIIQqqq")
DENT_V2 = struct.Struct("<4sIQQIIIIQqqqI")


class SyncEnd(Exception):
    """The service stops (after a FAIL, at QUIT or on a broken request)."""


def serve(phone, stream):
    try:
        while True:
            request(phone, stream)
    except SyncEnd:
        pass


def fail(stream, reason):
    text = reason.encode("utf-8")
    stream.write(b"FAIL" + struct.pack("<I", len(text)) + text)
    stream.flush()
    raise SyncEnd(reason)


def fail_errno(stream, reason, err):
    fail(stream, "%s: %s" % (reason, os.strerror(err.errno or errno.EIO)))


def request(phone, stream):
    try:
        head = stream.read_exact(8)
    except EOFError:
        raise SyncEnd("closed")
    ident, length = head[:4], struct.unpack("<I", head[4:])[0]
    if length > 1024:
        fail(stream, "path too long")
    name = stream.read_exact(length).decode("utf-8", "surrogateescape")
    phone.log("sync %s %s" % (ident.decode("ascii", "replace"), name))
    if ident == b"STAT":
        do_stat_v1(phone, stream, name)
    elif ident in (b"STA2", b"LST2"):
        do_stat_v2(phone, stream, name, follow=ident == b"STA2")
    elif ident in (b"LIST", b"LIS2"):
        do_list(phone, stream, name, v2=ident == b"LIS2")
    elif ident == b"SEND":
        do_send(phone, stream, name)
    elif ident == b"RECV":
        do_recv(phone, stream, name)
    elif ident == b"QUIT":
        raise SyncEnd("quit")
    else:
        fail(stream, "unknown command %08x" % struct.unpack("<I", ident)[0])
    stream.flush()


def do_stat_v1(phone, stream, name):
    try:
        st = os.lstat(phone.state.host_path(name))
        mode, size, mtime = st.st_mode, st.st_size & 0xFFFFFFFF, int(st.st_mtime) & 0xFFFFFFFF
    except OSError:
        mode = size = mtime = 0
    stream.write(b"STAT" + struct.pack("<III", mode, size, mtime))


def stat_fields(st):
    return (st.st_dev, st.st_ino, st.st_mode, st.st_nlink, st.st_uid, st.st_gid, st.st_size,
            int(st.st_atime), int(st.st_mtime), int(st.st_ctime))


def do_stat_v2(phone, stream, name, follow):
    path = phone.state.host_path(name)
    try:
        st = os.stat(path) if follow else os.lstat(path)
        stream.write(STAT_V2.pack(b"STA2" if follow else b"LST2", 0, *stat_fields(st)))
    except OSError as e:
        stream.write(STAT_V2.pack(b"STA2" if follow else b"LST2", e.errno, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0))


def do_list(phone, stream, name, v2):
    path = phone.state.host_path(name)
    try:
        names = [".", ".."] + os.listdir(path)
    except OSError:
        names = []
    for entry in names:
        encoded = entry.encode("utf-8", "surrogateescape")
        try:
            st = os.lstat(os.path.join(path, entry))
        except OSError as e:
            if v2:
                stream.write(DENT_V2.pack(b"DNT2", e.errno, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, len(encoded)) + encoded)
            continue
        if v2:
            stream.write(DENT_V2.pack(b"DNT2", 0, *stat_fields(st), len(encoded)) + encoded)
        else:
            stream.write(b"DENT" + struct.pack("<IIII", st.st_mode, st.st_size & 0xFFFFFFFF,
                                               int(st.st_mtime) & 0xFFFFFFFF, len(encoded)) + encoded)
    if v2:
        stream.write(DENT_V2.pack(b"DONE", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0))
    else:
        stream.write(b"DONE" + struct.pack("<IIII", 0, 0, 0, 0))


def read_packet(stream):
    head = stream.read_exact(8)
    return head[:4], struct.unpack("<I", head[4:])[0]


def drain(stream):
    """After a failure adbd keeps reading DATA until DONE, so the host sees its FAIL."""
    try:
        while True:
            ident, length = read_packet(stream)
            if ident != b"DATA" or length > SYNC_DATA_MAX:
                return
            stream.read_exact(length)
    except EOFError:
        pass


def do_send(phone, stream, path_and_mode):
    path_text, comma, mode_text = path_and_mode.rpartition(",")
    if not comma:
        fail(stream, "missing , in ID_SEND")
    try:
        mode = int(mode_text, 0)
    except ValueError:
        fail(stream, "bad mode")
    path = phone.state.host_path(path_text)
    if stat.S_ISLNK(mode):
        return send_link(stream, path)
    # Copy the user's permission bits to group and other, as adbd does.
    mode &= 0o777
    mode |= (mode >> 3) & 0o070
    mode |= (mode >> 3) & 0o007
    try:
        regular = not os.path.lexists(path) or stat.S_ISREG(os.lstat(path).st_mode) or os.path.islink(path)
        if regular and os.path.lexists(path) and not os.path.isdir(path):
            os.unlink(path)
        f = open_for_send(path, mode)
    except OSError as e:
        reason = "secure_mkdirs failed" if getattr(e, "mkdirs", False) else "couldn't create file"
        try:
            fail_errno(stream, reason, e)
        finally:
            drain(stream)
    room, written = phone.state.free_bytes(), 0
    with f:
        os.chmod(path, mode)
        while True:
            try:
                ident, length = read_packet(stream)
                data = stream.read_exact(length) if ident == b"DATA" and length <= SYNC_DATA_MAX else b""
            except EOFError:
                # The host went away in the middle (a phone unplugged): no half file stays.
                f.close()
                os.unlink(path)
                raise SyncEnd("closed during SEND")
            if ident == b"DONE":
                mtime = length
                break
            if ident != b"DATA":
                f.close()
                os.unlink(path)
                fail(stream, "invalid data message")
            if length > SYNC_DATA_MAX:
                f.close()
                os.unlink(path)
                fail(stream, "oversize data message")
            written += len(data)
            if written > room:
                # The file system is full: adbd says so, reads on to DONE and removes the file.
                f.close()
                os.unlink(path)
                try:
                    fail(stream, "write failed: %s" % os.strerror(errno.ENOSPC))
                finally:
                    drain(stream)
            f.write(data)
    os.utime(path, (mtime, mtime), follow_symlinks=False)
    stream.write(b"OKAY" + struct.pack("<I", 0))


def open_for_send(path, mode):
    try:
        return open(path, "xb", opener=lambda p, flags: os.open(p, flags, mode))
    except FileNotFoundError:
        try:
            os.makedirs(os.path.dirname(path), 0o775, exist_ok=True)
        except OSError as e:
            e.mkdirs = True
            raise
        return open(path, "xb", opener=lambda p, flags: os.open(p, flags, mode))
    except FileExistsError:
        return open(path, "r+b")  # a directory here fails with "Is a directory", as on the phone


def send_link(stream, path):
    ident, length = read_packet(stream)
    if ident != b"DATA":
        fail(stream, "invalid data message: expected ID_DATA")
    target = stream.read_exact(length).rstrip(b"\0").decode("utf-8", "surrogateescape")
    try:
        if os.path.lexists(path):
            os.unlink(path)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        os.symlink(target, path)
    except OSError as e:
        fail_errno(stream, "symlink failed", e)
    ident, length = read_packet(stream)
    if ident != b"DONE":
        fail(stream, "invalid data message: expected ID_DONE")
    stream.write(b"OKAY" + struct.pack("<I", 0))


def do_recv(phone, stream, name):
    try:
        f = open(phone.state.host_path(name), "rb")
    except OSError as e:
        fail_errno(stream, "open failed", e)
    with f:
        while True:
            try:
                data = f.read(SYNC_DATA_MAX)
            except OSError as e:
                fail_errno(stream, "read failed", e)
            if not data:
                break
            stream.write(b"DATA" + struct.pack("<I", len(data)) + data)
    stream.write(b"DONE" + struct.pack("<I", 0))
