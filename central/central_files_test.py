"""Unit tests of the local central's answers and rules (run by ctest)."""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from central_files import (CentralLog, Rules, answer_exchange, load_rules,  # noqa: E402
                           place_atomically, split_lines)


def request_line(code, status=b" " * 20):
    line = (code.encode() + b"CONSULTA EM CONSULT\xd3RIO".ljust(50) + b"12345" + b"1" + b"0012" +
            b"0" * 26 + b"JOS\xc9 DA CONCEI\xc7\xc3O".ljust(40) + status)
    assert len(line) == 154
    return line


def numbers():
    return ("0000042", "20260101", "123456")


class Answers(unittest.TestCase):
    def test_request_lines_keep_their_order_and_get_their_verdicts(self):
        rules = Rules({"codes": {"00040301": {"action": "refuse", "reason": "CAR\u00caNCIA"}}})
        req = request_line("00010014") + b"\r\n" + request_line("00040301") + b"\r\n"
        answer, n = answer_exchange(req, "REQ", rules, numbers)
        lines = split_lines(answer)
        self.assertEqual(n, 2)
        self.assertTrue(answer.endswith(b"\r\n"))
        self.assertEqual(lines[0][:68], request_line("00010014")[:68])
        self.assertEqual(lines[0][68:89], b"000004220260101123456")
        self.assertEqual(lines[0][134:], b" " * 20)
        self.assertEqual(lines[1][134:], b"CAR\xcaNCIA".ljust(20))  # Windows-1252
        self.assertEqual(lines[1][68:89], b"0" * 21)
        self.assertEqual(lines[1][94:134], b"JOS\xc9 DA CONCEI\xc7\xc3O".ljust(40))

    def test_confirmation_marks_central_errors_only_on_blank_lines(self):
        rules = Rules({"codes": {"00010014": {"action": "error_at_confirm"},
                                 "00020011": {"action": "error_at_confirm"}}})
        aut = (request_line("00010014") + b"\r\n" + request_line("00020011", b"CARENCIA".ljust(20)) +
               b"\r\n" + request_line("00030015") + b"\r\n")
        lines = split_lines(answer_exchange(aut, "AUT", rules, numbers)[0])
        self.assertEqual(lines[0][134:], b"ERRO SISTEMA CENTRAL")
        self.assertEqual(lines[1][134:], b"CARENCIA".ljust(20))
        self.assertEqual(lines[2][134:], b" " * 20)

    def test_short_lines_duplicates_empty_answers_and_stripped_spaces(self):
        short = request_line("00010014")[:89]  # up to central number 3
        rules = Rules({"duplicate_lines": ["00010014"], "strip_trailing_spaces": True})
        lines = split_lines(answer_exchange(short + b"\n", "REQ", rules, numbers)[0])
        self.assertEqual(len(lines), 2)
        self.assertEqual(len(lines[0]), 89)  # trailing spaces dropped
        self.assertEqual(lines[1][134:], b"LINHA DUPLICADA")  # stripped too
        self.assertEqual(answer_exchange(short, "REQ", Rules({"empty_answer": True}), numbers), (b"", 0))

    def test_delays_and_silence_per_kind(self):
        rules = Rules({"delay_ms": {"AUT": 500}, "never_answer": ["REQ"]})
        self.assertEqual(rules.delay_ms("REQ"), 0)
        self.assertEqual(rules.delay_ms("AUT"), 500)
        self.assertTrue(rules.never_answers("REQ"))
        self.assertFalse(rules.never_answers("AUT"))


class RulesFile(unittest.TestCase):
    def test_a_bad_file_keeps_the_previous_rules_and_says_so(self):
        with tempfile.TemporaryDirectory() as d:
            log = CentralLog(os.path.join(d, "central.log"))
            path = os.path.join(d, "rules.json")
            self.assertEqual(load_rules(path, log, None).default, {"action": "authorize"})
            with open(path, "w") as f:
                f.write('{"default": {"action": "refuse", "reason": "X"}}')
            good = load_rules(path, log, None)
            self.assertEqual(good.default["action"], "refuse")
            for bad in ('{"default": ', '{"default": {"action": "explode"}}', '[1]'):
                with open(path, "w") as f:
                    f.write(bad)
                self.assertIs(load_rules(path, log, good), good)
            with open(os.path.join(d, "central.log")) as f:
                self.assertEqual(f.read().count("RULES"), 3)

    def test_placing_is_atomic_and_leaves_no_temporary_file(self):
        with tempfile.TemporaryDirectory() as d:
            spool = os.path.join(d, "spool")
            os.mkdir(spool)
            target = os.path.join(d, "TX.REQ")
            place_atomically(spool, target, b"abc")
            with open(target, "rb") as f:
                self.assertEqual(f.read(), b"abc")
            self.assertEqual(os.listdir(spool), [])


if __name__ == "__main__":
    unittest.main()
