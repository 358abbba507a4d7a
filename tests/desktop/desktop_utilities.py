#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The tray's Internet utilities on a real X desktop (Xvfb, openbox, trayer), used as a person would, each
against a real peer of its own on loopback:
- whois: a scripted server that records the request's bytes and answers in pieces, a zero byte inside;
- the clock: xinetd's RFC 868 time service, and "Synchronize" landing in python3-dbusmock's timedated on a
  private system bus (the machine's clock is never touched);
- the chat: two Mervos, each with its own home and tray icon, one running the server, talking to each other;
- trace route: a third Mervo inside the network namespaces the trace test scripts make (root only).

Any missing tool or peer is a failure, never a skip; only the namespaces need root, and without it the trace
step says it was skipped. Screenshots of each step go to the --out folder.
"""
import argparse
import os
import re
import signal
import socket
import subprocess
import sys
import threading
import time

from desktop_common import CHAT, CLOCK, EXIT, TOOLS, TRACE_ROUTE, WHOIS, Desktop, Failure, Mervo, run_session, wait_for

SERVERS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "servers")
# Longer than one read of the window's worker, in three pieces, with a zero byte that must not cut the rest.
WHOIS_PIECES = [b"Domain Name: EXAMPLE.COM\r\nRegistrar: Loopback Names\x00 Ltd\r\n",
                b"".join(b"Name Server: NS%d.EXAMPLE.COM\r\n" % n for n in range(20)),
                b">>> Last update of whois database: 2026-12-13 <<<"]


class WhoisServer:
    """Answers each query in WHOIS_PIECES with pauses between them, and keeps each request's exact bytes."""

    def __init__(self):
        self.requests = []
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.port = self.listener.getsockname()[1]
        threading.Thread(target=self.serve, daemon=True).start()

    def serve(self):
        while True:
            try:
                client, _ = self.listener.accept()
            except OSError:
                return
            with client:
                client.settimeout(10)
                request = b""
                while not request.endswith(b"\n"):
                    part = client.recv(1024)
                    if not part:
                        break
                    request += part
                self.requests.append(request)
                for piece in WHOIS_PIECES:
                    client.sendall(piece)
                    time.sleep(0.2)

    def stop(self):
        self.listener.close()


class Peers:
    """The time service and the clock mock, started from the scripts the other tests use, stopped at the end."""

    def __init__(self, scratch):
        self.time_env = os.path.join(scratch, "time-peer.env")
        self.mock_dir = os.path.join(scratch, "timedated")
        self.started = []

    def start(self):
        self.run("time-peer-up.sh", self.time_env)
        self.started.append(("time-peer-down.sh", self.time_env))
        self.run("dbus-mock.sh", "start", self.mock_dir, "timedated", "org.freedesktop.timedate1")
        self.started.append(("dbus-mock.sh", "stop", self.mock_dir))
        with open(self.time_env) as env:
            self.time_port = int(re.search(r"^TIME_PORT=(\d+)$", env.read(), re.M).group(1))
        with open(os.path.join(self.mock_dir, "address")) as address:
            self.bus = address.read().strip()

    def run(self, script, *args):
        result = subprocess.run([os.path.join(SERVERS, script), *args], capture_output=True, text=True, timeout=60)
        if result.returncode != 0:
            raise Failure(f"{script} failed: {result.stderr.strip()}")

    def set_time_calls(self):
        """The microseconds since 1970 of each SetTime the mock took, in order."""
        reply = subprocess.run(["dbus-send", f"--bus={self.bus}", "--print-reply", "--dest=org.freedesktop.timedate1",
                                "/org/freedesktop/timedate1", "org.freedesktop.DBus.Mock.GetMethodCalls",
                                "string:SetTime"], capture_output=True, text=True, timeout=10)
        if reply.returncode != 0:
            raise Failure(f"the clock mock does not answer: {reply.stderr.strip()}")
        # Each call is (stamp, [usec, relative, interactive]): the first int64 after each stamp.
        return [int(v) for v in re.findall(r"uint64 \d+\s+array \[\s+variant\s+int64 (-?\d+)", reply.stdout)]

    def stop(self):
        for args in reversed(self.started):
            subprocess.run([os.path.join(SERVERS, args[0]), *args[1:]], capture_output=True, timeout=60)


class TraceNetwork:
    """The routed namespaces of the trace tests (host, r1, r2, the target): made by their own script, which
    writes what it made as KEY=VALUE lines."""

    def __init__(self, scratch):
        self.env_file = os.path.join(scratch, "trace-netns.env")
        self.made = False

    def start(self):
        result = subprocess.run([os.path.join(SERVERS, "trace-netns-up.sh"), self.env_file], capture_output=True,
                                text=True, timeout=120)
        if result.returncode != 0:
            raise Failure(f"trace-netns-up.sh failed: {result.stderr.strip()}")
        self.made = True
        with open(self.env_file) as env:
            self.env = dict(re.match(r'^(\w+)="?(.*?)"?$', line.strip()).groups() for line in env if "=" in line)
        return self.env

    def icmp_sent(self, namespace_suffix):
        # What a namespace's kernel has sent of ICMP so far, from its own /proc/net/snmp.
        namespace = next(ns for ns in self.env["TRACE_NAMESPACES"].split() if ns.endswith("-" + namespace_suffix))
        snmp = subprocess.run(["ip", "netns", "exec", namespace, "cat", "/proc/net/snmp"], capture_output=True,
                              text=True, timeout=10, check=True).stdout
        names, values = [line.split()[1:] for line in snmp.splitlines() if line.startswith("Icmp:")][:2]
        return dict(zip(names, (int(v) for v in values)))

    def stop(self):
        if self.made:
            subprocess.run([os.path.join(SERVERS, "trace-netns-down.sh"), self.env_file], capture_output=True,
                           timeout=60)


def free_port():
    with socket.create_server(("127.0.0.1", 0)) as probe:
        return probe.getsockname()[1]


class Session:
    def __init__(self, args, scratch):
        self.args = args
        self.scratch = scratch
        self.desktop = Desktop(scratch)
        self.peers = Peers(scratch)
        self.trace = TraceNetwork(scratch)
        self.whois = None
        self.step = 0

    def shot(self, name):
        self.step += 1
        self.desktop.shot(os.path.join(self.args.out, f"{self.step:02d}-{name}.png"))

    def home(self, name, main_keys=""):
        home = os.path.join(self.scratch, name)
        os.makedirs(home)
        with open(os.path.join(home, "Mervo.ini"), "w") as ini:
            # No accounts, so no mail checks (and the accounts window, offered once at a first start, was
            # offered already); the About window's news never leaves loopback.
            ini.write(f"[Main]\nAccountsSetupOffered=1\nNewsURL=http://127.0.0.1:9/news.txt\n{main_keys}")
        return home

    def open(self, mervo, keys, title):
        mervo.menu(*keys)
        window = wait_for(f'the window "{title}"', lambda: mervo.shown_window("^" + re.escape(title)))
        self.desktop.x("xdotool", "windowactivate", "--sync", window)
        return window

    def close(self, mervo, window, title):
        self.desktop.close_window(window)
        wait_for(f'"{title}" to close', lambda: not mervo.shown_window("^" + re.escape(title)), timeout=5)
        mervo.require_alive(f'"{title}" was closed')

    def type(self, text):
        self.desktop.x("xdotool", "type", "--delay", "30", text)

    def copy_focused(self):
        # As a user copies a read-only text: select all, copy; read back from the clipboard.
        self.desktop.clear_clipboard()
        self.desktop.key("ctrl+a", "ctrl+c")
        time.sleep(0.3)
        return self.desktop.clipboard()

    def whois_query(self, mervo):
        title = "Whois query"
        window = self.open(mervo, WHOIS, title)
        # The server box has the focus; the domain box follows it, and Return queries.
        self.desktop.key("ctrl+a")
        self.type(f"127.0.0.1:{self.whois.port}")
        self.desktop.key("Tab")
        self.type("example.com")
        self.desktop.key("Return")
        wait_for("the whois request", lambda: self.whois.requests, timeout=10)
        time.sleep(1.5)
        self.desktop.key("Tab")
        shown = wait_for("the whole whois answer in the window",
                         lambda: (lambda text: text if "Last update" in text else None)(self.copy_focused()),
                         timeout=10, step=0.5)
        self.shot("whois")
        if self.whois.requests != [b"example.com\r\n"]:
            raise Failure(f"the whois server got {self.whois.requests}, not one request b'example.com\\r\\n'")
        expected = b"".join(WHOIS_PIECES).replace(b"\x00", b"").replace(b"\r\n", b"\n").decode()
        if shown.strip() != expected.strip():
            raise Failure(f"the whois window shows {shown!r}, not {expected!r}")
        self.close(mervo, window, title)
        print("ok: whois sent 'example.com' CR LF and shows the answer of three pieces whole, the zero byte dropped")

    def clock_synchronised(self, mervo):
        title = "Synchronize System clock"
        window = self.open(mervo, CLOCK, title)
        # "Get Internet Date and Time" has the focus; "Synchronize System Clock" comes next once a time came.
        self.desktop.key("space")
        time.sleep(2)
        self.desktop.key("Tab", "space")
        calls = wait_for("the clock mock's SetTime", self.peers.set_time_calls, timeout=10)
        self.shot("clock")
        now = time.time() * 1e6
        if len(calls) != 1 or abs(calls[0] - now) > 5e6:
            raise Failure(f"SetTime got {calls} (microseconds), not one call near now ({now:.0f})")
        self.close(mervo, window, title)
        print("ok: the clock fetched the time from xinetd's RFC 868 service and set it once through timedated")

    def chat_window(self, mervo, nick, port, serve):
        title = "Chat with friends"
        window = self.open(mervo, CHAT, title)
        # The focus starts in the nick box; the host (127.0.0.1) and the port follow, then Connect, Disconnect
        # and the server's switch.
        self.desktop.key("ctrl+a")
        self.type(nick)
        self.desktop.key("Tab", "Tab", "ctrl+a")
        self.type(str(port))
        if serve:
            # The server shows, and puts into the host box, the machine's own address; the test keeps to
            # loopback, where the server listens too.
            self.desktop.key("Tab", "Tab", "Tab", "space", *["shift+Tab"] * 4, "ctrl+a")
            self.type("127.0.0.1")
            self.desktop.key("Tab")
        self.desktop.key("Tab", "space")
        return window

    def say(self, window, text):
        # The line to send is typed into the lower box, at the window's foot; Return sends it.
        x, y, w, h = self.desktop.geometry(window)
        self.desktop.click(x + w // 2, y + h - 27)
        self.type(text)
        self.desktop.key("Return")

    def conversation(self, window):
        # The conversation is the box above the one typed into.
        x, y, w, h = self.desktop.geometry(window)
        self.desktop.click(x + w // 2, y + h - 140)
        return self.copy_focused()

    def chat_between_two(self, alice, bob):
        port = free_port()
        left = self.chat_window(alice, "alice", port, serve=True)
        right = self.chat_window(bob, "bob", port, serve=False)
        self.desktop.x("xdotool", "windowmove", right, "520", "40")
        self.say(right, "hello from bob")
        self.say(left, "hi bob, alice here")
        lines = ["bob: hello from bob", "alice: hi bob, alice here"]

        def both_seen(window):
            text = self.conversation(window)
            return text if all(text.count(line) == 1 for line in lines) else None

        for window, who in ((left, "alice"), (right, "bob")):
            text = wait_for(f"{who}'s window to show both lines once", lambda: both_seen(window), timeout=10, step=1)
            if "Welcome To: " not in text:
                raise Failure(f"{who}'s conversation has no welcome line: {text!r}")
        self.shot("chat")
        self.close(bob, right, "Chat with friends")
        self.close(alice, left, "Chat with friends")
        print("ok: two Mervos chatted through the server one of them ran; each line shows once in both windows")

    def trace_in_namespaces(self):
        if os.geteuid() != 0:
            print("skipped: trace route in network namespaces (they need root)")
            return
        env = self.trace.start()
        carol = Mervo(self.desktop, self.args.mervo, self.home("carol"), prefix=["ip", "netns", "exec",
                                                                             env["TRACE_NS_HOST"]], name="mervo-carol")
        carol.start()
        for address, answers, what in ((env["TRACE_TARGET"], {"r1": "OutTimeExcds", "r2": "OutTimeExcds",
                                                              "target": "OutEchoReps"}, "reached"),
                                       (env["TRACE_UNREACHABLE"], {"r1": "OutDestUnreachs"}, "unreachable")):
            before = {ns: self.trace.icmp_sent(ns)[counter] for ns, counter in answers.items()}
            title = "Trace route"
            window = self.open(carol, TRACE_ROUTE, title)
            # The host box has the focus; size and time-out follow, then "Trace".
            self.desktop.key("ctrl+a")
            self.type(address)
            self.desktop.key("Tab", "Tab", "Tab", "space")
            wait_for(f"the namespaces' routers to answer the trace to {address}",
                     lambda: all(self.trace.icmp_sent(ns)[counter] > before[ns] for ns, counter in answers.items()),
                     timeout=20, step=0.5)
            time.sleep(2)
            self.shot(f"trace-{what}")
            self.close(carol, window, title)
        carol.menu(*EXIT)
        if carol.wait_exit(20) != 0:
            raise Failure(f"the Mervo in the namespace ended badly\n{carol.output()}")
        print("ok: trace route ran inside the namespaces: r1 and r2 answered as hops and the target as the host; "
              "r1 reported the unreachable route")

    def run(self):
        self.peers.start()
        self.whois = WhoisServer()
        self.desktop.start()
        alice = Mervo(self.desktop, self.args.mervo,
                      self.home("alice", f"TimeServer=127.0.0.1:{self.peers.time_port}\n"),
                      env={"DBUS_SYSTEM_BUS_ADDRESS": self.peers.bus}, name="mervo-alice")
        alice.start()
        self.shot("started")
        self.whois_query(alice)
        self.clock_synchronised(alice)
        bob = Mervo(self.desktop, self.args.mervo, self.home("bob"), name="mervo-bob")
        bob.start()
        self.chat_between_two(alice, bob)
        for mervo in (bob, alice):
            mervo.menu(*EXIT)
            code = mervo.wait_exit(20)
            if code != 0:
                raise Failure(f"Mervo ended with {code} after Exit\n{mervo.output()}")
        print("ok: both Mervos ended by Exit")
        self.trace_in_namespaces()

    def stop(self):
        self.desktop.stop()
        if self.whois:
            self.whois.stop()
        self.peers.stop()
        self.trace.stop()


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--mervo", required=True)
    parser.add_argument("--out", required=True, help="folder for the screenshots and logs")
    args = parser.parse_args()
    return run_session(Session, args, TOOLS + ["dbus-send"])

if __name__ == "__main__":
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    sys.exit(main())
