#!/usr/bin/python3
"""The stage of the web front-end's test under wine (web.test.js, started
through tests/web/lib.js as the Linux stage zq_web_stage is, and speaking
its two JSON lines): a fresh C:\\ZQ in the wine prefix on its first day
(installation, then the daily update from the local central on 127.0.0.1),
and the staged ZQAUT.EXE started with ZQ_SCREEN=web and, for its browser,
browser_probe.exe.

    wine_web_stage.py CASE [--again] [--browser SETTING]

The browser is the one Windows opens pages with (the prefix's association
of ".html", set to browser_probe.exe as C:\\ZQTEST\\BROWSER.EXE), or with
--browser, ZQ_WEB_BROWSER=SETTING (the probe is also
"C:\\ZQTEST\\Meu Navegador\\BROWSER.EXE"). --again: a second start on the same
installation (its day's update done), not a fresh one.

The first line, once the program has printed its address and started its
browser: the address, where the browser's start page lies on Linux (a
file:// address chromium can open), what the browser was given, the
drive's folder and the beneficiary and procedures to use. The second, once
the program has ended: its exit status, its other console output, the
procedures HON.DTA holds, its log, transcript and standard error (Linux
paths), and whether the start page or its folder is still there.

Environment: ZQ_WINE_RUN, ZQ_WINE_PREFIX, ZQ_WINE_STAGE (the staged PRG
folder), ZQ_BROWSER_PROBE (browser_probe.exe).
"""
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import time
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "support"))
sys.path.insert(0, HERE)
from central_process import SOURCE, Central, wait_until, write  # noqa: E402
from wine_drive import WineDrive  # noqa: E402

SAID = "Terminal no navegador: "


def note(drive, what):
    """A line of the stage's own trace, C:\\ZQTEST\\stage.txt, that a failed
    case prints."""
    with open(os.path.join(drive.work, "stage.txt"), "a") as f:
        f.write("%s %s\n" % (time.strftime("%H:%M:%S"), what))


def say(obj):
    sys.stdout.write(json.dumps(obj) + "\n")
    sys.stdout.flush()


# Pages (".html") open with the probe, as with a PC's default browser.
ASSOCIATION = r"""REGEDIT4

[HKEY_CLASSES_ROOT\.html]
@="ZQTest.Page"

[HKEY_CLASSES_ROOT\ZQTest.Page\shell\open\command]
@="\"C:\\ZQTEST\\BROWSER.EXE\" \"%1\""
"""


def main():
    args = sys.argv[2:]
    again = "--again" in args
    setting = args[args.index("--browser") + 1] if "--browser" in args else None
    drive = WineDrive(os.environ["ZQ_WINE_RUN"], os.environ["ZQ_WINE_PREFIX"], os.environ["ZQ_WINE_STAGE"])
    central = Central("s3nha-web", prefix="zq-central-web-")
    try:
        beneficiaries, procedures = [], []
        if again:
            # The same installation, reaching this stage's central.
            ini = os.path.join(drive.zq, "PRG", "ZQ.INI")
            write(ini, central.ini(), 0o600)
        else:
            drive.install(central.settings())
            beneficiaries, procedures = drive.publish_tables(central, SOURCE)
            shutil.copy(os.environ["ZQ_BROWSER_PROBE"], os.path.join(drive.work, "BROWSER.EXE"))
            os.makedirs(os.path.join(drive.work, "Meu Navegador"))
            shutil.copy(os.environ["ZQ_BROWSER_PROBE"], os.path.join(drive.work, "Meu Navegador", "BROWSER.EXE"))
            write(os.path.join(drive.work, "browser.reg"), ASSOCIATION.replace("\n", "\r\n"))
            r = drive.wine("regedit", ["/S", "C:\\ZQTEST\\browser.reg"])
            if r.returncode != 0:
                raise RuntimeError("regedit: %r" % r.stderr)
        probe_out = os.path.join(drive.work, "browser.txt")
        if os.path.exists(probe_out):
            os.remove(probe_out)
        env = dict(os.environ, ZQ_SCREEN="web", ZQ_PROBE_OUT="C:\\ZQTEST\\browser.txt",
                   ZQ_SCREEN_LOG="C:\\ZQTEST\\transcript.jsonl")
        env.pop("ZQ_WEB_BROWSER", None)
        if setting is not None:
            env["ZQ_WEB_BROWSER"] = setting
        with open(os.path.join(drive.work, "stderr.txt"), "wb") as err:
            program = subprocess.Popen(drive.command("C:\\ZQ\\PRG\\ZQAUT.EXE"), env=env,
                                       stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=err)
        # Ended from outside (a failed test) or failed here: the program
        # goes too, and holds the drive for no next case.
        try:
            def end(*_):
                program.kill()
                sys.exit(1)
            signal.signal(signal.SIGTERM, end)
            note(drive, "program started (process %d)" % program.pid)
            console = []
            url = None
            for raw in program.stdout:
                line = raw.decode("latin-1").rstrip("\r\n")
                if url is None and SAID in line:
                    url = line[line.index(SAID) + len(SAID):]
                    break
                console.append(line)
            note(drive, "address printed" if url else "output ended without an address")
            start = {}
            if url is not None and wait_until(lambda: os.path.exists(probe_out), 30):
                with open(probe_out, encoding="latin-1") as f:
                    given, count, access = f.read().split("\n")[:3]
                # A file:/// address, or the file's own path.
                path = urllib.parse.unquote(given[len("file:///"):], encoding="utf-8") if given.startswith("file:///") else given
                host = drive.host(path.replace("/", "\\")) if re.match(r"^[A-Za-z]:[/\\]", path) else ""
                start = {"given": given, "arguments": int(count), "access": access, "host": host,
                         "start": "file://" + urllib.parse.quote(host) if host else ""}
            note(drive, "browser's file read" if start else "no browser's file")
            say({"url": url or "", "drive": drive.zq, **start,
                 "beneficiaries": beneficiaries, "procedures": procedures})
            for raw in program.stdout:
                console.append(raw.decode("latin-1").rstrip("\r\n"))
            note(drive, "output ended")
            code = program.wait()
            note(drive, "program ended: %d" % code)
            hon = drive.confirmed_records() if os.path.exists(os.path.join(drive.zq, "DTA", "HON.DTA")) else []
            host = start.get("host", "")
            say({"exit": code, "console": "\n".join(console), "hon": hon,
                 "log": os.path.join(drive.zq, "PRG", "ZQ.LOG"),
                 "transcript": os.path.join(drive.work, "transcript.jsonl"),
                 "stderr": os.path.join(drive.work, "stderr.txt"),
                 "start_left": bool(host) and (os.path.exists(host) or os.path.exists(os.path.dirname(host)))})
        finally:
            if program.poll() is None:
                program.kill()
                program.wait()
    finally:
        central.stop()


if __name__ == "__main__":
    main()
