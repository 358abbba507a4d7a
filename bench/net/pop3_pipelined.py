#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The benchmark's own plain POP3 clients, each run as a process of its own.

  pop3_pipelined.py headers HOST PORT USER PASSWORD CAFILE
      STLS and login, then every LIST n and TOP n 0 sent at once (RFC 2449 pipelining: one write of all the
      commands, then the answers read in order); prints the count and the hash of the Subject values.
  pop3_pipelined.py plain-retr N HOST PORT USER PASSWORD
      The floor of a RETR: no TLS, USER, PASS, RETR and QUIT sent at once and the answer read in large blocks
      of the socket and dropped; prints the bytes read.
"""
import hashlib
import socket
import ssl
import sys


def ok(line):
    if not line.startswith(b"+OK"):
        raise SystemExit("refused: %r" % line)
    return line


def subject_of(head_lines):
    for n, line in enumerate(head_lines):
        if line[:8].lower() == b"subject:":
            value = [line[8:].strip()]
            for more in head_lines[n + 1:]:
                if more[:1] not in (b" ", b"\t"):
                    break
                value.append(more.strip())
            return b" ".join(value)
    return b""


def headers(host, port, user, password, cafile):
    s = socket.create_connection((host, int(port)))
    f = s.makefile("rb")
    ok(f.readline())
    s.sendall(b"STLS\r\n")
    ok(f.readline())
    t = ssl.create_default_context(cafile=cafile).wrap_socket(s, server_hostname=host)
    f = t.makefile("rb")
    t.sendall(b"USER %s\r\nPASS %s\r\nSTAT\r\n" % (user.encode(), password.encode()))
    ok(f.readline())
    ok(f.readline())
    count = int(ok(f.readline()).split()[1])
    # About 17 bytes of commands a message: far less than the socket buffers on the way hold.
    t.sendall(b"".join(b"LIST %d\r\nTOP %d 0\r\n" % (n, n) for n in range(1, count + 1)))
    digest = hashlib.sha256()
    for _ in range(count):
        ok(f.readline())
        ok(f.readline())
        lines = []
        while True:
            line = f.readline()
            if line == b".\r\n":
                break
            line = line.rstrip(b"\r\n")
            lines.append(line[1:] if line.startswith(b"..") else line)
        digest.update(subject_of(lines) + b"\n")
    t.sendall(b"QUIT\r\n")
    ok(f.readline())
    t.close()
    print("count=%d subjects=%s" % (count, digest.hexdigest()))


def plain_retr(n, host, port, user, password):
    s = socket.create_connection((host, int(port)))
    s.sendall(b"USER %s\r\nPASS %s\r\nRETR %s\r\nQUIT\r\n" % (user.encode(), password.encode(), n.encode()))
    total = 0
    tail = b""
    while True:
        block = s.recv(1 << 20)
        if not block:
            break
        total += len(block)
        tail = (tail + block)[-64:]
        if tail.endswith(b"\r\n.\r\n+OK Logging out.\r\n"):
            break
    s.close()
    print("bytes=%d" % total)


if __name__ == "__main__":
    if sys.argv[1] == "headers":
        headers(*sys.argv[2:7])
    elif sys.argv[1] == "plain-retr":
        plain_retr(*sys.argv[2:7])
    else:
        raise SystemExit(__doc__)
