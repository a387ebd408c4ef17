#!/usr/bin/python3
"""Publishes reference table texts in the local central's AT/ folder.

    publish_tables.py --root DIR --user U [--cad FILE] [--amb FILE]
                      [--tus FILE] [--txa FILE] [--stamps CCCCCCCCAAAAAAAATTTTTTTT]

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
    args = parser.parse_args()
    if args.stamps is not None and not re.fullmatch(r"[ -~]{1,24}", args.stamps):
        parser.error("--stamps: up to 24 printable characters (normally 24 digits)")
    tables = {}
    for name in TABLES:
        path = getattr(args, name[:3].lower())
        if path:
            with open(path, "rb") as f:
                tables[name] = f.read()
    publish(args.root, args.user, tables, args.stamps)


if __name__ == "__main__":
    main()
