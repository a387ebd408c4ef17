"""The test support of the Python tests that run the programs under wine:
Windows-1252 files, waiting on a condition, and the local central
(central/zqcentral.py) on 127.0.0.1 with a fresh root."""

import os
import shutil
import subprocess
import tempfile
import time

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def write(path, text, mode=0o644):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="latin-1", newline="") as f:
        f.write(text)
    os.chmod(path, mode)


def read(path):
    with open(path, "rb") as f:
        return f.read().decode("latin-1")


def one_authorization_script(cpf, amb):
    """The script front-end's lines of a first start (provider 0012
    installed, the daily update) and one authorization of the AMB code
    `amb` for the beneficiary `cpf`, confirmed and recorded, then leaving."""
    return ("INI-TELA install_provider_codes=0012\n"
            "GET-MEDICO provider_code=0012\n"
            "GET-CPF entered_cpf=%s\n"
            "GET-TIPO event=5 search_type=1 search_text=\"%s\"\n"
            "GET-VETOR pick=1\nROT-INC\n"
            "GET-TIPO event=A\n"
            "ROT-CONFIRMA\nMENSAGEM\n"
            "GET-CPF event=X\nGET-MEDICO event=Z\n" % (cpf, amb))


def wait_until(test, seconds=60, step=0.05):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if test():
            return True
        time.sleep(step)
    return test()


class Central:
    """The local central on 127.0.0.1 with a fresh root and `password`."""

    def __init__(self, password, prefix="zq-central-"):
        self.password = password
        self.root = tempfile.mkdtemp(prefix=prefix)
        pw = os.path.join(self.root, "password")
        write(pw, password, 0o600)
        self.proc = subprocess.Popen(
            ["/usr/bin/python3", os.path.join(SOURCE, "central", "zqcentral.py"), "--root",
             self.root, "--password-file", pw, "--respond-interval-ms", "20"],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        line = self.proc.stdout.readline()
        if not line.startswith("READY "):
            raise RuntimeError("the central did not start: %r" % line)
        fields = dict(kv.split("=", 1) for kv in line.split()[1:])
        self.port = int(fields["port"])
        self.fingerprint = "ssh-ed25519 255 " + fields["fingerprint"]
        self.user = fields["user"]
        self.home = os.path.join(self.root, "home", self.user)

    def settings(self, fingerprint=None):
        """The [server] settings that reach this central."""
        return {"sftp_server_address": "127.0.0.1:%d" % self.port,
                "sftp_user_name": self.user,
                "sftp_password": self.password,
                "sftp_host_key": fingerprint or self.fingerprint,
                "remote_home_folder": "/home/%s/" % self.user}

    def ini(self):
        """An installation file holding only those settings."""
        return "[server]\n" + "".join("%s = %s\n" % kv for kv in self.settings().items())

    def publish(self, name, text):
        """Puts a table text (or the stamp file) into AT/ whole, by a rename."""
        at = os.path.join(self.home, "AT")
        tmp = os.path.join(at, "." + name + ".tmp")
        write(tmp, text)
        os.rename(tmp, os.path.join(at, name))

    def stop(self):
        self.proc.terminate()
        try:
            self.proc.wait(10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
        shutil.rmtree(self.root, ignore_errors=True)
