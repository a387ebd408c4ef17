#!/usr/bin/python3
"""Benchmark of the client ZQXCL.EXE beside curl and OpenSSH's sftp.

    /usr/bin/python3 bench/client/client_bench.py [--build build-rel] [--runs 20] [--mb 100]

(a) one whole run (start, connect, host-key check, login, get of a 1 KB
    file, exit) against the local central: ZQXCL with a password, curl
    (libssh2, --hostpubsha256, password from a netrc file), OpenSSH's sftp
    in batch mode (key login, which the central also accepts);
(b) throughput of a get and a put of a 100 MB file, ZQXCL beside OpenSSH's
    sftp, against a throwaway OpenSSH sshd when run as root, else against
    the local central (the output says which). Local files lie in /dev/shm
    when it exists, so the disk is not what is measured;
(c) the same server through the line proxy of the test support
    (zq_line_proxy: 10 and 50 ms round trip, 2 MB/s and no limit): a put
    and a get, ZQXCL beside OpenSSH's sftp and curl, printed as ratios
    (their time over ours: above 1 means ZQXCL is faster); and the network
    round trips of one whole run (connect, host-key check, login, get of
    1 KB, rm, exit) of each program, at 50 ms, against sshd and the local
    central. --only-line skips (a) and (b); --program runs another ZQXCL
    (an older build, for before-and-after figures).

Prints `name: value unit` lines; the targets are printed beside the ratios.
Needs a built and staged tree (cmake --build BUILD; the stage target).
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.normpath(os.path.join(HERE, "..", ".."))
PASSWORD = "benchS3nha"
USER = "clinica01"


def run(cmd, env=None, **kw):
    r = subprocess.run(cmd, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, **kw)
    if r.returncode != 0:
        raise RuntimeError("%s failed (%d): %s" % (cmd[0], r.returncode, r.stderr.decode(errors="replace")))
    return r


def timed(cmd, env=None, runs=1):
    times = []
    for _ in range(runs):
        t = time.perf_counter()
        run(cmd, env)
        times.append(time.perf_counter() - t)
    return times


class Central:
    def __init__(self, work, pubkey_file):
        self.root = os.path.join(work, "central")
        env = dict(os.environ, ZQCENTRAL_PASSWORD=PASSWORD)
        self.proc = subprocess.Popen(
            ["/usr/bin/python3", os.path.join(TOP, "central", "zqcentral.py"), "--root", self.root,
             "--user", USER, "--authorized-keys", pubkey_file],
            env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        line = self.proc.stdout.readline().decode()
        if not line.startswith("READY"):
            raise RuntimeError("the local central did not start")
        fields = dict(w.split("=", 1) for w in line.split()[1:])
        self.port = fields["port"]
        self.sha = fields["fingerprint"]
        self.home = os.path.join(self.root, "home", USER)
        self.remote_home = "/home/%s/" % USER
        pub = run(["ssh-keygen", "-y", "-f", os.path.join(self.root, "host_key")]).stdout.decode().split()
        self.known_host = "[127.0.0.1]:%s %s %s" % (self.port, pub[0], pub[1])

    def stop(self):
        self.proc.terminate()
        self.proc.wait()


class Sshd:
    def __init__(self, work, pubkey):
        self.dir = "/var/tmp/zq-client-bench-sshd-%d" % os.getpid()
        env = dict(os.environ, SSHD_PASSWORD=PASSWORD, SSHD_AUTHORIZED_KEY=pubkey)
        out = run([os.path.join(TOP, "tests", "client", "throwaway_sshd.sh"), "start", self.dir], env).stdout
        fields = dict(w.split("=", 1) for w in out.decode().split()[1:])
        self.port = fields["port"]
        self.user = fields["user"]
        self.files = fields["files"]
        self.sha = fields["ed25519"]
        pub = open(os.path.join(self.dir, "keys", "host_ed25519.pub")).read().split()
        self.known_host = "[127.0.0.1]:%s %s %s" % (self.port, pub[0], pub[1])

    def stop(self):
        run([os.path.join(TOP, "tests", "client", "throwaway_sshd.sh"), "stop", self.dir])


class Client:
    """ZQXCL runs in a drive of their own."""

    def __init__(self, program, drive):
        self.program = program
        self.drive = drive
        os.makedirs(os.path.join(drive, "ZQ", "PRG"), exist_ok=True)
        os.makedirs(os.path.join(drive, "ZQ", "RX"), exist_ok=True)
        self.env = dict(os.environ, ZQ_DRIVE_C=drive)

    def script(self, port, sha, user, lines):
        text = ["option batch on", "option confirm off",
                'open sftp://127.0.0.1:%s/ -hostkey="ssh-ed25519 255 %s" -username=%s -password="%s"'
                % (port, sha, user, PASSWORD)] + lines + ["exit"]
        path = os.path.join(self.drive, "ZQ", "PRG", "SFTP.TXT")
        fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
        with os.fdopen(fd, "w") as f:
            f.write("".join(line + "\r\n" for line in text))

    def command(self):
        return [self.program]


def sftp_command(port, user, key, known_hosts, batch):
    return ["sftp", "-q", "-F", "/dev/null", "-b", batch, "-i", key, "-P", str(port),
            "-o", "IdentitiesOnly=yes", "-o", "BatchMode=yes", "-o", "StrictHostKeyChecking=yes",
            "-o", "UserKnownHostsFile=" + known_hosts, "%s@127.0.0.1" % user]


def write(path, text, mode=0o600):
    fd = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, mode)
    with os.fdopen(fd, "w") as f:
        f.write(text)


def line(name, value, unit, note=""):
    print("%s: %s %s%s" % (name, value, unit, ("  " + note) if note else ""), flush=True)


class Proxy:
    """zq_line_proxy in front of a server port."""

    def __init__(self, program, port, rtt_ms, rate):
        cmd = [program, str(port), str(rtt_ms)] + ([str(rate)] if rate else [])
        self.rtt = rtt_ms
        self.proc = subprocess.Popen(cmd, stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        first = self.proc.stdout.readline().decode()
        if not first.startswith("READY"):
            raise RuntimeError("the line proxy did not start")
        self.port = first.split("port=")[1].split()[0]

    def round_trips(self):
        time.sleep(2 * self.rtt / 1000 + 0.2)  # the last bytes leave the proxy's queues
        self.proc.stdin.write(b"count\n")
        self.proc.stdin.flush()
        return int(self.proc.stdout.readline().decode().split()[0].split("=")[1])

    def stop(self):
        self.proc.stdin.close()
        self.proc.wait()


def line_figures(args, work, local, key, client, central, proxy_program, sshd=None):
    """(c): transfers and round trips through the line proxy."""
    if not os.path.exists(proxy_program):
        sys.exit("no %s (build the benchmarks of a test build)" % proxy_program)
    own = None
    if sshd is None and os.geteuid() == 0 and os.path.exists("/usr/sbin/sshd"):
        with open(key + ".pub") as f:
            own = sshd = Sshd(work, f.read().strip())
    try:
        line_runs(args, work, local, key, client, central, proxy_program, sshd)
    finally:
        if own:
            own.stop()


def line_runs(args, work, local, key, client, central, proxy_program, sshd):
    if sshd:
        server = {"name": "openssh sshd", "port": sshd.port, "sha": sshd.sha, "user": sshd.user,
                  "folder": sshd.files, "remote": sshd.files, "pub": sshd.known_host.split(" ", 1)[1],
                  "owner": sshd.user}
    else:
        server = {"name": "local central", "port": central.port, "sha": central.sha, "user": USER,
                  "folder": os.path.join(central.home, "TX"), "remote": central.remote_home + "TX",
                  "pub": central.known_host.split(" ", 1)[1], "owner": None}
    known = os.path.join(work, "known_hosts_alias")
    netrc = os.path.join(work, "netrc")
    write(netrc, "machine 127.0.0.1 login %s password %s\n" % (server["user"], PASSWORD))
    batch = os.path.join(work, "batch_line")
    line("line_server", server["name"], "")

    def sftp_line(port, srv, keyfile):
        write(known, "zqbench %s\n" % srv["pub"])
        return ["sftp", "-q", "-F", "/dev/null", "-b", batch, "-i", keyfile, "-P", str(port),
                "-o", "IdentitiesOnly=yes", "-o", "BatchMode=yes", "-o", "StrictHostKeyChecking=yes",
                "-o", "HostKeyAlias=zqbench", "-o", "UserKnownHostsFile=" + known,
                "%s@127.0.0.1" % srv["user"]]

    def curl_line(port, srv, remote_path, out=None, upload=None, rm=None):
        cmd = ["curl", "-sS", "--netrc-file", netrc, "--hostpubsha256", srv["sha"] + "="]
        cmd += ["-T", upload] if upload else ["-o", out]
        if rm:
            cmd += ["-Q", "-rm " + rm]
        return cmd + ["sftp://127.0.0.1:%s%s" % (port, remote_path)]

    def make(path, mib, owner):
        with open(path, "wb") as f:
            for _ in range(mib):
                f.write(os.urandom(1 << 20))
        if owner:
            shutil.chown(path, owner)

    mine = os.path.join(local, "C", "ZQ", "RX", "LINE.BIN")
    for rate in (() if args.only_round_trips else (0, 2000000)):
        mib = args.slow_mb if rate else args.line_mb
        local_copy = os.path.join(server["folder"], "LINE%d.BIN" % mib)
        remote = server["remote"] + "/LINE%d.BIN" % mib
        up = server["remote"] + "/LINEUP.BIN"
        make(local_copy, mib, server["owner"])
        make(mine, mib, None)
        for rtt in (10, 50):
            proxy = Proxy(proxy_program, server["port"], rtt, rate)
            try:
                tag = "%dms_%s" % (rtt, "2MBps" if rate else "unlimited")
                times = {}
                client.script(proxy.port, server["sha"], server["user"],
                              ["put C:\\ZQ\\RX\\LINE.BIN %s" % up])
                times["put_zqxcl"] = statistics.median(timed(client.command(), client.env, args.line_runs))
                client.script(proxy.port, server["sha"], server["user"],
                              ["get %s C:\\ZQ\\RX\\LINE.GOT" % remote])
                times["get_zqxcl"] = statistics.median(timed(client.command(), client.env, args.line_runs))
                write(batch, "put %s %s\n" % (mine, up))
                times["put_sftp"] = statistics.median(timed(sftp_line(proxy.port, server, key), None, args.line_runs))
                write(batch, "get %s %s\n" % (remote, os.path.join(local, "sftp.line")))
                times["get_sftp"] = statistics.median(timed(sftp_line(proxy.port, server, key), None, args.line_runs))
                times["put_curl"] = statistics.median(timed(curl_line(proxy.port, server, up, upload=mine), None, args.line_runs))
                times["get_curl"] = statistics.median(timed(curl_line(proxy.port, server, remote, out=os.path.join(local, "curl.line")), None, args.line_runs))
                if os.path.getsize(os.path.join(local, "C", "ZQ", "RX", "LINE.GOT")) != mib << 20:
                    sys.exit("a get through the proxy came out the wrong size")
                mb = (mib << 20) / 1e6
                for way in ("put", "get"):
                    ours = times[way + "_zqxcl"]
                    line("%s_%dmib_%s_zqxcl" % (way, mib, tag), "%.3f s (%.1f MB/s)" % (ours, mb / ours), "")
                    line("%s_%dmib_%s_openssh_sftp" % (way, mib, tag), "%.3f s" % times[way + "_sftp"], "")
                    line("%s_%dmib_%s_curl" % (way, mib, tag), "%.3f s" % times[way + "_curl"], "")
                    line("%s_%s_ratio_to_openssh_sftp" % (way, tag), "%.2f" % (times[way + "_sftp"] / ours), "x",
                         "(target >= 1.0)")
                    line("%s_%s_ratio_to_curl" % (way, tag), "%.2f" % (times[way + "_curl"] / ours), "x")
            finally:
                proxy.stop()
        os.unlink(local_copy)

    # Round trips of one whole run at 50 ms.
    servers = [server]
    if sshd:
        servers.append({"name": "local central", "port": central.port, "sha": central.sha, "user": USER,
                        "folder": os.path.join(central.home, "TX"), "remote": central.remote_home + "TX",
                        "pub": central.known_host.split(" ", 1)[1], "owner": None})
    for srv in servers:
        proxy = Proxy(proxy_program, srv["port"], 50, 0)
        try:
            small_here = os.path.join(srv["folder"], "RT.TXT")
            small = srv["remote"] + "/RT.TXT"
            counts, times = {}, {}
            for tool in ("zqxcl", "openssh_sftp", "curl"):
                make(small_here, 0, srv["owner"])
                with open(small_here, "ab") as f:
                    f.write(os.urandom(1000))
                if tool == "zqxcl":
                    client.script(proxy.port, srv["sha"], srv["user"],
                                  ["get %s C:\\ZQ\\RX\\RT.TXT" % small, "rm %s" % small])
                    cmd, env = client.command(), client.env
                elif tool == "openssh_sftp":
                    write(batch, "get %s %s\nrm %s\n" % (small, os.path.join(local, "rt.sftp"), small))
                    cmd, env = sftp_line(proxy.port, srv, key), None
                else:
                    write(netrc, "machine 127.0.0.1 login %s password %s\n" % (srv["user"], PASSWORD))
                    cmd, env = curl_line(proxy.port, srv, small, out=os.path.join(local, "rt.curl"), rm=small), None
                times[tool] = timed(cmd, env)[0]
                counts[tool] = proxy.round_trips()
            where = "sshd" if srv["name"] == "openssh sshd" else "central"
            for tool in ("zqxcl", "openssh_sftp", "curl"):
                line("whole_run_round_trips_%s_%s" % (where, tool), counts[tool], "",
                     "(%.0f ms at 50 ms)" % (times[tool] * 1000) +
                     ("  (target <= openssh_sftp's and <= 8)" if tool == "zqxcl" else ""))
        finally:
            proxy.stop()
    write(netrc, "machine 127.0.0.1 login %s password %s\n" % (USER, PASSWORD))


def main():
    parser = argparse.ArgumentParser(description="client benchmark")
    parser.add_argument("--build", default=os.path.join(TOP, "build-rel"))
    parser.add_argument("--runs", type=int, default=20)
    parser.add_argument("--mb", type=int, default=100)
    parser.add_argument("--line-mb", type=int, default=20, help="size at no rate limit (MiB)")
    parser.add_argument("--slow-mb", type=int, default=4, help="size at 2 MB/s (MiB)")
    parser.add_argument("--line-runs", type=int, default=3)
    parser.add_argument("--only-line", action="store_true")
    parser.add_argument("--only-round-trips", action="store_true", help="with --only-line: no transfers")
    parser.add_argument("--program", help="the ZQXCL to measure (default: the build's staged one)")
    args = parser.parse_args()
    program = args.program or os.path.join(args.build, "stage", "ZQ", "PRG", "ZQXCL.EXE")
    proxy_program = os.path.join(args.build, "bench", "client", "zq_line_proxy")
    if not os.path.exists(program):
        sys.exit("no staged client at %s (build and stage first)" % program)
    for tool in ("curl", "sftp", "ssh-keygen"):
        if not shutil.which(tool):
            sys.exit("%s is missing (scripts/install-deps)" % tool)

    work = tempfile.mkdtemp(prefix="zq-client-bench-")
    fast = "/dev/shm" if os.path.isdir("/dev/shm") else work
    local = tempfile.mkdtemp(prefix="zq-client-bench-", dir=fast)
    key = os.path.join(work, "id")
    run(["ssh-keygen", "-q", "-N", "", "-t", "ed25519", "-f", key, "-C", ""])
    central = Central(work, key + ".pub")
    sshd = None
    try:
        client = Client(program, os.path.join(local, "C"))
        known = os.path.join(work, "known_hosts")
        if args.only_line:
            line_figures(args, work, local, key, client, central, proxy_program)
            return
        # (a) one whole run
        with open(os.path.join(central.home, "TX", "BENCH.TXT"), "wb") as f:
            f.write(os.urandom(1000))
        write(known, central.known_host + "\n")
        client.script(central.port, central.sha, USER,
                      ["get %sTX/BENCH.TXT C:\\ZQ\\RX\\BENCH.TXT" % central.remote_home])
        netrc = os.path.join(work, "netrc")
        write(netrc, "machine 127.0.0.1 login %s password %s\n" % (USER, PASSWORD))
        curl = ["curl", "-sS", "--netrc-file", netrc, "--hostpubsha256", central.sha + "=",
                "-o", os.path.join(local, "curl.out"),
                "sftp://127.0.0.1:%s%sTX/BENCH.TXT" % (central.port, central.remote_home)]
        batch = os.path.join(work, "batch_small")
        write(batch, "get %sTX/BENCH.TXT %s\n" % (central.remote_home, os.path.join(local, "sftp.out")))
        sftp = sftp_command(central.port, USER, key, known, batch)
        timed(client.command(), client.env, 2)  # warm up every program once
        timed(curl, None, 2)
        timed(sftp, None, 2)
        ours = statistics.median(timed(client.command(), client.env, args.runs)) * 1000
        theirs_curl = statistics.median(timed(curl, None, args.runs)) * 1000
        theirs_sftp = statistics.median(timed(sftp, None, args.runs)) * 1000
        line("whole_run_server", "local central", "(asyncssh)")
        line("whole_run_zqxcl", "%.1f" % ours, "ms")
        line("whole_run_curl", "%.1f" % theirs_curl, "ms")
        line("whole_run_openssh_sftp", "%.1f" % theirs_sftp, "ms")
        line("whole_run_ratio_to_curl", "%.2f" % (ours / theirs_curl), "x", "(target <= 1.0)")
        line("whole_run_ratio_to_openssh_sftp", "%.2f" % (ours / theirs_sftp), "x", "(target <= 0.6)")

        # (b) throughput
        if os.geteuid() == 0 and os.path.exists("/usr/sbin/sshd"):
            with open(key + ".pub") as f:
                sshd = Sshd(work, f.read().strip())
            port, sha, user, folder = sshd.port, sshd.sha, sshd.user, sshd.files
            write(known, sshd.known_host + "\n")
            server = "openssh sshd"
        else:
            port, sha, user, folder = central.port, central.sha, USER, os.path.join(central.home, "TX")
            server = "local central (not root: no sshd)"
        size = args.mb << 20
        big = os.path.join(folder, "BIG.BIN")
        with open(big, "wb") as f:
            for _ in range(args.mb):
                f.write(os.urandom(1 << 20))
        if sshd:
            shutil.chown(big, user)
        mine = os.path.join(local, "C", "ZQ", "RX", "BIG.BIN")
        remote_up = os.path.join(folder, "UP.BIN")
        client.script(port, sha, user, ["get %s C:\\ZQ\\RX\\BIG.BIN" % big])
        get_ours = min(timed(client.command(), client.env, 3))
        client.script(port, sha, user, ["put C:\\ZQ\\RX\\BIG.BIN %s" % remote_up])
        put_ours = min(timed(client.command(), client.env, 3))
        if os.path.getsize(mine) != size or os.path.getsize(remote_up) != size:
            sys.exit("a transfer came out the wrong size")
        write(batch, "get %s %s\n" % (big, os.path.join(local, "sftp.big")))
        get_sftp = min(timed(sftp_command(port, user, key, known, batch), None, 3))
        write(batch, "put %s %s\n" % (mine, remote_up))
        put_sftp = min(timed(sftp_command(port, user, key, known, batch), None, 3))
        mb = size / 1e6
        line("throughput_server", server, "")
        line("get_%dmb_zqxcl" % args.mb, "%.0f" % (mb / get_ours), "MB/s")
        line("get_%dmb_openssh_sftp" % args.mb, "%.0f" % (mb / get_sftp), "MB/s")
        line("get_ratio", "%.2f" % (get_sftp / get_ours), "x", "(target >= 0.9)")
        line("put_%dmb_zqxcl" % args.mb, "%.0f" % (mb / put_ours), "MB/s")
        line("put_%dmb_openssh_sftp" % args.mb, "%.0f" % (mb / put_sftp), "MB/s")
        line("put_ratio", "%.2f" % (put_sftp / put_ours), "x", "(target >= 0.75)")
        line_figures(args, work, local, key, client, central, proxy_program, sshd)
    finally:
        central.stop()
        if sshd:
            sshd.stop()
        shutil.rmtree(local, ignore_errors=True)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
