#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The tray's "ZanICQ Messages" on a real X desktop (Xvfb, openbox, trayer), used as a person would, against the
scripted OSCAR server (tests/im, oscar-peer) on loopback: switching on logs in through the MD5 log-in and the BOS
redirect, the two contacts of the contact file come on line, the server says hello and sends a web address, a
message and a web address go out, the server echoes the message, and a search by number finds a user.

Screenshots of each step go to the --out folder, with the server's log.
"""
import argparse
import os
import signal
import subprocess
import sys
import time

from desktop_common import EXIT, TOOLS, UTILITIES, Desktop, Failure, Mervo, run_session, wait_for

ICQ = UTILITIES + ["Up"] * 4 + ["Return"]
TITLE = "ZanICQ messages"


class Session:
    def __init__(self, args, scratch):
        self.args = args
        self.scratch = scratch
        self.desktop = Desktop(scratch)
        self.peer = None
        self.peer_log = os.path.join(scratch, "oscar-peer.log")
        self.step = 0

    def shot(self, name):
        self.step += 1
        self.desktop.shot(os.path.join(self.args.out, f"{self.step:02d}-{name}.png"))

    def peer_lines(self):
        with open(self.peer_log) as log:
            return log.read().splitlines()

    def start_peer(self):
        port_file = os.path.join(self.scratch, "oscar-port")
        self.peer = subprocess.Popen([self.args.peer, "--port-file", port_file, "--uin", "1001", "--password",
                                      "secret"], stdout=open(self.peer_log, "w"), stderr=subprocess.STDOUT)
        wait_for("the scripted OSCAR server", lambda: os.path.exists(port_file) and os.path.getsize(port_file))
        with open(port_file) as f:
            return int(f.read())

    def home(self, port):
        home = os.path.join(self.scratch, "home")
        os.makedirs(home)
        with open(os.path.join(home, "Mervo.ini"), "w") as ini:
            # Mail accounts play no part here: the accounts window, offered once at a first start, was offered.
            ini.write("[Main]\nAccountsSetupOffered=1\nNewsURL=http://127.0.0.1:9/news.txt\n")
        subprocess.run([self.args.account, home, "1001", "secret", "127.0.0.1", str(port)], check=True, timeout=30)
        with open(os.path.join(home, "ZanCQ.bkm"), "wb") as book:
            book.write(b"12345|Anna\r\n67890|Bob\r\n")
        return home

    def at(self, window, dx, dy):
        # A place in the window, from its top left corner: the window has a fixed size.
        x, y, _, _ = self.desktop.geometry(window)
        self.desktop.click(x + dx, y + dy)
        time.sleep(0.2)

    def type(self, text):
        self.desktop.x("xdotool", "type", "--delay", "30", text)

    def copy_at(self, window, dx, dy):
        self.at(window, dx, dy)
        self.desktop.clear_clipboard()
        self.desktop.key("ctrl+a", "ctrl+c")
        time.sleep(0.3)
        return self.desktop.clipboard()

    def expect_peer(self, what, line):
        wait_for(what, lambda: line in self.peer_lines(), timeout=10, step=0.3)

    def run(self):
        port = self.start_peer()
        home = self.home(port)
        self.desktop.start()
        mervo = Mervo(self.desktop, self.args.mervo, home, name="mervo-icq")
        mervo.start()
        mervo.menu(*ICQ)
        window = wait_for(f'the window "{TITLE}"', lambda: mervo.shown_window("^" + TITLE))
        self.desktop.x("xdotool", "windowactivate", "--sync", window)
        self.shot("icq-opened")
        # The on-line switch has the focus.
        self.desktop.key("space")
        self.expect_peer("the log-in with both contacts", "ready with contacts 12345,67890")
        time.sleep(3.5)
        self.shot("icq-online")
        # The other user's number, then the message, then "Send message".
        self.at(window, *LAYOUT["uin"])
        self.desktop.key("ctrl+a")
        self.type("12345")
        self.at(window, *LAYOUT["message"])
        self.type("Hi Anna")
        self.at(window, *LAYOUT["send message"])
        self.expect_peer("the message at the server", "message to 12345 on channel 1: " + b"Hi Anna".hex())
        # A web address with its description.
        self.at(window, *LAYOUT["url"])
        self.desktop.key("ctrl+a")
        self.type("http://mervo.example/page")
        self.at(window, *LAYOUT["message"])
        self.type("a page")
        self.at(window, *LAYOUT["send url"])
        self.expect_peer("the web address at the server",
                         "message to 12345 on channel 4: " + b"a page\xfehttp://mervo.example/page".hex())
        # The search dialog: by number, Return starts it.
        self.at(window, *LAYOUT["search"])
        dialog = wait_for('the dialog "User Search"', lambda: mervo.shown_window("^User Search"))
        self.desktop.x("xdotool", "windowactivate", "--sync", dialog)
        self.desktop.key("Tab", "ctrl+a")
        self.type("67890")
        self.shot("icq-search")
        self.desktop.key("Return")
        wait_for("the search dialog to close", lambda: not mervo.shown_window("^User Search"), timeout=5)
        time.sleep(1)
        history = self.copy_at(window, *LAYOUT["history"])
        log = self.copy_at(window, *LAYOUT["log"])
        self.shot("icq-conversation")
        for line in ["From: 12345 : Hello from the scripted server", "URL: 12345 : Mervo's home http://mervo.example/",
                     "To:12345 :Hi Anna", "From: 12345 : You said: Hi Anna",
                     "Found: 67890 bob Bob Stone bob@example.org Authorize=1", "End of search: "]:
            if line not in history.splitlines():
                raise Failure(f"the history lacks {line!r}: {history!r}")
        for line in ["Login successful with status <ON LINE>", "User 12345 is Occupied", "User 67890 is On line",
                     "Message Sent 1"]:
            if line not in log.splitlines():
                raise Failure(f"the log lacks {line!r}: {log!r}")
        self.desktop.close_window(window)
        wait_for(f'"{TITLE}" to close', lambda: not mervo.shown_window("^" + TITLE), timeout=5)
        mervo.require_alive(f'"{TITLE}" was closed')
        with open(os.path.join(home, "ZanCQ.bkm"), "rb") as book:
            if book.read() != b"12345|Anna\r\n67890|Bob\r\n":
                raise Failure("the contact file changed")
        mervo.menu(*EXIT)
        if mervo.wait_exit(20) != 0:
            raise Failure(f"Mervo ended badly after Exit\n{mervo.output()}")
        print("ok: logged in to the scripted OSCAR server from the tray, contacts came on line, a message and a web "
              "address went both ways, a search by number found its user; the contact file kept as it was")

    def stop(self):
        self.desktop.stop()
        if self.peer:
            self.peer.terminate()
            self.peer.wait(10)


# Where the window's parts are, from its top left corner (measured on the desktop test's screenshots).
LAYOUT = {
    "uin": (123, 373),
    "url": (494, 373),
    "message": (372, 417),
    "send message": (407, 298),
    "send url": (407, 334),
    "search": (407, 262),
    "history": (609, 281),
    "log": (289, 71),
}


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--mervo", required=True)
    parser.add_argument("--peer", required=True, help="the oscar-peer program")
    parser.add_argument("--account", required=True, help="the icq-account program")
    parser.add_argument("--out", required=True, help="folder for the screenshots and logs")
    args = parser.parse_args()
    return run_session(Session, args, TOOLS)


if __name__ == "__main__":
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    sys.exit(main())
