#!/usr/bin/python3
# Benchmarks Mervo's POP3 and SMTP clients against the same private Dovecot and Postfix the tests use:
# header fetches (loopback, and 4 ms round trip through a delay proxy) against poplib one command at a time,
# a 40 MB RETR against a raw pipelined read and mpop, a 30 MB attachment sent against msmtp.
# Usage (as root, from the source tree): bench/net/run_mail_bench.py [--quick]
# Needs the packages of scripts/packages/net.txt and, for the comparison, mpop and msmtp (Debian packages).
import asyncio, os, resource, shutil, socket, ssl, subprocess, sys, tempfile, threading, time, poplib

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
BUILD = os.environ.get("MERVO_BENCH_BUILD") or os.path.join(ROOT, "build", "bench-net")
DRIVER = os.path.join(BUILD, "bench_mail_clients")
QUICK = "--quick" in sys.argv
SIZES = [200, 2000] if QUICK else [2000, 20000]
DELAY = 0.002  # each way: 4 ms round trip


def run(cmd, **kw):
    return subprocess.run(cmd, check=True, **kw)


def timed_child(cmd, stdin=None):
    """Runs cmd; returns (seconds, its peak resident memory in kB, stdout)."""
    t0 = time.perf_counter()
    p = subprocess.Popen(cmd, stdin=stdin, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    out = p.stdout.read()
    err = p.stderr.read()
    _, status, usage = os.wait4(p.pid, 0)
    seconds = time.perf_counter() - t0
    if os.waitstatus_to_exitcode(status) != 0:
        raise RuntimeError("%s failed: %s" % (cmd[0], err.decode(errors="replace")))
    return seconds, usage.ru_maxrss, out.decode()


def deliver(peers_dir, user, messages):
    box = os.path.join(peers_dir, "mail", user, "Maildir")
    for sub in ("new", "cur"):
        for name in os.listdir(os.path.join(box, sub)):
            os.unlink(os.path.join(box, sub, name))
    for i, data in enumerate(messages, 1):
        path = os.path.join(box, "new", "%d.M%dP1.bench" % (1700000000 + i, i))
        with open(path, "wb") as f:
            f.write(data)
        os.chown(path, 65534, 65534)


def message(i, body=b"A short body line.\r\n"):
    return (b"From: Sender %d <sender%d@example.net>\r\nTo: user@example.org\r\nSubject: Benchmark message %d\r\n"
            b"Date: Fri, 12 Dec 2025 12:00:00 +0100\r\nMessage-ID: <%d@bench.example>\r\n\r\n" % (i, i, i, i)) + body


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


def poplib_headers(port, user, password, cafile, count):
    t0 = time.perf_counter()
    p = poplib.POP3("127.0.0.1", port, timeout=120)
    p.stls(ssl.create_default_context(cafile=cafile))
    p.user(user)
    p.pass_(password)
    n = p.stat()[0]
    for i in range(1, n + 1):
        p.list(i)
        p.top(i, 0)
    p.quit()
    assert n == count, (n, count)
    return time.perf_counter() - t0


def raw_pipelined_retr(port, user, password, cafile):
    """The floor for one RETR: STLS, then every command at once and the answer read in big blocks."""
    t0 = time.perf_counter()
    s = socket.create_connection(("127.0.0.1", port))
    f = s.makefile("rb")
    f.readline()
    s.sendall(b"STLS\r\n")
    f.readline()
    t = ssl.create_default_context(cafile=cafile).wrap_socket(s, server_hostname="127.0.0.1")
    t.sendall(b"USER %s\r\nPASS %s\r\nRETR 1\r\nQUIT\r\n" % (user.encode(), password.encode()))
    data = bytearray()
    while not data.endswith(b"\r\n.\r\n+OK Logging out.\r\n") and not data.endswith(b"+OK Logging out.\r\n"):
        chunk = t.recv(1 << 20)
        if not chunk:
            break
        data += chunk
    t.close()
    return time.perf_counter() - t0, len(data)


def main():
    if os.geteuid() != 0:
        sys.exit("run as root: the test peers need it")
    for tool in ("mpop", "msmtp"):
        if shutil.which(tool) is None:
            sys.exit("%s is not installed: apt-get install mpop msmtp" % tool)
    run(["cmake", "-S", os.path.join(ROOT, "bench", "net"), "-B", BUILD, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release"],
        stdout=subprocess.DEVNULL)
    run(["cmake", "--build", BUILD], stdout=subprocess.DEVNULL)
    work = tempfile.mkdtemp(prefix="mervo-bench.")
    envfile = os.path.join(work, "peers.env")
    run(["bash", os.path.join(ROOT, "tests", "servers", "mail-peers-up.sh"), envfile], stdout=subprocess.DEVNULL)
    try:
        env = dict(line.split("=", 1) for line in open(envfile).read().split() if "=" in line)
        peers, pop_port, smtp_port = env["MERVO_PEERS_DIR"], int(env["MERVO_POP3_PORT"]), int(env["MERVO_SMTP_PORT"])
        ca, password = env["MERVO_CA_FILE"], env["MERVO_PEERS_PASSWORD"]
        proxy = DelayProxy(pop_port)
        proxy.start()
        proxy.ready.wait()
        results = []

        users = ["alice", "bob"]
        for user, count in zip(users, SIZES):
            deliver(peers, user, [message(i) for i in range(1, count + 1)])
        for user, count in zip(users, SIZES):
            for label, port in (("loopback", pop_port), ("4 ms RTT", proxy.port)):
                ours, _, out = timed_child([DRIVER, "headers", "127.0.0.1", str(port), user, password, ca])
                assert ("count=%d" % count) in out, out
                theirs = poplib_headers(port, user, password, ca, count)
                results.append(("headers %d, %s" % (count, label), ours, theirs, "poplib", ours / theirs))

        size = 40 * 1024 * 1024
        line = b"x" * 76 + b"\r\n"
        body = line * (size // len(line))
        deliver(peers, "carol", [message(1, body)])
        seconds, peak, out = timed_child([DRIVER, "retr", "1", "127.0.0.1", str(pop_port), "carol", password, ca])
        fields = dict(kv.split("=") for kv in out.split())
        raw_seconds, raw_bytes = raw_pipelined_retr(pop_port, "carol", password, ca)
        results.append(("RETR 40 MB", seconds, raw_seconds, "raw pipelined read", seconds / raw_seconds))
        mpop_dir = os.path.join(work, "mpop")
        os.makedirs(os.path.join(mpop_dir, "Maildir", "new"))
        os.makedirs(os.path.join(mpop_dir, "Maildir", "cur"))
        os.makedirs(os.path.join(mpop_dir, "Maildir", "tmp"))
        with open(os.path.join(mpop_dir, "mpoprc"), "w") as rc:
            rc.write("account bench\nhost 127.0.0.1\nport %d\nuser carol\npassword %s\ntls on\ntls_starttls on\n"
                     "tls_trust_file %s\nkeep on\nonly_new off\ndelivery maildir %s\nuidls_file %s\n" %
                     (pop_port, password, ca, os.path.join(mpop_dir, "Maildir"), os.path.join(mpop_dir, "uidls")))
        os.chmod(os.path.join(mpop_dir, "mpoprc"), 0o600)
        mpop_seconds, mpop_peak, _ = timed_child(["mpop", "-C", os.path.join(mpop_dir, "mpoprc"), "bench"])
        results.append(("RETR 40 MB", seconds, mpop_seconds, "mpop", seconds / mpop_seconds))
        message_kb = raw_bytes / 1024
        memory = [("RETR 40 MB: peak RSS over the start, / message size",
                   (int(fields["peak_kb"]) - int(fields["rss_before_kb"])) / message_kb),
                  ("RETR 40 MB: mpop peak RSS / message size", mpop_peak / message_kb)]

        attachment = os.path.join(work, "attachment.bin")
        with open(attachment, "wb") as f:
            f.write(os.urandom(30 * 1024 * 1024))
        seconds, peak, out = timed_child([DRIVER, "send", attachment, "dave@example.org", "127.0.0.1", str(smtp_port),
                                          "dave", password, ca])
        fields = dict(kv.split("=") for kv in out.split())
        composed = os.path.join(work, "composed.eml")
        timed_child([DRIVER, "send", attachment, "dave@example.org", composed, "127.0.0.1", str(smtp_port), "dave",
                     password, ca])
        with open(composed, "rb") as message_file:
            msmtp_seconds, msmtp_peak, _ = timed_child(
                ["msmtp", "--host=127.0.0.1", "--port=%d" % smtp_port, "--tls=on", "--tls-starttls=on",
                 "--tls-trust-file=" + ca, "--auth=on", "--user=dave", "--passwordeval=echo " + password,
                 "--from=bench@example.net", "dave@example.org"], stdin=message_file)
        results.append(("send 30 MB attachment", seconds, msmtp_seconds, "msmtp", seconds / msmtp_seconds))
        attachment_kb = 30 * 1024
        memory.append(("send 30 MB: peak RSS over the start, / attachment size",
                       (int(fields["peak_kb"]) - int(fields["rss_before_kb"])) / attachment_kb))
        memory.append(("send 30 MB: msmtp peak RSS / attachment size", msmtp_peak / attachment_kb))

        print("%-28s %10s %10s  %-20s %8s" % ("task", "Mervo s", "other s", "other", "ratio"))
        for name, ours, theirs, other, ratio in results:
            print("%-28s %10.3f %10.3f  %-20s %8.3f" % (name, ours, theirs, other, ratio))
        for name, ratio in memory:
            print("%-56s %6.2f" % (name, ratio))
    finally:
        run(["bash", os.path.join(ROOT, "tests", "servers", "mail-peers-down.sh"), envfile])
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
