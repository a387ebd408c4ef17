"""The real "C:\\ZQ" of a wine prefix for the Windows build's tests: a
fresh installation from the staged PRG folder, the programs started through
the project's runner (cmake/wine-run), the reference tables published on
the local central for the first start's daily update, and what the
terminal left in its files.

Every test that uses it shares the prefix's one C:\\ZQ, so such tests run
one after the other (CTest's RESOURCE_LOCK wine_c_zq)."""
import json
import os
import shutil
import sqlite3
import subprocess
import tempfile

from central_process import read, write


class WineDrive:
    def __init__(self, wine_run, prefix, stage):
        self.wine_run = wine_run
        self.prefix = prefix
        self.stage = stage
        self.drive_c = os.path.join(prefix, "drive_c")
        self.zq = os.path.join(self.drive_c, "ZQ")
        self.work = os.path.join(self.drive_c, "ZQTEST")  # a test's own files, "C:\ZQTEST"

    def host(self, windows_path):
        """The Linux path of a path on the prefix's C: drive."""
        if windows_path[:2].upper() != "C:":
            raise ValueError("not on C: " + windows_path)
        return os.path.join(self.drive_c, *[p for p in windows_path[2:].split("\\") if p])

    def command(self, program, args=()):
        return [self.wine_run, self.prefix, program] + list(args)

    def wine(self, program, args=(), env=None, timeout=120):
        """Runs a Windows program (a path under C:) to its end."""
        full_env = dict(os.environ)
        full_env.update(env or {})
        return subprocess.run(self.command(program, args), env=full_env,
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=timeout)

    def install(self, settings, ini_mode=0o600, pause_ms=200):
        """A fresh C:\\ZQ with the staged PRG folder and its installation file."""
        shutil.rmtree(self.zq, ignore_errors=True)
        shutil.rmtree(self.work, ignore_errors=True)
        os.makedirs(self.work)
        shutil.copytree(self.stage, os.path.join(self.zq, "PRG"))
        for name in ("ZQAUT", "ZQXFR"):
            write(os.path.join(self.zq, "PRG", name + ".SET"), "[set]\npause_ms = %d\n" % pause_ms)
        lines = ["[server]"] + ["%s = %s" % kv for kv in settings.items()]
        write(os.path.join(self.zq, "PRG", "ZQ.INI"), "\n".join(lines) + "\n", ini_mode)

    def publish_tables(self, central, source):
        """Small reference tables on `central` for the first start's update.
        Returns their beneficiaries as (CPF, name) and their AMB procedures
        as (code, description), in the tables' order."""
        tables = tempfile.mkdtemp(prefix="zq-wine-tables-")
        try:
            subprocess.run(["/usr/bin/python3", os.path.join(source, "central", "make_tables.py"),
                            "--out", tables, "--data", os.path.join(source, "data"),
                            "--beneficiaries", "30", "--procedures", "300",
                            "--stamps", "202612012026120120261201"],
                           check=True, stdout=subprocess.DEVNULL)
            for name in ("CAD.TXT", "AMB.TXT", "TUS.TXT", "TXA.TXT", "SFTP.INI"):
                central.publish(name, read(os.path.join(tables, name)))
            with open(os.path.join(tables, "beneficiarios.txt"), encoding="utf-8") as f:
                beneficiaries = [(line[:11], line[12:].strip()) for line in f.read().splitlines()]
            with open(os.path.join(tables, "AMB.TXT"), encoding="cp1252") as f:
                amb = [(line[:8], line[8:].strip()) for line in f.read().splitlines()]
        finally:
            shutil.rmtree(tables, ignore_errors=True)
        # The library's own set waits long enough for the tables' texts.
        write(os.path.join(self.zq, "PRG", "ZQXFR.SET"), "[set]\npause_ms = 1500\n")
        return beneficiaries, amb

    def transcript(self, name="transcript.jsonl"):
        path = os.path.join(self.work, name)
        if not os.path.exists(path):
            return []
        with open(path, encoding="utf-8") as f:
            return [json.loads(line) for line in f if line.strip()]

    def confirmed_records(self):
        """The procedures HON.DTA holds, each as {code, error_mark}."""
        db = sqlite3.connect("file:%s?mode=ro" % os.path.join(self.zq, "DTA", "HON.DTA"), uri=True)
        try:
            records = [row[0] for row in db.execute("SELECT record FROM records ORDER BY seq")]
        finally:
            db.close()
        # The confirmed procedure's layout (common/include/zq/records.h).
        return [{"code": r[17:25].decode("latin-1"), "error_mark": r[142:147].decode("latin-1")}
                for r in records]
