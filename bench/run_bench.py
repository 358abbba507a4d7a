#!/usr/bin/env python3
"""Mervo's mail parser and decoders against GMime 3 and Python's email package, side by side.

Usage: python3 bench/run_bench.py [--build DIR] [--data DIR]

Builds mervo-bench in Release (DIR, default build/bench), generates the inputs once (default DIR/data):
about 2,000 messages (text, HTML, RFC 2047 subjects, a fifth with base64 attachments of 2-20 KB) and one
40 MB message with a 30 MB attachment; mervo-bench makes a message of 100,000 small attachments itself.
Then runs every engine in its own process, so that each peak memory figure is that engine's alone, and
prints MB/s, messages per second, the time per attachment, peak memory and the ratios.
"""
import argparse
import base64
import email
import email.policy
import json
import os
import quopri
import random
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CORPUS_SIZE = 2000
BIG_ATTACHMENT = 30 * 1000 * 1000
MANY_ATTACHMENTS = 100000

WORDS = ("mail message checker server account inbox report meeting lunch holiday picture invoice "
         "caf\u00e9 na\u00efve r\u00e9sum\u00e9 \u00fcber stra\u00dfe gr\u00fc\u00dfe \u0142\u00f3d\u017a "
         "\u043f\u0440\u0438\u0432\u0435\u0442 \u65e5\u672c").split()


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


def message(rnd, i):
    subject = encoded_subject(rnd)
    text = prose(rnd, rnd.randint(800, 6000))
    head = headers(rnd, i, subject)
    kind = rnd.random()
    plain = ("Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
             + qp(text) + "\r\n")
    html = ("Content-Type: text/html; charset=utf-8\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
            + qp("<html><body><p>" + text.replace("\n", "</p>\n<p>") + "</p></body></html>") + "\r\n")
    if kind < 0.4:
        return head + plain
    alternative = ("Content-Type: multipart/alternative; boundary=\"alt%d\"\r\n\r\n--alt%d\r\n%s--alt%d\r\n%s"
                   "--alt%d--\r\n") % (i, i, plain, i, html, i)
    if kind < 0.8:
        return head + alternative
    data = rnd.randbytes(rnd.randint(2 * 1024, 20 * 1024))
    return (head + "Content-Type: multipart/mixed; boundary=\"mix%d\"\r\n\r\n--mix%d\r\n%s\r\n--mix%d\r\n"
            "Content-Type: application/octet-stream; name=\"file%d.bin\"\r\n"
            "Content-Transfer-Encoding: base64\r\n"
            "Content-Disposition: attachment; filename=\"file%d.bin\"\r\n\r\n%s--mix%d--\r\n") % (
        i, i, alternative, i, i, i, b64_lines(data), i)


def generate(data_dir):
    corpus = os.path.join(data_dir, "corpus")
    big = os.path.join(data_dir, "big.eml")
    if os.path.isdir(corpus) and os.path.exists(big):
        return corpus, big
    os.makedirs(corpus, exist_ok=True)
    rnd = random.Random(2026)
    for i in range(CORPUS_SIZE):
        with open(os.path.join(corpus, "m%04d.eml" % i), "wb") as f:
            f.write(message(rnd, i).encode())
    text = prose(rnd, 200 * 1024)
    with open(big, "wb") as f:
        f.write((headers(rnd, 0, encoded_subject(rnd)) +
                 "Content-Type: multipart/mixed; boundary=\"big\"\r\n\r\n--big\r\n"
                 "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
                 + qp(text) + "\r\n--big\r\nContent-Type: application/octet-stream; name=\"video.bin\"\r\n"
                 "Content-Transfer-Encoding: base64\r\n\r\n").encode())
        f.write(b64_lines(rnd.randbytes(BIG_ATTACHMENT)).encode())
        f.write(b"--big--\r\n")
    return corpus, big


def python_parse(raw):
    msg = email.message_from_bytes(raw, policy=email.policy.compat32)
    total = len(str(msg["Subject"])) + len(str(msg["From"])) + len(str(msg["Message-ID"]))
    for part in msg.walk():
        if not part.is_multipart():
            payload = part.get_payload(decode=True)
            total += len(payload) if payload else 0
    return total


def python_engine(mode, path):
    """Runs in its own process, like the C++ engines, and prints the same JSON."""
    if mode == "corpus":
        messages = []
        for name in sorted(os.listdir(path)):
            if name.endswith(".eml"):
                with open(os.path.join(path, name), "rb") as f:
                    messages.append(f.read())
        best = None
        for _ in range(3):
            start = time.perf_counter()
            checksum = sum(python_parse(m) for m in messages)
            elapsed = time.perf_counter() - start
            best = elapsed if best is None else min(best, elapsed)
        result = {"bytes": sum(map(len, messages)), "messages": len(messages), "seconds": best}
    else:
        baseline = int(open("/proc/self/status").read().split("VmRSS:")[1].split()[0])
        start = time.perf_counter()
        with open(path, "rb") as f:
            raw = f.read()
        checksum = python_parse(raw)
        result = {"bytes": len(raw), "seconds": time.perf_counter() - start, "baseline_rss_kb": baseline}
    result["checksum"] = checksum
    # VmHWM rather than ru_maxrss, which after fork and exec keeps the parent's figure when larger.
    result["peak_rss_kb"] = int(open("/proc/self/status").read().split("VmHWM:")[1].split()[0])
    print(json.dumps(result))


def run(command):
    out = subprocess.run(command, check=True, capture_output=True, text=True).stdout
    return json.loads(out.strip().splitlines()[-1])


def mb(n):
    return n / 1e6


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "bench"))
    parser.add_argument("--data")
    parser.add_argument("--python-engine", nargs=2, metavar=("MODE", "PATH"), help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.python_engine:
        python_engine(*args.python_engine)
        return 0

    subprocess.run(["cmake", "-S", ROOT, "-B", args.build, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
                    "-DMERVO_TESTS=OFF", "-DMERVO_SANITIZE=OFF"], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", args.build, "--target", "mervo-bench"], check=True, stdout=subprocess.DEVNULL)
    tool = os.path.join(args.build, "bench", "mervo-bench")
    corpus, big = generate(args.data or os.path.join(args.build, "data"))
    me = [sys.executable, os.path.abspath(__file__), "--python-engine"]

    print("All sizes in MB of 10^6 bytes.\nCorpus: %s" % corpus)
    rows = {}
    for name, command in (("Mervo", [tool, "corpus", corpus, "mervo"]),
                          ("GMime", [tool, "corpus", corpus, "gmime"]),
                          ("Python email", me + ["corpus", corpus])):
        r = run(command)
        rows[name] = r
        print("  %-13s %8.1f MB/s %9.0f messages/s  peak %6.1f MB  (%d messages, %.1f MB)" % (
            name, mb(r["bytes"]) / r["seconds"], r["messages"] / r["seconds"], mb(r["peak_rss_kb"] * 1024),
            r["messages"], mb(r["bytes"])))
    m = rows["Mervo"]["seconds"]
    print("  Mervo is %.2fx GMime and %.1fx Python email" % (
        rows["GMime"]["seconds"] / m, rows["Python email"]["seconds"] / m))

    print("Large message: %s (%.1f MB)" % (big, mb(os.path.getsize(big))))
    size = os.path.getsize(big)
    for name, command in (("Mervo", [tool, "big", big, "mervo"]),
                          ("GMime", [tool, "big", big, "gmime"]),
                          ("Python email", me + ["big", big])):
        r = run(command)
        grown = (r["peak_rss_kb"] - r["baseline_rss_kb"]) * 1024
        print("  %-13s %8.1f MB/s  peak %6.1f MB (%.2fx the message), %6.1f MB above the process at rest"
              " (%.2fx)" % (name, mb(r["bytes"]) / r["seconds"], mb(r["peak_rss_kb"] * 1024),
                            r["peak_rss_kb"] * 1024 / size, mb(grown), grown / size))

    print("Many attachments: one message of %d small named parts (best of 3 parses)" % MANY_ATTACHMENTS)
    for name, engine in (("Mervo", "mervo"), ("GMime", "gmime")):
        r = run([tool, "attachments", str(MANY_ATTACHMENTS), engine])
        print("  %-13s %8.3f s (%.3f s of processor time)  %7.2f us a part  peak %6.1f MB" % (
            name, r["seconds"], r["cpu_seconds"], r["seconds"] * 1e6 / r["attachments"],
            mb(r["peak_rss_kb"] * 1024)))

    print("Decoders (best of 7 runs on generated MIME text)")
    for codec in ("base64", "qp"):
        ours = run([tool, "codec", codec, "mervo"])
        theirs = run([tool, "codec", codec, "gmime"])
        same = ours["output_hash"] == theirs["output_hash"] and ours["output_bytes"] == theirs["output_bytes"]
        print("  %-7s Mervo %7.0f MB/s   GMime %7.0f MB/s   ratio %.2fx   outputs %s" % (
            codec, mb(ours["bytes"]) / ours["seconds"], mb(theirs["bytes"]) / theirs["seconds"],
            theirs["seconds"] / ours["seconds"], "identical" if same else "DIFFER"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
