"""The Windows build end to end under wine, against the local central on
Linux's 127.0.0.1: the road of one authorization after the first start's
daily update, the library loaded by its path and released after each call,
the client's refusal of a server whose host key does not match, and the
refusal of an installation file that others may read.

The programs run from the real "C:\\ZQ" of the build's wine prefix, so the
cases run one after the other (one ctest test).

    python3 wine_system_test.py WINE_RUN PREFIX STAGE SOURCE_DIR CALL_EXE

CALL_EXE is zqxfr_call_win.exe, which calls the library as the terminal
does. (The installer has its own test: tests/installer.)
"""
import os
import shutil
import sys
import time
import unittest

WINE_RUN, PREFIX, STAGE, SOURCE, CALL_EXE = sys.argv[1:6]
sys.path.insert(0, os.path.join(SOURCE, "tests", "support"))
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from central_process import Central, one_authorization_script, read, wait_until, write  # noqa: E402
from wine_drive import WineDrive  # noqa: E402
DRIVE = WineDrive(WINE_RUN, PREFIX, STAGE)
ZQ = DRIVE.zq
WORK = DRIVE.work
PASSWORD = 's3nha"teste'
wine = DRIVE.wine
install = DRIVE.install
transcript = DRIVE.transcript


def run_terminal(script, timeout=180):
    write(os.path.join(WORK, "screen.txt"), script)
    return wine("C:\\ZQ\\PRG\\ZQAUT.EXE",
                env={"ZQ_SCREEN": "script:C:\\ZQTEST\\screen.txt",
                     "ZQ_SCREEN_LOG": "C:\\ZQTEST\\transcript.jsonl"},
                timeout=timeout)


class WindowsSystem(unittest.TestCase):

    def setUp(self):
        self.central = Central(PASSWORD)

    def tearDown(self):
        self.central.stop()

    def test_first_start_updates_the_tables_then_one_authorization_is_recorded(self):
        install(self.central.settings())
        self.road()
        # A second start on the same day does not call the library again.
        before = len(os.listdir(os.path.join(self.central.home, "RX")))
        r = run_terminal("GET-MEDICO event=Z\n")
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertEqual(len(os.listdir(os.path.join(self.central.home, "RX"))), before)

    def road(self):
        """The first start (installation, daily update) and one
        authorization, confirmed and recorded, on the installed C:\\ZQ."""
        beneficiaries, procedures = DRIVE.publish_tables(self.central, SOURCE)
        cpf, amb = beneficiaries[0][0], procedures[0][0]

        r = run_terminal(one_authorization_script(cpf, amb))
        self.assertEqual(r.returncode, 0, (r.stdout + r.stderr, transcript()))
        # The update installed the tables (the CPF was found in BEN.DTA) and
        # recorded their stamps.
        for name in ("BEN.DTA", "AMB.DTA", "TUS.DTA", "TXA.DTA"):
            self.assertTrue(os.path.exists(os.path.join(ZQ, "DTA", name)), name)
        self.assertTrue(os.path.exists(os.path.join(ZQ, "PRG", "SFTP.DTA")))
        messages = [j.get("message_text", "") for j in transcript() if j.get("procedure") == "MENSAGEM"]
        self.assertIn("Procedimento(s) registrados com sucesso", messages, messages)
        # The request and the confirmation went through the central.
        self.assertTrue(os.path.exists(os.path.join(ZQ, "TX", "0012.REQ")))
        self.assertTrue(os.path.exists(os.path.join(ZQ, "TX", "0012.AUT")))
        # HON.DTA holds the confirmed procedure.
        self.assertEqual([h["code"] for h in DRIVE.confirmed_records()], [amb])

    def test_library_is_loaded_by_its_path_and_released_after_each_call(self):
        install(self.central.settings())
        shutil.copy(CALL_EXE, os.path.join(WORK, "CALL.EXE"))
        write(os.path.join(WORK, "none.txt"), "")
        r = wine("C:\\ZQTEST\\CALL.EXE", ["C:\\ZQ\\PRG\\ZQXFR.DLL", "5", "3"],
                 env={"ZQ_SCREEN": "script:C:\\ZQTEST\\none.txt"})
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        lines = r.stdout.decode().split()
        # Each call through either name returns the unknown code unchanged,
        # and after each release the module is gone from the process.
        self.assertEqual(lines, ["ZQXFR:5:released", "ZQSXFR:5:released"] * 3, r.stderr)

    def test_client_refuses_a_server_whose_host_key_does_not_match(self):
        wrong = "ssh-ed25519 255 " + "A" * 43
        install(self.central.settings(fingerprint=wrong))
        write(os.path.join(ZQ, "TX", "0012.REQ"), "x" * 154 + "\r\n")
        write(os.path.join(WORK, "SFTP.TXT"), "")
        shutil.copy(CALL_EXE, os.path.join(WORK, "CALL.EXE"))
        write(os.path.join(WORK, "none.txt"), "")
        r = wine("C:\\ZQTEST\\CALL.EXE", ["C:\\ZQ\\PRG\\ZQXFR.DLL", "1", "1", "0012.REQ"],
                 env={"ZQ_SCREEN": "script:C:\\ZQTEST\\none.txt"})
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        # The send waits for the client's outcome: it failed.
        self.assertEqual(r.stdout.decode().split()[0], "ZQXFR:9:released")
        log = os.path.join(ZQ, "PRG", "ZQXCL.LOG")
        self.assertTrue(wait_until(lambda: os.path.exists(log) and "host key" in read(log).lower()),
                        read(log) if os.path.exists(log) else "no client log")
        time.sleep(1)
        self.assertEqual(os.listdir(os.path.join(self.central.home, "RX")), [])

    def test_installation_file_readable_by_others_is_refused(self):
        install(self.central.settings(), ini_mode=0o644)
        # The refusal is said at start-up; without the server settings the
        # daily update finds no connection and the terminal ends.
        run_terminal("MENSAGEM\nINI-TELA install_provider_codes=0012\nMENSAGEM\n")
        messages = [j.get("message_text", "") for j in transcript() if j.get("procedure") == "MENSAGEM"]
        self.assertEqual(len(messages), 2, messages)
        self.assertIn("ZQ.INI recusado", messages[0])
        self.assertEqual(messages[1], "Sem conexão com o servidor central")
        # Nothing was sent: the server settings were not taken.
        self.assertEqual(os.listdir(os.path.join(self.central.home, "RX")), [])
        self.assertFalse(os.path.exists(os.path.join(ZQ, "PRG", "SFTP.TXT")))


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
