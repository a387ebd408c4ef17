"""Files of the local central: its folders, its log, atomic placing, the
rules and the answers to exchange files. Plain functions, no asyncio, so
that the table publisher and the tests can use them too."""

import json
import os
import re
import tempfile
import time

# An exchange file the responder answers: provider code, ".REQ" or ".AUT".
EXCHANGE_NAME = re.compile(r"[0-9A-Za-z]{4}\.(REQ|AUT)")

LINE_WIDTH = 154
# 0-based slices of the request line (common/include/zq/records.h).
PROCEDURE_CODE = slice(0, 8)
CENTRAL_NUMBER_1 = slice(68, 75)
CENTRAL_NUMBER_2 = slice(75, 83)
CENTRAL_NUMBER_3 = slice(83, 89)
LINE_STATUS = slice(134, 154)
STATUS_WIDTH = 20
CENTRAL_ERROR = b"ERRO SISTEMA CENTRAL"


class CentralLog:
    """central.log: one line per event, appended and flushed at once."""

    def __init__(self, path):
        self.path = path

    def write(self, text):
        stamp = time.strftime("%Y-%m-%d %H:%M:%S")
        with open(self.path, "a", encoding="utf-8") as f:
            f.write("%s %s\n" % (stamp, text))


def account_folders(root, user):
    """Makes root/home/<user>/{RX,TX,AT} and root/spool; returns the home
    and the spool folder (where answers and tables are written before they
    are renamed into place: outside the account, same file system)."""
    home = os.path.join(root, "home", user)
    for sub in ("RX", "TX", "AT"):
        os.makedirs(os.path.join(home, sub), exist_ok=True)
    spool = os.path.join(root, "spool")
    os.makedirs(spool, exist_ok=True)
    return home, spool


def place_atomically(spool, target, data):
    """Writes `data` under a temporary name in `spool`, flushes it and
    renames it to `target`, so a client never fetches half a file."""
    fd, tmp = tempfile.mkstemp(dir=spool, prefix=".part-")
    try:
        with os.fdopen(fd, "wb") as f:
            f.write(data)
            f.flush()
            os.fsync(f.fileno())
        os.chmod(tmp, 0o644)
        os.replace(tmp, target)
    except BaseException:
        try:
            os.remove(tmp)
        except OSError:
            pass
        raise


class Rules:
    """The responder's rules (docs/central.md)."""

    def __init__(self, data=None):
        data = data or {}
        self.default = data.get("default", {"action": "authorize"})
        self.codes = data.get("codes", {})
        self._delay = data.get("delay_ms", 0)
        self._never = data.get("never_answer", False)
        self.duplicate_lines = set(data.get("duplicate_lines", []))
        self.empty_answer = bool(data.get("empty_answer", False))
        self.strip_trailing_spaces = bool(data.get("strip_trailing_spaces", False))
        for code, rule in list(self.codes.items()) + [("default", self.default)]:
            if rule.get("action") not in ("authorize", "refuse", "error_at_confirm"):
                raise ValueError("%s: unknown action %r" % (code, rule.get("action")))

    def delay_ms(self, kind):
        d = self._delay
        if isinstance(d, dict):
            d = d.get(kind, 0)
        return max(int(d), 0)

    def never_answers(self, kind):
        n = self._never
        if isinstance(n, list):
            return kind in n
        return bool(n)

    def rule(self, code):
        return self.codes.get(code, self.default)


def load_rules(path, log, previous):
    """The rules in `path` (defaults when it is absent). A file that does not
    read keeps the previous rules, with a log line."""
    try:
        with open(path, encoding="utf-8") as f:
            return Rules(json.load(f))
    except FileNotFoundError:
        return Rules()
    except (OSError, ValueError, AttributeError, TypeError) as e:
        log.write("RULES %s not used: %s" % (path, e))
        return previous if previous is not None else Rules()


def split_lines(data):
    """Lines of an exchange file: CR LF (or a lone LF) ends a line; a last
    line without an end still counts."""
    lines = data.split(b"\n")
    if lines and lines[-1] == b"":
        lines.pop()
    return [line[:-1] if line.endswith(b"\r") else line for line in lines]


def status_text(reason):
    raw = reason.encode("cp1252", "replace")[:STATUS_WIDTH]
    return raw.ljust(STATUS_WIDTH, b" ")


def answer_exchange(request, kind, rules, next_numbers):
    """The central's answer to one request ("REQ") or confirmation ("AUT"):
    the same lines in the same order, each with its verdict. Returns the
    answer's bytes and its number of lines."""
    if rules.empty_answer:
        return b"", 0
    out = []
    for raw in split_lines(request):
        line = bytearray(raw.ljust(LINE_WIDTH, b" "))
        code = bytes(line[PROCEDURE_CODE]).decode("latin-1")
        rule = rules.rule(code)
        blank = line[LINE_STATUS] == b" " * STATUS_WIDTH
        if kind == "REQ":
            if rule["action"] == "refuse":
                line[LINE_STATUS] = status_text(rule.get("reason", "RECUSADO"))
            else:
                line[LINE_STATUS] = b" " * STATUS_WIDTH
                n1, n2, n3 = next_numbers()
                line[CENTRAL_NUMBER_1] = n1.encode()
                line[CENTRAL_NUMBER_2] = n2.encode()
                line[CENTRAL_NUMBER_3] = n3.encode()
        elif blank and rule["action"] == "error_at_confirm":
            line[LINE_STATUS] = CENTRAL_ERROR
        out.append(bytes(line))
        if code in rules.duplicate_lines:
            copy = bytearray(line)
            copy[LINE_STATUS] = status_text("LINHA DUPLICADA")
            out.append(bytes(copy))
    if rules.strip_trailing_spaces:
        out = [line.rstrip(b" ") for line in out]
    return b"".join(line + b"\r\n" for line in out), len(out)
