#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Benchmarks Mervo's FTP client against curl's command-line tool on the same private FTP server the tests use
# (tests/servers/ftp-peer-up.sh, loopback): get and put of a 200 MB file, both in active mode as the window uses,
# best of three runs each; and the peak memory of a transfer of 20 MB against one of 200 MB (it streams to disk,
# so it must not grow with the file).
# Usage (from the source tree): bench/ftp/run_ftp_bench.py [--quick]   (--quick: 50 MB and 5 MB)
import json, os, shutil, subprocess, sys, tempfile, time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
BUILD = os.environ.get("MERVO_BENCH_BUILD") or os.path.join(ROOT, "build", "bench-ftp")
DRIVER = os.path.join(BUILD, "bench", "ftp", "bench_ftp_client")
QUICK = "--quick" in sys.argv
BIG = (50 if QUICK else 200) * 1024 * 1024
SMALL = (5 if QUICK else 20) * 1024 * 1024
RUNS = 3


def build():
    subprocess.run(["cmake", "-S", ROOT, "-B", BUILD, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release",
                    "-DMERVO_TESTS=OFF"], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", BUILD, "-j2", "--target", "bench_ftp_client"], check=True,
                   stdout=subprocess.DEVNULL)


def peer():
    env_file = tempfile.mktemp(prefix="mervo-ftp-bench-", suffix=".env")
    subprocess.run(["bash", os.path.join(ROOT, "tests", "servers", "ftp-peer-up.sh"), env_file], check=True)
    values = dict(line.split("=", 1) for line in open(env_file).read().split())
    return env_file, values


def make_file(path, size):
    block = os.urandom(1024 * 1024)
    with open(path, "wb") as out:
        for _ in range(size // len(block)):
            out.write(block)


def timed(cmd):
    t0 = time.perf_counter()
    p = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    seconds = time.perf_counter() - t0
    if p.returncode != 0:
        raise RuntimeError("%s failed: %s" % (cmd[0], p.stderr.decode(errors="replace")))
    return seconds, p.stdout.decode()


def mervo(peer_values, direction, remote_dir, local_dir, name):
    _, out = timed([DRIVER, direction, "127.0.0.1", peer_values["FTP_PORT"], peer_values["FTP_USER"],
                    peer_values["FTP_PASS"], remote_dir, local_dir, name])
    result = json.loads(out)
    assert result["percent"] == 100, result
    return result


def curl(peer_values, direction, remote_dir, local_path, name):
    url = "ftp://127.0.0.1:%s%s/%s" % (peer_values["FTP_PORT"], remote_dir, name)
    auth = "%s:%s" % (peer_values["FTP_USER"], peer_values["FTP_PASS"])
    if direction == "get":
        cmd = ["curl", "-sS", "-P", "-", "-u", auth, "-o", local_path, url]
    else:
        cmd = ["curl", "-sS", "-P", "-", "-u", auth, "-T", local_path, url]
    return timed(cmd)[0]


def main():
    build()
    env_file, values = peer()
    local = tempfile.mkdtemp(prefix="mervo-ftp-bench-")
    remote_dir = "/incoming/bench"
    server_dir = values["FTP_HOME"] + remote_dir
    os.makedirs(server_dir, exist_ok=True)
    try:
        make_file(os.path.join(server_dir, "big.bin"), BIG)
        make_file(os.path.join(server_dir, "small.bin"), SMALL)
        make_file(os.path.join(local, "up.bin"), BIG)
        rows = []
        for direction, name in (("get", "big.bin"), ("put", "up.bin")):
            ours = min(mervo(values, direction, remote_dir, local, name)["seconds"] for _ in range(RUNS))
            theirs = min(curl(values, direction, remote_dir, os.path.join(local, name), name) for _ in range(RUNS))
            rows.append((direction, ours, theirs))
        print("%d MB over loopback, best of %d" % (BIG // 2**20, RUNS))
        print("%-4s %10s %10s %7s %s" % ("", "Mervo s", "curl s", "ratio", "goal <= 1.2"))
        ok = True
        for direction, ours, theirs in rows:
            ratio = ours / theirs
            ok &= ratio <= 1.2
            print("%-4s %10.3f %10.3f %7.2f %s" % (direction, ours, theirs, ratio, "ok" if ratio <= 1.2 else "MISSED"))
        small = mervo(values, "get", remote_dir, local, "small.bin")["peak_kb"]
        big = mervo(values, "get", remote_dir, local, "big.bin")["peak_kb"]
        grew = big - small
        print("peak memory of a get: %d kB for %d MB, %d kB for %d MB (grew %d kB; goal: under 10%% of the size step)"
              % (small, SMALL // 2**20, big, BIG // 2**20, grew))
        ok &= grew < (BIG - SMALL) // 1024 // 10
        return 0 if ok else 1
    finally:
        shutil.rmtree(local, ignore_errors=True)
        subprocess.run(["bash", os.path.join(ROOT, "tests", "servers", "ftp-peer-down.sh"), env_file])


if __name__ == "__main__":
    sys.exit(main())
