# SPDX-License-Identifier: GPL-3.0-or-later
"""What both benchmark drivers share: the realistic messages, whole-process runs and alternated, repeated rounds.

Every program is run through mervo-bench-run (bench/run_measured.cpp), which forks it from a small process and
reads its wall time, processor time and peak resident memory with wait4; the program's output is kept for the
comparison of results. Rounds alternate the order of the programs (each takes its turn first) and every figure
is printed as the minimum and the median of the rounds.
"""
import base64
import json
import os
import quopri
import statistics
import subprocess
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

WORDS = ("mail message checker server account inbox report meeting lunch holiday picture invoice "
         "caf\u00e9 na\u00efve r\u00e9sum\u00e9 \u00fcber stra\u00dfe gr\u00fc\u00dfe \u0142\u00f3d\u017a "
         "\u043f\u0440\u0438\u0432\u0435\u0442 \u65e5\u672c").split()


def build(build_dir, targets):
    """Configures a Release tree of the project (no tests, no sanitizers) and builds the given targets."""
    configure = ["cmake", "-S", ROOT, "-B", build_dir, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
                 "-DMERVO_TESTS=OFF", "-DMERVO_SANITIZE=OFF"]
    if subprocess.run(["which", "ccache"], capture_output=True).returncode == 0:
        configure.append("-DCMAKE_CXX_COMPILER_LAUNCHER=ccache")
    subprocess.run(configure, check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", build_dir, "-j2", "--target"] + targets, check=True,
                   stdout=subprocess.DEVNULL)


# --- Realistic messages -------------------------------------------------------------------------------------

def prose(rnd, size):
    words = []
    length = 0
    while length < size:
        w = rnd.choice(WORDS)
        words.append(w)
        length += len(w.encode()) + 1
    lines, line = [], []
    for w in words:
        line.append(w)
        if sum(len(x) + 1 for x in line) > 60:
            lines.append(" ".join(line))
            line = []
    lines.append(" ".join(line))
    return "\n".join(lines)


def encoded_subject(rnd):
    text = " ".join(rnd.choice(WORDS) for _ in range(rnd.randint(3, 8)))
    if rnd.random() < 0.5:
        return "=?UTF-8?B?" + base64.b64encode(text.encode()).decode() + "?="
    q = quopri.encodestring(text.encode(), header=True).decode().replace("\n", "")
    return "=?UTF-8?Q?" + q + "?="


def qp(text):
    return quopri.encodestring(text.replace("\n", "\r\n").encode()).decode()


def b64_lines(data):
    return base64.encodebytes(data).decode().replace("\n", "\r\n")


def headers(rnd, i, subject):
    return ("Return-Path: <sender%d@example.org>\r\n"
            "Received: from mx.example.org by pop.example.net; Wed, 5 Mar 2003 09:07:03 +0100\r\n"
            "From: =?UTF-8?Q?J=C3=BCrgen_%d?= <sender%d@example.org>\r\n"
            "To: Reader <reader@example.net>, other%d@example.net\r\n"
            "Subject: %s\r\n"
            "Date: Wed, 5 Mar 2003 09:07:03 +0100\r\n"
            "Message-ID: <%d.%d@example.org>\r\n"
            "MIME-Version: 1.0\r\n") % (i, i, i, i, subject, i, rnd.randint(0, 10**9))


def text_and_html(rnd, i, text):
    plain = ("Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
             + qp(text) + "\r\n")
    html = ("Content-Type: text/html; charset=utf-8\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
            + qp("<html><body><p>" + text.replace("\n", "</p>\n<p>") + "</p></body></html>") + "\r\n")
    alternative = ("Content-Type: multipart/alternative; boundary=\"alt%d\"\r\n\r\n--alt%d\r\n%s--alt%d\r\n%s"
                   "--alt%d--\r\n") % (i, i, plain, i, html, i)
    return plain, alternative


def message(rnd, i):
    """A message as mail comes: two in five plain text, two in five text and HTML, one in five with a base64
    attachment of 2-20 KB besides; subjects and sender names in encoded words."""
    text = prose(rnd, rnd.randint(800, 6000))
    head = headers(rnd, i, encoded_subject(rnd))
    plain, alternative = text_and_html(rnd, i, text)
    kind = rnd.random()
    if kind < 0.4:
        return (head + plain).encode()
    if kind < 0.8:
        return (head + alternative).encode()
    data = rnd.randbytes(rnd.randint(2 * 1024, 20 * 1024))
    return (head + ("Content-Type: multipart/mixed; boundary=\"mix%d\"\r\n\r\n--mix%d\r\n%s\r\n--mix%d\r\n"
                    "Content-Type: application/octet-stream; name=\"file%d.bin\"\r\n"
                    "Content-Transfer-Encoding: base64\r\n"
                    "Content-Disposition: attachment; filename=\"file%d.bin\"\r\n\r\n%s--mix%d--\r\n") % (
        i, i, alternative, i, i, i, b64_lines(data), i)).encode()


def big_message(rnd, attachment_bytes):
    """About 1.35 x attachment_bytes: text and HTML parts of 200 KB of prose, then the attachment in base64."""
    text = prose(rnd, 200 * 1024)
    _, alternative = text_and_html(rnd, 0, text)
    return ((headers(rnd, 0, encoded_subject(rnd)) +
             "Content-Type: multipart/mixed; boundary=\"big\"\r\n\r\n--big\r\n" + alternative +
             "\r\n--big\r\nContent-Type: video/mp4; name=\"holiday.mp4\"\r\n"
             "Content-Transfer-Encoding: base64\r\n"
             "Content-Disposition: attachment; filename=\"holiday.mp4\"\r\n\r\n").encode()
            + b64_lines(rnd.randbytes(attachment_bytes)).encode() + b"--big--\r\n")


def raw_subject(msg):
    """The Subject value of a message's header, continuation lines joined with one blank."""
    head = msg.split(b"\r\n\r\n", 1)[0].split(b"\r\n")
    for n, line in enumerate(head):
        if line[:8].lower() == b"subject:":
            value = [line[8:].strip()]
            for more in head[n + 1:]:
                if not more[:1] in (b" ", b"\t"):
                    break
                value.append(more.strip())
            return b" ".join(value)
    return b""


# --- Whole-process runs ---------------------------------------------------------------------------------------

class Runner:
    def __init__(self, launcher):
        self.launcher = launcher
        self.work = tempfile.mkdtemp(prefix="mervo-bench-run.")

    def measure(self, command, stdin=None, env=None, stdout=None):
        """Runs command through the launcher: {"seconds", "user", "sys", "peak_kb", "out"}; raises on failure.
        With stdout (an open file) the program writes there, as to a redirection, and "out" is empty."""
        result = os.path.join(self.work, "result.json")
        p = subprocess.run([self.launcher, result] + command, stdin=stdin, env=env,
                           stdout=stdout if stdout else subprocess.PIPE, stderr=subprocess.PIPE)
        if p.returncode != 0:
            raise RuntimeError("%s failed (%d): %s" % (" ".join(command[:2]), p.returncode,
                                                     p.stderr.decode(errors="replace")[-2000:]))
        with open(result) as f:
            figures = json.load(f)
        figures["out"] = p.stdout.decode(errors="replace") if p.stdout else ""
        return figures


class ServerCpu:
    """Processor seconds a server's process tree has used: the root, every live descendant, and the children
    they have reaped (which is where the time of a finished session process ends up)."""

    def __init__(self, root_pid, session_name):
        self.root = int(root_pid)
        self.session_name = session_name
        self.tick = os.sysconf("SC_CLK_TCK")

    def _processes(self):
        table = {}
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                with open("/proc/%s/stat" % entry) as f:
                    stat = f.read()
            except OSError:
                continue
            name = stat[stat.index("(") + 1:stat.rindex(")")]
            fields = stat[stat.rindex(")") + 2:].split()
            # After the name: state, ppid, ..., utime, stime, cutime, cstime (fields 14 to 17 of stat(5)).
            table[int(entry)] = (int(fields[1]), name, sum(int(x) for x in fields[11:15]))
        return table

    def _tree(self):
        table = self._processes()
        tree, todo = [], [self.root]
        while todo:
            pid = todo.pop()
            if pid in table:
                tree.append(table[pid])
                todo.extend(p for p, (ppid, _, _) in table.items() if ppid == pid)
        return tree

    def seconds(self):
        """The tree's total once no session process of the server is left (the client has gone)."""
        for _ in range(200):
            tree = self._tree()
            if not any(name == self.session_name for _, name, _ in tree):
                break
            time.sleep(0.01)
        return sum(ticks for _, _, ticks in tree) / self.tick

    def around(self, run):
        """run (a zero-argument function giving a measure() result) with the server's processor time added."""
        def go():
            before = self.seconds()
            result = run()
            result["server_cpu"] = self.seconds() - before
            return result
        return go


def rounds(programs, pairs, check=None):
    """programs: list of (name, zero-argument function giving a measure() result). Runs `pairs` rounds, each
    program once a round, the order turned by one each round; check(name, result) may raise on a wrong result.
    Returns {name: [results]}."""
    results = {name: [] for name, _ in programs}
    for r in range(pairs):
        turn = r % len(programs)
        for name, run in programs[turn:] + programs[:turn]:
            result = run()
            if check:
                check(name, result)
            results[name].append(result)
    return results


def low_mid(values):
    return min(values), statistics.median(values)


def print_task(title, results, reference, size_bytes=None):
    """One table: seconds (min, median), processor seconds (median), peak MiB (max), and the ratio of each
    program's median to the reference's; with size_bytes, peak memory as a multiple of it; when every result
    has it, the server's processor time for the session (median)."""
    print("\n%s  (%d rounds, order turned each round)" % (title, len(next(iter(results.values())))))
    ref = statistics.median(r["seconds"] for r in results[reference])
    head = "  %-34s %9s %9s %9s %9s %12s" % ("program", "min s", "median s", "cpu s", "peak MiB",
                                            "median/" + reference[:5])
    if size_bytes:
        head += " %10s" % "peak/size"
    server = all("server_cpu" in r for rs in results.values() for r in rs)
    if server:
        head += " %12s" % "server cpu s"
    print(head)
    for name, rs in results.items():
        low, mid = low_mid([r["seconds"] for r in rs])
        cpu = statistics.median(r["user"] + r["sys"] for r in rs)
        peak = max(r["peak_kb"] for r in rs)
        line = "  %-34s %9.3f %9.3f %9.3f %9.1f %12.2f" % (name, low, mid, cpu, peak / 1024, mid / ref)
        if size_bytes:
            line += " %10.2f" % (peak * 1024 / size_bytes)
        if server:
            line += " %12.3f" % statistics.median(r["server_cpu"] for r in rs)
        print(line)
    return {name: statistics.median(r["seconds"] for r in rs) for name, rs in results.items()}
