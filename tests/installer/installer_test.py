"""The Windows installer under wine: made from the Windows build by
packaging/windows/make-installer, installed silently into a prefix of its
own, the installed terminal's road of one authorization against the local
central on 127.0.0.1, then uninstalled: the programs, the Start-menu folder
and the uninstall entry go, every file the installation wrote stays.

    python3 installer_test.py WINE_RUN PREFIX BUILD_DIR SOURCE_DIR

Exits 77 (skipped) when makensis (Debian's nsis) is missing.
"""
import hashlib
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

WINE_RUN, PREFIX, BUILD, SOURCE = sys.argv[1:5]
sys.path.insert(0, os.path.join(SOURCE, "tests", "support"))
from central_process import Central, one_authorization_script, read, wait_until, write  # noqa: E402
DRIVE_C = os.path.join(PREFIX, "drive_c")
ZQ = os.path.join(DRIVE_C, "ZQ")
PRG = os.path.join(ZQ, "PRG")
WORK = os.path.join(DRIVE_C, "ZQTEST")  # the test's own files, "C:\ZQTEST"
UNINSTALL_KEY = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\ZQ"
PASSWORD = "s3nha-instalador"


def start_menu():
    users = os.path.join(DRIVE_C, "users")
    return [os.path.join(users, u, "AppData", "Roaming", "Microsoft", "Windows", "Start Menu",
                         "Programs", "ZQ") for u in os.listdir(users)] if os.path.isdir(users) else []






def wine(program, args=(), env=None, timeout=180):
    full_env = dict(os.environ)
    full_env.update(env or {})
    # Wine would copy the Start-menu entries into the Linux desktop's menus.
    full_env["WINEDLLOVERRIDES"] = "winemenubuilder.exe=d"
    return subprocess.run([WINE_RUN, PREFIX, program] + list(args), env=full_env,
                          stdin=subprocess.DEVNULL, capture_output=True, timeout=timeout)


def tree(root):
    """Every file below root: relative path -> SHA-256 of its bytes."""
    out = {}
    for folder, _, files in os.walk(root):
        for name in files:
            path = os.path.join(folder, name)
            with open(path, "rb") as f:
                out[os.path.relpath(path, root)] = hashlib.sha256(f.read()).hexdigest()
    return out






class Installer(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.out = tempfile.mkdtemp(prefix="zq-installer-")
        made = subprocess.run([os.path.join(SOURCE, "packaging", "windows", "make-installer"),
                               BUILD, cls.out], capture_output=True, text=True, timeout=600)
        if made.returncode != 0:
            raise RuntimeError("make-installer failed:\n" + made.stderr)
        cls.setup = made.stdout.strip()
        # The files the installer puts into C:\ZQ\PRG: the build's PRG folder.
        staged = os.path.join(cls.out, "PRG")
        subprocess.run(["cmake", "--install", BUILD, "--prefix", staged], check=True,
                       capture_output=True)
        cls.programs = sorted(os.listdir(staged))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.out, ignore_errors=True)

    def setUp(self):
        # A machine without the system: no C:\ZQ, no Start-menu folder, no
        # uninstall entry.
        shutil.rmtree(ZQ, ignore_errors=True)
        shutil.rmtree(WORK, ignore_errors=True)
        for folder in start_menu():
            shutil.rmtree(folder, ignore_errors=True)
        wine("reg", ["delete", UNINSTALL_KEY, "/f"])
        os.makedirs(WORK)

    def install(self):
        r = wine(self.setup, ["/S"])
        self.assertEqual(r.returncode, 0, r.stderr)

    def uninstall(self):
        # The uninstaller runs from a copy in the temporary folder and the
        # first one returns at once: done when it has deleted itself.
        r = wine("C:\\ZQ\\PRG\\DESINSTALAR.EXE", ["/S"])
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertTrue(wait_until(lambda: not os.path.exists(os.path.join(PRG, "DESINSTALAR.EXE")), 120),
                        "the uninstaller did not finish")

    def registered(self):
        r = wine("reg", ["query", UNINSTALL_KEY, "/v", "QuietUninstallString"])
        return r.returncode == 0 and b"DESINSTALAR.EXE" in r.stdout

    def test_installs_the_prg_folder_the_work_folders_and_the_entries_and_uninstalls_cleanly(self):
        self.install()
        for name in self.programs + ["DESINSTALAR.EXE"]:
            self.assertTrue(os.path.isfile(os.path.join(PRG, name)), name)
        for name in ("ZQAUT.EXE", "ZQXFR.DLL", "ZQXCL.EXE", "ZQAUT.SET", "ZQXFR.SET"):
            self.assertIn(name, self.programs)
        for name in ("admin-guide.md", "operador.md", "README.md"):
            self.assertTrue(os.path.isfile(os.path.join(PRG, "DOC", name)), name)
        for folder in ("TMP", "TX", "RX", "AT", "DTA"):
            self.assertTrue(os.path.isdir(os.path.join(ZQ, folder)), folder)
        menus = [m for m in start_menu() if os.path.isdir(m)]
        self.assertEqual(len(menus), 1, start_menu())
        self.assertIn("ZQ Autorizações.lnk", os.listdir(menus[0]))
        self.assertTrue(self.registered(), "no entry in the installed programs")

        # Nothing of the clinic yet: nothing is left behind.
        self.uninstall()
        self.assertFalse(os.path.exists(ZQ), "C:\\ZQ was left")
        self.assertFalse(any(os.path.exists(m) for m in start_menu()))
        self.assertFalse(self.registered())

    def test_installed_terminal_runs_the_road_and_uninstalling_keeps_the_clinics_files(self):
        central = Central(PASSWORD)
        self.addCleanup(central.stop)
        tables = tempfile.mkdtemp(prefix="zq-installer-tables-")
        self.addCleanup(shutil.rmtree, tables, True)
        subprocess.run(["/usr/bin/python3", os.path.join(SOURCE, "central", "make_tables.py"),
                        "--out", tables, "--data", os.path.join(SOURCE, "data"),
                        "--beneficiaries", "10", "--procedures", "100",
                        "--stamps", "202612012026120120261201"], check=True)
        for name in ("CAD.TXT", "AMB.TXT", "TUS.TXT", "TXA.TXT", "SFTP.INI"):
            central.publish(name, read(os.path.join(tables, name)))
        cpf = read(os.path.join(tables, "beneficiarios.txt")).splitlines()[0][:11]
        amb = read(os.path.join(tables, "AMB.TXT")).splitlines()[0][:8]

        self.install()
        installed = tree(PRG)
        # The administrator's part: the installation file, and set files
        # with short waits for the test.
        write(os.path.join(PRG, "ZQ.INI"), central.ini(), 0o600)
        write(os.path.join(PRG, "ZQAUT.SET"), "[set]\npause_ms = 200\n")
        write(os.path.join(PRG, "ZQXFR.SET"), "[set]\npause_ms = 1500\n")
        write(os.path.join(WORK, "screen.txt"), one_authorization_script(cpf, amb))
        r = wine("C:\\ZQ\\PRG\\ZQAUT.EXE",
                 env={"ZQ_SCREEN": "script:C:\\ZQTEST\\screen.txt",
                      "ZQ_SCREEN_LOG": "C:\\ZQTEST\\transcript.jsonl"})
        transcript = [json.loads(line) for line in read(os.path.join(WORK, "transcript.jsonl")).splitlines()
                      if line.strip()]
        self.assertEqual(r.returncode, 0, (r.stdout, r.stderr, transcript))
        messages = [j.get("message_text", "") for j in transcript if j.get("procedure") == "MENSAGEM"]
        self.assertIn("Procedimento(s) registrados com sucesso", messages, messages)
        for name in ("BEN.DTA", "AMB.DTA", "TUS.DTA", "TXA.DTA", "HON.DTA"):
            self.assertTrue(os.path.isfile(os.path.join(ZQ, "DTA", name)), name)
        # More of what a clinic keeps: a receipt, answers and tables not yet
        # taken in.
        write(os.path.join(ZQ, "REC", "REC20261221-101500-0012.TXT"), "recibo\r\n")
        write(os.path.join(ZQ, "RX", "0034.RET"), "resposta\r\n")
        write(os.path.join(ZQ, "AT", "CAD.TXT"), "tabela\r\n")

        everything = tree(ZQ)
        # Everything but the installer's own files (the set files tuned
        # above are the installer's).
        prg = "PRG" + os.sep
        clinic = {path: digest for path, digest in everything.items()
                  if not (path.startswith(prg) and path[len(prg):] in installed)}
        for name in ("PRG/ZQ.INI", "PRG/ZQAUT.DTA", "PRG/SFTP.DTA", "PRG/ZQ.LOG", "DTA/BEN.DTA",
                     "DTA/HON.DTA", "TX/0012.REQ", "TX/0012.AUT"):
            self.assertIn(name.replace("/", os.sep), clinic, sorted(clinic))

        self.uninstall()
        left = tree(ZQ)
        self.assertEqual({p: d for p, d in left.items() if p in clinic}, clinic,
                         "a file of the clinic was removed or changed")
        self.assertEqual(sorted(set(left) - set(clinic)), [], "the uninstaller left its own files")
        self.assertFalse(any(os.path.exists(m) for m in start_menu()))
        self.assertFalse(self.registered())


if __name__ == "__main__":
    if shutil.which("makensis") is None:
        print("skipped: makensis not found (Debian's nsis, scripts/install-deps)")
        sys.exit(77)
    unittest.main(argv=sys.argv[:1], verbosity=2)
