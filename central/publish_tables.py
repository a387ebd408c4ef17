#!/usr/bin/python3
"""Publishes reference table texts in the local central's AT/ folder.

    publish_tables.py --root DIR --user U [--from FOLDER] [--cad FILE]
                      [--amb FILE] [--tus FILE] [--txa FILE]
                      [--stamps CCCCCCCCAAAAAAAATTTTTTTT]

--from takes every table text found in FOLDER (as make_tables.py writes
them) and its SFTP.INI; a file option or --stamps given as well wins.

Each table text is copied unchanged (bytes as they are) and put in place
atomically; SFTP.INI, whose first line holds the three stamps, goes last,
so a client that sees the new stamps also finds the new tables.
"""

import argparse
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from central_files import account_folders, place_atomically  # noqa: E402

TABLES = ("CAD.TXT", "AMB.TXT", "TUS.TXT", "TXA.TXT")


def publish(root, user, tables, stamps=None):
    """`tables`: {"CAD.TXT": bytes, ...}; `stamps`: 24 characters or None
    (then SFTP.INI is left as it is)."""
    home, spool = account_folders(root, user)
    at = os.path.join(home, "AT")
    for name in TABLES:
        if name in tables:
            place_atomically(spool, os.path.join(at, name), tables[name])
    if stamps is not None:
        place_atomically(spool, os.path.join(at, "SFTP.INI"), stamps.encode("ascii") + b"\r\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", required=True)
    parser.add_argument("--user", default="clinica01")
    for name in TABLES:
        parser.add_argument("--" + name[:3].lower(), metavar="FILE", help="text for " + name)
    parser.add_argument("--stamps", help="24 characters: CAD, AMB and TUS stamps, 8 each")
    parser.add_argument("--from", dest="source", metavar="FOLDER", help="a folder of table texts")
    args = parser.parse_args()
    if args.stamps is not None and not re.fullmatch(r"[ -~]{1,24}", args.stamps):
        parser.error("--stamps: up to 24 printable characters (normally 24 digits)")
    tables = {}
    stamps = args.stamps
    for name in TABLES:
        path = getattr(args, name[:3].lower())
        if not path and args.source and os.path.exists(os.path.join(args.source, name)):
            path = os.path.join(args.source, name)
        if path:
            with open(path, "rb") as f:
                tables[name] = f.read()
    if stamps is None and args.source and os.path.exists(os.path.join(args.source, "SFTP.INI")):
        with open(os.path.join(args.source, "SFTP.INI"), "rb") as f:
            stamps = f.read().split(b"\r\n")[0].split(b"\n")[0].decode("ascii", "replace")
    publish(args.root, args.user, tables, stamps)


if __name__ == "__main__":
    main()
