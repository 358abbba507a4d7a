# SPDX-License-Identifier: GPL-3.0-or-later
"""Mervo's mail parser and decoders against GMime 3 and Python's email package, side by side.

Usage: python3 bench/run_bench.py [--build DIR] [--data DIR] [--pairs N]

Builds mervo-bench in Release (DIR, default build/bench), generates the inputs once (default DIR/data) with
bench/benchkit.py: 2,000 realistic messages (text, HTML, RFC 2047 subjects, a fifth with base64 attachments of
2-20 KB) and one 40 MB message with a 30 MB base64 attachment besides text and HTML; mervo-bench makes a message
of 100,000 small attachments itself. Every engine runs in its own process, started by mervo-bench-run (which
reads its peak memory with wait4, free of the driver's own), in N rounds (default 5) whose order turns each
round; the minimum and median are printed, with MB/s, messages per second, the time per attachment, peak memory
above the process at rest, and the ratios.
"""
import argparse
import email
import email.policy
import json
import os
import random
import statistics
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import benchkit  # noqa: E402

ROOT = benchkit.ROOT
CORPUS_SIZE = 2000
BIG_ATTACHMENT = 30 * 1000 * 1000
MANY_ATTACHMENTS = 100000


def generate(data_dir):
    corpus = os.path.join(data_dir, "corpus")
    big = os.path.join(data_dir, "big.eml")
    if os.path.isdir(corpus) and os.path.exists(big):
        return corpus, big
    os.makedirs(corpus, exist_ok=True)
    rnd = random.Random(2026)
    for i in range(CORPUS_SIZE):
        with open(os.path.join(corpus, "m%04d.eml" % i), "wb") as f:
            f.write(benchkit.message(rnd, i))
    with open(big, "wb") as f:
        f.write(benchkit.big_message(rnd, BIG_ATTACHMENT))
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
        with open(path, "rb") as f:
            raw = f.read()
        start = time.perf_counter()
        checksum = python_parse(raw)
        result = {"bytes": len(raw), "seconds": time.perf_counter() - start, "baseline_rss_kb": baseline}
    result["checksum"] = checksum
    # VmHWM rather than ru_maxrss, which after fork and exec keeps the parent's figure when larger.
    result["peak_rss_kb"] = int(open("/proc/self/status").read().split("VmHWM:")[1].split()[0])
    print(json.dumps(result))


def mb(n):
    return n / 1e6


def engines(run, tool, me, mode, path):
    """(name, function) of the three engines for one input."""
    def measured(command):
        def go():
            r = run.measure(command)
            r.update(json.loads(r["out"].strip().splitlines()[-1]))
            return r
        return go
    return [("Mervo", measured([tool, mode, path, "mervo"])), ("GMime", measured([tool, mode, path, "gmime"])),
            ("Python email", measured(me + [mode, path]))]


def inner(results, name, key="seconds"):
    values = [r[key] for r in results[name]]
    return min(values), statistics.median(values)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "bench"))
    parser.add_argument("--data")
    parser.add_argument("--pairs", type=int, default=5)
    parser.add_argument("--python-engine", nargs=2, metavar=("MODE", "PATH"), help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.python_engine:
        python_engine(*args.python_engine)
        return 0

    benchkit.build(args.build, ["mervo-bench", "mervo-bench-run"])
    tool = os.path.join(args.build, "bench", "mervo-bench")
    run = benchkit.Runner(os.path.join(args.build, "bench", "mervo-bench-run"))
    corpus, big = generate(args.data or os.path.join(args.build, "data"))
    me = [sys.executable, os.path.abspath(__file__), "--python-engine"]
    print("All sizes in MB of 10^6 bytes; %d rounds, the order of the engines turned each round; the time is the\n"
          "parse inside each process (min / median), the memory its peak (wait4) above the process at rest.\n"
          "Machine: %d processors, load average %.1f %.1f %.1f at the start" % ((args.pairs, os.cpu_count()) +
                                                                             os.getloadavg()))

    results = benchkit.rounds(engines(run, tool, me, "corpus", corpus), args.pairs)
    first = results["Mervo"][0]
    print("Corpus: %d messages, %.1f MB (%s)" % (first["messages"], mb(first["bytes"]), corpus))
    for name in results:
        low, mid = inner(results, name)
        r = results[name][0]
        print("  %-13s %8.1f MB/s (median %7.1f) %9.0f messages/s  peak %6.1f MB" % (
            name, mb(r["bytes"]) / low, mb(r["bytes"]) / mid, r["messages"] / mid,
            mb(max(x["peak_kb"] for x in results[name]) * 1024)))
    m = inner(results, "Mervo")[1]
    print("  Mervo is %.2fx GMime and %.1fx Python email (medians)" % (
        inner(results, "GMime")[1] / m, inner(results, "Python email")[1] / m))

    size = os.path.getsize(big)
    results = benchkit.rounds(engines(run, tool, me, "big", big), args.pairs)
    print("Large message: %.1f MB, a 30 MB base64 attachment with text and HTML (%s)" % (mb(size), big))
    for name in results:
        low, mid = inner(results, name)
        grown = max((x["peak_kb"] - x["baseline_rss_kb"]) * 1024 for x in results[name])
        print("  %-13s %8.1f MB/s (median %7.1f)  peak %6.1f MB, %6.1f MB above the process at rest (%.2fx the"
              " message)" % (name, mb(size) / low, mb(size) / mid,
                             mb(max(x["peak_kb"] for x in results[name]) * 1024), mb(grown), grown / size))
    m = inner(results, "Mervo")[1]
    print("  Mervo is %.2fx GMime and %.1fx Python email (medians)" % (
        inner(results, "GMime")[1] / m, inner(results, "Python email")[1] / m))

    print("Many attachments: one message of %d small named parts (best of 3 parses a process)" % MANY_ATTACHMENTS)
    results = benchkit.rounds([(name, fn) for name, fn in engines(run, tool, me, "attachments",
                                                                  str(MANY_ATTACHMENTS)) if name != "Python email"],
                              args.pairs)
    for name in results:
        low, mid = inner(results, name)
        cpu = inner(results, name, "cpu_seconds")[1]
        r = results[name][0]
        print("  %-13s %8.3f s (median %.3f, %.3f s of processor time)  %7.2f us a part  peak %6.1f MB" % (
            name, low, mid, cpu, mid * 1e6 / r["attachments"], mb(max(x["peak_kb"] for x in results[name]) * 1024)))

    print("Decoders (best of 7 runs on generated MIME text, warm buffers; min / median of the rounds)")
    for codec in ("base64", "qp"):
        results = benchkit.rounds([(name, fn) for name, fn in engines(run, tool, me, "codec", codec)
                                   if name != "Python email"], args.pairs)
        same = len({(r["output_hash"], r["output_bytes"]) for rs in results.values() for r in rs}) == 1
        ours, theirs = inner(results, "Mervo"), inner(results, "GMime")
        size = results["Mervo"][0]["bytes"]
        print("  %-7s Mervo %7.0f MB/s   GMime %7.0f MB/s   ratio %.2fx (median)   outputs %s" % (
            codec, mb(size) / ours[1], mb(size) / theirs[1], theirs[1] / ours[1], "identical" if same else "DIFFER"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
