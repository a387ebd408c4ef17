#!/usr/bin/python3
"""A one-file FUSE file system whose reads fail part-way, for the tests of
a table text that cannot be read to its end.

    failing_fs.py MOUNT_POINT NAME CONTENT_FILE FAIL_OFFSET OPS_LOG

Mounts at MOUNT_POINT a read-only folder holding NAME, whose bytes are those
of CONTENT_FILE; a read at or beyond FAIL_OFFSET fails with EIO (a read that
crosses it returns the bytes before it). Every request that would change
the folder is refused (EROFS) and appended to OPS_LOG by name, an unlink
with the name it was given. Prints READY once mounted and serves until the
mount goes away. Speaks the kernel's FUSE protocol on /dev/fuse directly
(root only), so it needs nothing beyond the Python standard library.
"""
import ctypes
import errno
import os
import struct
import sys

LOOKUP, FORGET, GETATTR, OPEN, READ, RELEASE, FLUSH, INIT = 1, 2, 3, 14, 15, 18, 25, 26
OPENDIR, READDIR, RELEASEDIR, DESTROY, BATCH_FORGET = 27, 28, 29, 38, 42
UNLINK = 10
# The requests that would change the folder, logged by name.
NAMES = {4: "SETATTR", 8: "MKNOD", 9: "MKDIR", 10: "UNLINK", 12: "RENAME", 16: "WRITE",
         35: "CREATE"}
IN_HEADER = struct.Struct("<IIQQIIIHH")
OUT_HEADER = struct.Struct("<IiQ")
ATTR = struct.Struct("<QQQQQQIIIIIIIIII")
FOPEN_DIRECT_IO = 1


def main():
    mount_point, name, content_file, fail_offset, ops_log = sys.argv[1:6]
    name = name.encode()
    fail_offset = int(fail_offset)
    with open(content_file, "rb") as f:
        content = f.read()

    fd = os.open("/dev/fuse", os.O_RDWR)
    libc = ctypes.CDLL(None, use_errno=True)
    opts = f"fd={fd},rootmode=40000,user_id=0,group_id=0,allow_other".encode()
    if libc.mount(b"zqfailfs", mount_point.encode(), b"fuse", 0x2 | 0x4, opts) != 0:
        print("cannot mount:", os.strerror(ctypes.get_errno()), flush=True)
        return 1
    print("READY", flush=True)

    def attr(node):
        if node == 1:
            return ATTR.pack(1, 0, 0, 0, 0, 0, 0, 0, 0, 0o40755, 2, 0, 0, 0, 4096, 0)
        return ATTR.pack(2, len(content), (len(content) + 511) // 512, 0, 0, 0, 0, 0, 0,
                         0o100644, 1, 0, 0, 0, 4096, 0)

    def reply(unique, error=0, body=b""):
        os.write(fd, OUT_HEADER.pack(OUT_HEADER.size + len(body), -error, unique) + body)

    while True:
        try:
            data = os.read(fd, 1 << 20)
        except OSError as e:
            if e.errno == errno.EINTR:
                continue
            return 0  # ENODEV: unmounted
        length, opcode, unique, node, _uid, _gid, _pid, _x, _y = IN_HEADER.unpack_from(data)
        arg = data[IN_HEADER.size:length]
        if opcode in NAMES:
            with open(ops_log, "a") as log:
                named = arg.split(b"\0")[0].decode(errors="replace") if opcode == UNLINK else ""
                log.write(f"{NAMES[opcode]} {named}".rstrip() + "\n")
        if opcode == INIT:
            major, minor = struct.unpack_from("<II", arg)
            body = struct.pack("<IIIIHHIIHHI", 7, min(minor, 31), 0, 0, 1, 1, 4096, 1, 1, 0, 0)
            reply(unique, 0, body + b"\0" * 28)
        elif opcode in (FORGET, BATCH_FORGET, INTERRUPT_CODE):
            pass  # no reply
        elif opcode == LOOKUP:
            if node == 1 and arg.rstrip(b"\0") == name:
                reply(unique, 0, struct.pack("<QQQQII", 2, 0, 0, 0, 0, 0) + attr(2))
            else:
                reply(unique, errno.ENOENT)
        elif opcode == GETATTR:
            reply(unique, 0, struct.pack("<QII", 0, 0, 0) + attr(node))
        elif opcode in (OPEN, OPENDIR):
            reply(unique, 0, struct.pack("<QII", 0, FOPEN_DIRECT_IO if opcode == OPEN else 0, 0))
        elif opcode == READ:
            _fh, offset, size = struct.unpack_from("<QQI", arg)
            if offset >= fail_offset:
                reply(unique, errno.EIO)
            else:
                end = min(offset + size, fail_offset, len(content))
                reply(unique, 0, content[offset:end])
        elif opcode in (RELEASE, RELEASEDIR, FLUSH):
            reply(unique, 0)
        elif opcode == READDIR:
            reply(unique, 0)  # an empty listing
        elif opcode == DESTROY:
            reply(unique, 0)
            return 0
        elif opcode in (4, 8, 9, 10, 12, 16, 35):
            reply(unique, errno.EROFS)
        else:
            reply(unique, errno.ENOSYS)


INTERRUPT_CODE = 36

if __name__ == "__main__":
    sys.exit(main())
