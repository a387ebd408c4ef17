#!/usr/bin/python3
"""The local central: a real SFTP server with one account and a responder.

For tests and the demo only; nothing in the product uses it. See
docs/central.md for the command line, the rules file and the log.

    zqcentral.py --root DIR [--port N] [--user clinica01]
                 [--password-file FILE | --password TEXT]
                 [--authorized-keys FILE] [--rules FILE]
                 [--respond-interval-ms 50]

The password may also come from the environment variable
ZQCENTRAL_PASSWORD (preferred: it then shows on no command line).
"""

import warnings

# Debian's asyncssh imports ciphers that its cryptography marks deprecated;
# the warnings would only clutter the test output.
warnings.filterwarnings("ignore")

import argparse  # noqa: E402
import asyncio  # noqa: E402
import hmac  # noqa: E402
import os  # noqa: E402
import posixpath  # noqa: E402
import random  # noqa: E402
import re  # noqa: E402
import sys  # noqa: E402
import time  # noqa: E402

import asyncssh  # noqa: E402
from asyncssh.sftp import FXP_CLOSE, FXP_READ, FXP_WRITE, FXF_WRITE, SFTPServerHandler  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from central_files import (CentralLog, account_folders, answer_exchange,  # noqa: E402
                           load_rules, place_atomically, EXCHANGE_NAME)

# asyncssh also closes the handles a client left open when its session ends
# (a dropped connection, a killed client). Such a file was never finished,
# so the responder must not take it as a complete request. The server's own
# close hook cannot tell the two cases apart; this wrapper marks closes that
# the client asked for.
_client_close = SFTPServerHandler._packet_handlers[FXP_CLOSE]


async def _close_asked_by_client(handler, packet):
    server = handler._server
    server.client_closing = True
    try:
        return await _client_close(handler, packet)
    finally:
        server.client_closing = False


SFTPServerHandler._packet_handlers[FXP_CLOSE] = _close_asked_by_client


async def _recv_packets_out_of_order(handler):
    """For tests of clients (--quirks reorder): reads and writes are served
    concurrently after random short pauses, so their answers come out of
    order; any other request waits until they are all answered."""
    pending = set()

    async def later(pkttype, pktid, packet):
        await asyncio.sleep(random.uniform(0, 0.004))
        await handler._process_packet(pkttype, pktid, packet)

    try:
        while handler._reader:
            packet = await handler.recv_packet()
            pkttype = packet.get_byte()
            pktid = packet.get_uint32()
            if pkttype in (FXP_READ, FXP_WRITE):
                task = asyncio.ensure_future(later(pkttype, pktid, packet))
                pending.add(task)
                task.add_done_callback(pending.discard)
                continue
            if pending:
                await asyncio.gather(*pending)
            await handler._process_packet(pkttype, pktid, packet)
    except EOFError:
        if pending:
            await asyncio.gather(*pending, return_exceptions=True)
        await handler._cleanup(None)
    except (OSError, asyncssh.Error) as exc:
        await handler._cleanup(exc)


class Central:
    """What the server, its SFTP sessions and the responder share."""

    def __init__(self, args, password):
        self.root = os.path.realpath(args.root)
        self.user = args.user
        self.quirks = args.quirks.split(",")
        self.password = password
        self.log = CentralLog(os.path.join(self.root, "central.log"))
        self.home, self.spool = account_folders(self.root, self.user)
        self.remote_home = "/home/%s/" % self.user
        self.rules_file = args.rules or os.path.join(self.root, "rules.json")
        self.interval = max(args.respond_interval_ms, 1) / 1000.0
        self.authorized_keys = set()
        if args.authorized_keys:
            for key in asyncssh.read_public_key_list(args.authorized_keys):
                self.authorized_keys.add(key.public_data)
        # RX names whose upload handles are open, with their counts.
        self.writing = {}
        # RX names that are complete and waiting for an answer: name -> due.
        self.pending = {}
        self.rules = load_rules(self.rules_file, self.log, None)

    def remote(self, local):
        return self.remote_home + os.path.relpath(local, self.home)

    def rx_name(self, local):
        """The exchange name when `local` is an answerable file in RX/."""
        folder, name = os.path.split(local)
        if folder == os.path.join(self.home, "RX") and EXCHANGE_NAME.match(name):
            return name
        return None

    def set_aside_abandoned(self, local, name):
        """An upload whose writer never closed it is no request: it goes into
        the spool folder, so that not even a restart takes it for one (the
        terminal sends the file again)."""
        aside = os.path.join(self.spool, "abandoned-%s-%d" % (name, time.time_ns()))
        try:
            os.replace(local, aside)
        except OSError as e:
            self.log.write("ABANDONED %s not set aside: %s" % (name, e.strerror))
            return
        self.pending.pop(name, None)
        self.log.write("SET ASIDE %s as spool/%s" % (self.remote(local), os.path.basename(aside)))

    def arrived(self, name):
        self.rules = load_rules(self.rules_file, self.log, self.rules)
        kind = name[-3:]
        delay = self.rules.delay_ms(kind)
        self.pending[name] = time.monotonic() + delay / 1000.0

    async def respond(self):
        # Files left in RX/ by an earlier run are complete: no client holds
        # them open now.
        for name in sorted(os.listdir(os.path.join(self.home, "RX"))):
            if EXCHANGE_NAME.match(name):
                self.arrived(name)
        while True:
            await asyncio.sleep(self.interval)
            now = time.monotonic()
            for name, due in list(self.pending.items()):
                if due > now or self.writing.get(name):
                    continue
                del self.pending[name]
                self.answer(name)

    def answer(self, name):
        rx = os.path.join(self.home, "RX", name)
        self.rules = load_rules(self.rules_file, self.log, self.rules)
        kind = name[-3:]
        if self.rules.never_answers(kind):
            self.log.write("UNANSWERED RX/%s (rule never_answer)" % name)
            return
        try:
            with open(rx, "rb") as f:
                request = f.read()
        except OSError as e:
            self.log.write("ANSWER RX/%s unreadable: %s" % (name, e.strerror))
            return
        answer, lines = answer_exchange(request, kind, self.rules, self.next_numbers)
        place_atomically(self.spool, os.path.join(self.home, "TX", name), answer)
        try:
            os.remove(rx)
        except OSError:
            pass
        self.log.write("ANSWER TX/%s lines=%d" % (name, lines))

    def next_numbers(self):
        """Central numbers 1 to 3 of one authorized line (7, 8, 6 digits)."""
        counter = os.path.join(self.root, "next_number")
        try:
            with open(counter) as f:
                n = int(f.read().strip() or "0")
        except (OSError, ValueError):
            n = 0
        n += 1
        with open(counter, "w") as f:
            f.write("%d\n" % n)
        return ("%07d" % (n % 10**7), time.strftime("%Y%m%d"),
                time.strftime("%H%M%S"))


class CentralServer(asyncssh.SSHServer):
    def __init__(self, central):
        self.central = central
        self.peer = "?"

    def connection_made(self, conn):
        peer = conn.get_extra_info("peername")
        self.peer = "%s:%s" % (peer[0], peer[1]) if peer else "?"
        self.central.log.write("CONNECT from %s" % self.peer)

    def connection_lost(self, exc):
        self.central.log.write("DISCONNECT %s%s" % (self.peer, ": %s" % exc if exc else ""))

    def begin_auth(self, username):
        self.central.log.write("AUTH begin user=%s from %s" % (username, self.peer))
        return True

    def password_auth_supported(self):
        return True

    def validate_password(self, username, password):
        ok = username == self.central.user and hmac.compare_digest(
            password.encode("utf-8"), self.central.password.encode("utf-8"))
        self.central.log.write("AUTH password user=%s %s" % (username, "accepted" if ok else "refused"))
        return ok

    def public_key_auth_supported(self):
        return bool(self.central.authorized_keys)

    def validate_public_key(self, username, key):
        ok = username == self.central.user and key.public_data in self.central.authorized_keys
        self.central.log.write("AUTH publickey user=%s %s" % (username, "accepted" if ok else "refused"))
        return ok


class CentralSFTP(asyncssh.SFTPServer):
    """The account's home as the client sees it: "/home/<user>/", nothing
    outside it; relative paths start there."""

    def __init__(self, chan, central):
        super().__init__(chan, chroot=central.root.encode())
        self.central = central
        self.client_closing = False
        self.open_files = {}

    def map_path(self, path):
        text = path.decode("utf-8", "surrogateescape")
        if not text.startswith("/"):
            text = self.central.remote_home + text
        text = posixpath.normpath(text)
        home = self.central.remote_home.rstrip("/")
        if text != home and not text.startswith(home + "/"):
            raise asyncssh.SFTPPermissionDenied("Outside the account's home")
        local = os.path.join(self.central.root, text.lstrip("/"))
        # A symbolic link must not lead out of the home either.
        real = os.path.realpath(local)
        if real != self.central.home and not real.startswith(self.central.home + "/"):
            raise asyncssh.SFTPPermissionDenied("Outside the account's home")
        return local.encode("utf-8", "surrogateescape")

    def _remote(self, path):
        return self.central.remote(self.map_path(path).decode("utf-8", "surrogateescape"))

    def open(self, path, pflags, attrs):
        local = self.map_path(path).decode("utf-8", "surrogateescape")
        writing = bool(pflags & FXF_WRITE)
        what = "OPEN %s %s" % ("write" if writing else "read", self.central.remote(local))
        try:
            file_obj = super().open(path, pflags, attrs)
        except OSError as e:
            self.central.log.write("%s failed: %s" % (what, e.strerror))
            raise
        self.central.log.write(what)
        name = self.central.rx_name(local) if writing else None
        if name:
            self.central.writing[name] = self.central.writing.get(name, 0) + 1
        self.open_files[file_obj] = (local, name)
        return file_obj

    def close(self, file_obj):
        super().close(file_obj)
        local, name = self.open_files.pop(file_obj, (None, None))
        if local is None:
            return
        if name:
            self.central.writing[name] -= 1
        if self.client_closing:
            self.central.log.write("CLOSE %s" % self.central.remote(local))
            if name:
                self.central.arrived(name)
        else:
            self.central.log.write("ABANDONED %s (session ended before close)" % self.central.remote(local))
            if name and not self.central.writing.get(name):
                self.central.set_aside_abandoned(local, name)

    def read(self, file_obj, offset, size):
        data = super().read(file_obj, offset, size)
        if "short-reads" in self.central.quirks and len(data) > 1:
            data = data[:random.randint(1, len(data) - 1)]
        return data

    def remove(self, path):
        what = "REMOVE %s" % self._remote(path)
        try:
            super().remove(path)
        except OSError as e:
            self.central.log.write("%s failed: %s" % (what, e.strerror))
            raise
        self.central.log.write(what)

    def _renamed(self, old, new, how):
        what = "RENAME %s %s" % (self._remote(old), self._remote(new))
        try:
            how(old, new)
        except OSError as e:
            self.central.log.write("%s failed: %s" % (what, e.strerror))
            raise
        self.central.log.write(what)
        name = self.central.rx_name(self.map_path(new).decode("utf-8", "surrogateescape"))
        if name:
            self.central.arrived(name)

    def rename(self, oldpath, newpath):
        self._renamed(oldpath, newpath, super().rename)

    def posix_rename(self, oldpath, newpath):
        self._renamed(oldpath, newpath, super().posix_rename)

    def symlink(self, oldpath, newpath):
        raise asyncssh.SFTPPermissionDenied("Links are not allowed")

    def link(self, oldpath, newpath):
        raise asyncssh.SFTPPermissionDenied("Links are not allowed")


def host_key(root):
    path = os.path.join(root, "host_key")
    if os.path.exists(path):
        return asyncssh.read_private_key(path)
    key = asyncssh.generate_private_key("ssh-ed25519")
    tmp = path + ".new"
    key.write_private_key(tmp)
    os.chmod(tmp, 0o600)
    os.replace(tmp, path)
    return key


def read_password(args):
    if args.password_file:
        with open(args.password_file, encoding="utf-8") as f:
            return f.read().rstrip("\r\n")
    if args.password is not None:
        return args.password
    return os.environ.get("ZQCENTRAL_PASSWORD")


async def serve(args, password):
    central = Central(args, password)
    key = host_key(central.root)
    server = await asyncssh.listen(
        "127.0.0.1", args.port, server_host_keys=[key],
        server_factory=lambda: CentralServer(central),
        sftp_factory=lambda chan: CentralSFTP(chan, central),
        allow_scp=False,
        # A restart on the same port must not wait for the connections the
        # last run closed to leave TIME-WAIT.
        reuse_address=True)
    port = server.sockets[0].getsockname()[1]
    fingerprint = key.get_fingerprint("sha256").split(":", 1)[1]
    central.log.write("START port=%d fingerprint=%s user=%s" % (port, fingerprint, central.user))
    print("READY port=%d fingerprint=%s user=%s home=%s" % (port, fingerprint, central.user, central.remote_home),
          flush=True)
    await central.respond()


def main():
    parser = argparse.ArgumentParser(description="The local central: SFTP server and responder")
    parser.add_argument("--root", required=True)
    parser.add_argument("--port", type=int, default=0, help="0 picks a free port")
    parser.add_argument("--user", default="clinica01")
    parser.add_argument("--password", help="throwaway demo use only; prefer ZQCENTRAL_PASSWORD")
    parser.add_argument("--password-file")
    parser.add_argument("--authorized-keys", help="public keys that may also log in")
    parser.add_argument("--rules", help="rules file (default ROOT/rules.json)")
    parser.add_argument("--respond-interval-ms", type=int, default=50)
    parser.add_argument("--quirks", default="",
                        help="for tests of clients, comma-separated: short-reads (each read answers"
                             " with less than asked), reorder (reads and writes answered out of order)")
    args = parser.parse_args()
    if "reorder" in args.quirks.split(","):
        SFTPServerHandler.recv_packets = _recv_packets_out_of_order
    if not re.fullmatch(r"[A-Za-z0-9_][A-Za-z0-9_.-]*", args.user):
        parser.error("--user: letters, digits, '_', '.', '-' only")
    password = read_password(args)
    if not password:
        parser.error("no password: set ZQCENTRAL_PASSWORD, --password-file or --password")
    os.makedirs(args.root, exist_ok=True)
    try:
        asyncio.run(serve(args, password))
    except KeyboardInterrupt:
        pass
    except OSError as e:
        print("zqcentral: %s" % e, file=sys.stderr)
        sys.exit(1)


if __name__ == "__main__":
    main()
