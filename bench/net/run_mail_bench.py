#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Mervo's POP3 and SMTP clients against other clients, every one a whole process against the test peers.

Usage (as root, from the source tree): bench/net/run_mail_bench.py [--pairs N] [--quick] [--build DIR]

The private Dovecot and Postfix of the tests (tests/servers/mail-peers-up.sh) serve realistic mail (text, HTML,
encoded words, base64 attachments; bench/benchkit.py). Each task runs every program as a process of its own,
timed from start to exit (connect, TLS, login and QUIT included) with its peak memory read by wait4 from a small
launcher, in N rounds (default 5) whose order turns each round; min and median are printed. Results are compared
where the work is the same (the subjects of the headers, the bytes of the fetched message).
  headers   5,000 messages: Mervo's walk (sliding pipeline window, LIST and TOP) against our pipelined script
            (every command at once), mervo-cli list (which asks for the UIDLs too, as the window does) and Python's
            poplib (one command at a time), on loopback and at 4 ms round trip (a delay proxy); Dovecot's own
            processor time for each session is printed beside it, the floor no client can pass
  RETR      a 40 MB message with a 30 MB base64 attachment and HTML: mervo-cli fetch (fetched, parsed, written to
            a file) against mpop (written to a maildir) and a plain socket read without TLS (the floor)
  send      a 30 MB attachment: Mervo (composed and sent) against msmtp sending Mervo's composed message
Needs the packages of scripts/packages/net.txt, mpop and msmtp (scripts/packages/mail.txt).
"""
import argparse
import asyncio
import os
import random
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import benchkit  # noqa: E402

ROOT = benchkit.ROOT
HERE = os.path.dirname(os.path.abspath(__file__))
DELAY = 0.002  # each way: 4 ms round trip
SMALL = benchkit.message(random.Random(1), 1)
POPLIB = r"""
import poplib, ssl, sys
host, port, user, password, cafile = sys.argv[1:6]
p = poplib.POP3(host, int(port), timeout=120)
p.stls(ssl.create_default_context(cafile=cafile))
p.user(user)
p.pass_(password)
n = p.stat()[0]
for i in range(1, n + 1):
    p.list(i)
    p.top(i, 0)
p.quit()
print("count=%d" % n)
"""


MERVO_HEADERS = "Mervo (LIST and TOP)"
SCRIPT = "pipelined script (all at once)"
MERVO_FETCH = "mervo-cli fetch (RETR, parse)"


class MervoCli:
    """mervo-cli as a user runs it: its own settings folder, accounts added with the password on standard
    input, the test CA named in the settings."""

    def __init__(self, path, work, ca, smtp_port):
        self.path = path
        self.smtp_port = smtp_port
        home = os.path.join(work, "mervo-home")
        os.makedirs(home, exist_ok=True)
        with open(os.path.join(home, "Mervo.ini"), "w") as f:
            f.write("[IPPop]\nCAFile=%s\n" % ca)
        self.env = dict(os.environ, MERVO_HOME=home)

    def add(self, name, pop_port, user, password):
        subprocess.run([self.path, "account", "add", name, "--pop", "127.0.0.1:" + pop_port, "--user", user,
                        "--smtp", "127.0.0.1:" + self.smtp_port, "--email", user + "@example.org", "--name", user],
                       input=(password + "\n").encode(), env=self.env, check=True, stdout=subprocess.DEVNULL)

    def measure(self, run, arguments, out_path=None):
        if out_path is None:
            return run.measure([self.path] + arguments, env=self.env)
        with open(out_path, "wb") as out:
            return run.measure([self.path] + arguments, env=self.env, stdout=out)


def deliver(peers_dir, user, messages):
    box = os.path.join(peers_dir, "mail", user, "Maildir")
    for name in os.listdir(box):
        if name.startswith("dovecot"):
            os.unlink(os.path.join(box, name))
    for sub in ("new", "cur"):
        for name in os.listdir(os.path.join(box, sub)):
            os.unlink(os.path.join(box, sub, name))
    for i, data in enumerate(messages, 1):
        path = os.path.join(box, "new", "%d.M%dP1.bench" % (1700000000 + i, i))
        with open(path, "wb") as f:
            f.write(data)
        os.chown(path, 65534, 65534)


class DelayProxy(threading.Thread):
    """Forwards a TCP port with DELAY seconds added each way, bytes kept in order."""

    def __init__(self, target_port):
        super().__init__(daemon=True)
        self.target_port = target_port
        s = socket.socket()
        s.bind(("127.0.0.1", 0))
        self.port = s.getsockname()[1]
        s.close()
        self.ready = threading.Event()

    def run(self):
        asyncio.run(self.serve())

    async def serve(self):
        async def pump(reader, writer):
            queue = asyncio.Queue()

            async def deliver_later():
                while True:
                    due, data = await queue.get()
                    if data is None:
                        break
                    await asyncio.sleep(max(0.0, due - time.monotonic()))
                    writer.write(data)
                    await writer.drain()
                writer.close()

            task = asyncio.create_task(deliver_later())
            while True:
                data = await reader.read(65536)
                await queue.put((time.monotonic() + DELAY, data or None))
                if not data:
                    break
            await task

        async def handle(client_reader, client_writer):
            server_reader, server_writer = await asyncio.open_connection("127.0.0.1", self.target_port)
            await asyncio.gather(pump(client_reader, server_writer), pump(server_reader, client_writer),
                                 return_exceptions=True)

        server = await asyncio.start_server(handle, "127.0.0.1", self.port)
        self.ready.set()
        async with server:
            await server.serve_forever()


def same_output(expected_key):
    """A check that every program printing `expected_key=` prints the same value as the others."""
    seen = {}

    def check(name, result):
        for word in result["out"].split():
            if word.startswith(expected_key + "="):
                value = word.split("=", 1)[1]
                seen.setdefault(value, set()).add(name)
                if len(seen) > 1:
                    raise RuntimeError("%s differs between %s" % (expected_key, seen))
    return check


def listed(name, out):
    """How many messages a program reported: mervo-cli list prints a line each, the others print count=N."""
    if name.startswith("mervo-cli"):
        return out.count("\n")
    return int(out.split("count=")[1].split()[0]) if "count=" in out else -1


def header_tasks(run, driver, cli, env, pairs, count, poplib_pairs):
    pop_port, ca, password = env["MERVO_POP3_PORT"], env["MERVO_CA_FILE"], env["MERVO_PEERS_PASSWORD"]
    server = benchkit.ServerCpu(env["MERVO_DOVECOT_PID"], "pop3")
    proxy = DelayProxy(int(pop_port))
    proxy.start()
    proxy.ready.wait()
    figures = {}
    for label, port in (("loopback", pop_port), ("4 ms round trip", str(proxy.port))):
        args = ["127.0.0.1", port, "alice", password, ca]
        account = "alice-" + port
        cli.add(account, port, "alice", password)
        programs = [(MERVO_HEADERS, lambda a=args: run.measure([driver, "headers"] + a)),
                    (SCRIPT, lambda a=args: run.measure([sys.executable, os.path.join(HERE, "pop3_pipelined.py"),
                                                        "headers"] + a)),
                    ("mervo-cli list (and UIDL)", lambda a=account: cli.measure(run, ["list", a]))]
        # Untimed: Dovecot builds its index of the mailbox on the first login.
        programs[1][1]()
        results = benchkit.rounds([(name, server.around(go)) for name, go in programs], pairs, same_output("subjects"))
        for name, rs in results.items():
            if listed(name, rs[0]["out"]) != count:
                raise RuntimeError("%s listed %s" % (name, rs[0]["out"][:200]))
        poplib = benchkit.rounds([("poplib (one at a time)",
                                   server.around(lambda a=args: run.measure([sys.executable, "-c", POPLIB] + a)))],
                                 poplib_pairs)
        results.update(poplib)
        figures[label] = benchkit.print_task("Headers of %d messages, %s" % (count, label), results, SCRIPT)
        floor = statistics.median(r["server_cpu"] for r in results[SCRIPT])
        print("  Dovecot's own processor time for the session: %.3f s (median of the script's sessions); a client"
              " at 0.6x the script would have to finish in %.3f s" % (floor, 0.6 * figures[label][SCRIPT]))
    return figures


def retr_task(run, cli, env, pairs, work, big):
    pop_port, ca, password = env["MERVO_POP3_PORT"], env["MERVO_CA_FILE"], env["MERVO_PEERS_PASSWORD"]
    cli.add("bob", pop_port, "bob", password)
    cli.add("carol", pop_port, "carol", password)
    mpop_dir = os.path.join(work, "mpop")
    maildir = os.path.join(mpop_dir, "Maildir")
    for sub in ("new", "cur", "tmp"):
        os.makedirs(os.path.join(maildir, sub), exist_ok=True)
    rc = os.path.join(mpop_dir, "mpoprc")
    with open(rc, "w") as f:
        f.write("account bench\nhost 127.0.0.1\nport %s\nuser bob\npassword %s\ntls on\ntls_starttls on\n"
                "tls_trust_file %s\nkeep on\nonly_new off\nreceived_header off\ndelivery maildir %s\n"
                "uidls_file %s\n" % (pop_port, password, ca, maildir, os.path.join(mpop_dir, "uidls")))
    os.chmod(rc, 0o600)
    ours = os.path.join(work, "mervo.eml")

    def mpop():
        for name in os.listdir(os.path.join(maildir, "new")):
            os.unlink(os.path.join(maildir, "new", name))
        return run.measure(["mpop", "-C", rc, "bench"])

    # The same sessions for a message of a few kilobytes: what each process takes at rest.
    small = os.path.join(work, "small.eml")
    rest_rc = os.path.join(mpop_dir, "mpoprc-rest")
    with open(rc) as f, open(rest_rc, "w") as g:
        g.write(f.read().replace("user bob", "user carol").replace("uidls_file ", "uidls_file %s-" % rest_rc))
    os.chmod(rest_rc, 0o600)
    rest = {MERVO_FETCH: min(cli.measure(run, ["fetch", "carol", "1"], small)["peak_kb"] for _ in range(3)),
            "mpop (to a maildir)": min(run.measure(["mpop", "-C", rest_rc, "bench"])["peak_kb"] for _ in range(3))}
    programs = [(MERVO_FETCH, lambda: cli.measure(run, ["fetch", "bob", "1"], ours)),
                ("mpop (to a maildir)", mpop),
                ("plain socket read, no TLS (floor)",
                 lambda: run.measure([sys.executable, os.path.join(HERE, "pop3_pipelined.py"), "plain-retr", "1",
                                      "127.0.0.1", pop_port, "bob", password]))]
    programs[1][1]()
    server = benchkit.ServerCpu(env["MERVO_DOVECOT_PID"], "pop3")
    results = benchkit.rounds([(name, server.around(go)) for name, go in programs], pairs)
    delivered = [os.path.join(maildir, "new", n) for n in os.listdir(os.path.join(maildir, "new"))]
    with open(ours, "rb") as a, open(delivered[0], "rb") as b:
        mine, theirs = a.read(), b.read()
    # A maildir file holds its lines with LF ends (mpop writes them so); the server sent CR LF.
    if mine != big or theirs.replace(b"\r\n", b"\n") != big.replace(b"\r\n", b"\n"):
        raise RuntimeError("the fetched message differs: Mervo %s, mpop %s" % (mine == big, theirs == big))
    print("\nRETR outputs: Mervo's file is the delivered message byte for byte, mpop's maildir file the same lines"
          " with LF ends")
    medians = benchkit.print_task("RETR of a %.1f MB message (base64 attachment, text and HTML)" % (len(big) / 1e6),
                                  results, "mpop (to a maildir)", size_bytes=len(big))
    for name, kb in rest.items():
        peak = max(r["peak_kb"] for r in results[name])
        print("  %s: %.1f MiB for a %d-byte message; the large one adds %.1f MiB, %.2fx the message" % (
            name, kb / 1024, len(SMALL), (peak - kb) / 1024, (peak - kb) * 1024 / len(big)))
    return medians


def send_task(run, driver, env, pairs, work):
    smtp_port, ca, password = env["MERVO_SMTP_PORT"], env["MERVO_CA_FILE"], env["MERVO_PEERS_PASSWORD"]
    attachment = os.path.join(work, "attachment.bin")
    with open(attachment, "wb") as f:
        f.write(random.Random(7).randbytes(30 * 1000 * 1000))
    composed = os.path.join(work, "composed.eml")
    args = ["127.0.0.1", smtp_port, "dave", password, ca]
    run.measure([driver, "send", attachment, "dave@example.org", composed] + args)

    def msmtp():
        with open(composed, "rb") as message:
            return run.measure(["msmtp", "--host=127.0.0.1", "--port=" + smtp_port, "--tls=on", "--tls-starttls=on",
                                "--tls-trust-file=" + ca, "--auth=on", "--user=dave", "--passwordeval=echo " + password,
                                "--from=bench@example.net", "dave@example.org"], stdin=message)

    programs = [("Mervo (compose and send)",
                 lambda: run.measure([driver, "send", attachment, "dave@example.org"] + args)),
                ("msmtp (sends Mervo's composed file)", msmtp)]
    results = benchkit.rounds(programs, pairs)
    return benchkit.print_task("Send of a 30 MB attachment (%.1f MB composed)" % (os.path.getsize(composed) / 1e6),
                               results, "msmtp (sends Mervo's composed file)", size_bytes=30 * 1000 * 1000)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--pairs", type=int, default=5)
    parser.add_argument("--quick", action="store_true", help="500 headers and a 4 MB message, for a trial run")
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "bench"))
    parser.add_argument("--only", choices=("headers", "retr", "send"))
    args = parser.parse_args()
    if os.geteuid() != 0:
        sys.exit("run as root: the test peers need it")
    for tool in ("mpop", "msmtp"):
        if shutil.which(tool) is None:
            sys.exit("%s is not installed: apt-get install mpop msmtp" % tool)
    benchkit.build(args.build, ["bench_mail_clients", "mervo-bench-run", "mervo-cli"])
    driver = os.path.join(args.build, "bench", "net", "bench_mail_clients")
    run = benchkit.Runner(os.path.join(args.build, "bench", "mervo-bench-run"))
    work = tempfile.mkdtemp(prefix="mervo-bench.")
    envfile = os.path.join(work, "peers.env")
    subprocess.run(["bash", os.path.join(ROOT, "tests", "servers", "mail-peers-up.sh"), envfile], check=True,
                   stdout=subprocess.DEVNULL)
    try:
        env = dict(line.split("=", 1) for line in open(envfile).read().split() if "=" in line)
        cli = MervoCli(os.path.join(args.build, "cli", "mervo-cli"), work, env["MERVO_CA_FILE"],
                       env["MERVO_SMTP_PORT"])
        count = 500 if args.quick else 5000
        rnd = random.Random(2026)
        deliver(env["MERVO_PEERS_DIR"], "alice", [benchkit.message(rnd, i) for i in range(1, count + 1)])
        big = benchkit.big_message(rnd, 3 * 1000 * 1000 if args.quick else 30 * 1000 * 1000)
        deliver(env["MERVO_PEERS_DIR"], "bob", [big])
        deliver(env["MERVO_PEERS_DIR"], "carol", [SMALL])
        print("Machine: %d processors, load average %.1f %.1f %.1f at the start" % ((os.cpu_count(),) +
                                                                                 os.getloadavg()))
        if args.only in (None, "headers"):
            figures = header_tasks(run, driver, cli, env, args.pairs, count, max(1, args.pairs if not args.quick else 1))
            for label, medians in figures.items():
                print("  %s: Mervo / pipelined script %.2f, Mervo / poplib %.3f" % (
                    label, medians[MERVO_HEADERS] / medians[SCRIPT], medians[MERVO_HEADERS] / medians["poplib (one at a time)"]))
        if args.only in (None, "retr"):
            retr_task(run, cli, env, args.pairs, work, big)
        if args.only in (None, "send"):
            send_task(run, driver, env, args.pairs, work)
    finally:
        subprocess.run(["bash", os.path.join(ROOT, "tests", "servers", "mail-peers-down.sh"), envfile])
        shutil.rmtree(work, ignore_errors=True)
        shutil.rmtree(run.work, ignore_errors=True)


if __name__ == "__main__":
    main()
