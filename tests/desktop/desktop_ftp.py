#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The tray's "ZanFTP" on a real X desktop (Xvfb, openbox, trayer), used as a person would, against a private FTP
server (tests/servers/ftp-peer-up.sh, python3-pyftpdlib) on loopback: the window opens from the tray, a saved site
is chosen from the drop-down and connected with Enter, a folder is entered by double-click, a file is fetched with
"Get File" and a local one sent with "Put File", byte for byte, and Disconnect says so in the log.

Screenshots of each step go to the --out folder, with the server's and the program's logs.
"""
import argparse
import os
import signal
import subprocess
import sys
import time

from desktop_common import EXIT, TOOLS, UTILITIES, Desktop, Failure, Mervo, run_session, wait_for

FTP = UTILITIES + ["Up"] * 5 + ["Return"]
TITLE = "ZanFTP"
HERE = os.path.dirname(os.path.abspath(__file__))


class Session:
    def __init__(self, args, scratch):
        self.args = args
        self.scratch = scratch
        self.desktop = Desktop(scratch)
        self.peer_env = os.path.join(scratch, "ftp-peer.env")
        self.peer = {}
        self.step = 0

    def shot(self, name):
        self.step += 1
        self.desktop.shot(os.path.join(self.args.out, f"{self.step:02d}-{name}.png"))

    def start_peer(self):
        subprocess.run(["bash", os.path.join(HERE, "..", "servers", "ftp-peer-up.sh"), self.peer_env], check=True,
                       timeout=60)
        with open(self.peer_env) as env:
            self.peer = dict(line.strip().split("=", 1) for line in env if "=" in line)

    def home(self):
        home = os.path.join(self.scratch, "home")
        os.makedirs(home)
        with open(os.path.join(home, "Mervo.ini"), "w") as ini:
            ini.write("[Main]\nAccountsSetupOffered=1\nNewsURL=http://127.0.0.1:9/news.txt\n")
        with open(os.path.join(home, "ZanFTP.bkm"), "wb") as sites:
            sites.write(b"elsewhere|192.0.2.1|nobody| |21\r\n")
            sites.write(f"test peer|127.0.0.1|{self.peer['FTP_USER']}|{self.peer['FTP_PASS']}|"
                        f"{self.peer['FTP_PORT']}\r\n".encode())
        return home

    def local(self):
        # The local pane starts in the user's home: the program's own, with one file to send.
        local = os.path.join(self.scratch, "user")
        os.makedirs(local)
        with open(os.path.join(local, "sent-from-desktop.txt"), "wb") as f:
            f.write(b"put through the window\r\n")
        return local

    def at(self, window, dx, dy, repeat=1):
        # A place in the window, from its top left corner.
        x, y, _, _ = self.desktop.geometry(window)
        self.desktop.x("xdotool", "mousemove", str(x + dx), str(y + dy))
        self.desktop.x("xdotool", "click", "--repeat", str(repeat), "--delay", "80", "1")
        time.sleep(0.3)

    def copy_log(self, window):
        self.at(window, *LAYOUT["log"])
        self.desktop.clear_clipboard()
        self.desktop.key("ctrl+a", "ctrl+c")
        time.sleep(0.3)
        return self.desktop.clipboard().splitlines()

    def expect_log(self, window, line, timeout=15):
        wait_for(f"{line!r} in the log", lambda: line in self.copy_log(window), timeout=timeout, step=0.5)

    def run(self):
        self.start_peer()
        home = self.home()
        local = self.local()
        self.desktop.start()
        mervo = Mervo(self.desktop, self.args.mervo, home, env={"HOME": local}, name="mervo-ftp")
        mervo.start()
        mervo.menu(*FTP)
        window = wait_for(f'the window "{TITLE}"', lambda: mervo.shown_window("^" + TITLE + "$"))
        self.desktop.x("xdotool", "windowactivate", "--sync", window)
        self.shot("ftp-opened")
        # The saved site, second in the drop-down: chosen with the keyboard, it fills the connection fields.
        self.at(window, *LAYOUT["sites"])
        self.desktop.key("Down", "Return")
        time.sleep(0.5)
        self.at(window, *LAYOUT["host"])
        self.desktop.key("Return")
        self.expect_log(window, "Connected to 127.0.0.1")
        time.sleep(1)
        self.shot("ftp-connected")
        # "pub" is the second folder of the server's home (folders first, "incoming" before it): a double-click
        # enters it.
        self.at(window, *LAYOUT["remote second"], repeat=2)
        time.sleep(2)
        self.shot("ftp-in-pub")
        # In /pub, blob.bin is chosen by typing the start of its name in the list, and fetched with "Get File".
        self.at(window, *LAYOUT["remote second"])
        self.desktop.x("xdotool", "type", "--delay", "30", "blob")
        time.sleep(0.3)
        self.at(window, *LAYOUT["get"])
        wait_for("blob.bin fetched", lambda: os.path.exists(os.path.join(local, "blob.bin")) and
                 os.path.getsize(os.path.join(local, "blob.bin")) == 3145728, timeout=30)
        with open(os.path.join(local, "blob.bin"), "rb") as got, \
                open(os.path.join(self.peer["FTP_HOME"], "pub", "blob.bin"), "rb") as served:
            if got.read() != served.read():
                raise Failure("the fetched file differs from the server's")
        self.shot("ftp-got")
        # The local pane, listed when the window opened, holds the one file to send: chosen the same way, put with
        # "Put File".
        self.at(window, *LAYOUT["local second"])
        self.desktop.x("xdotool", "type", "--delay", "30", "sent")
        time.sleep(0.3)
        self.at(window, *LAYOUT["put"])
        sent = os.path.join(self.peer["FTP_HOME"], "pub", "sent-from-desktop.txt")
        wait_for("the file at the server", lambda: os.path.exists(sent) and os.path.getsize(sent) == 24, timeout=30)
        with open(sent, "rb") as f:
            if f.read() != b"put through the window\r\n":
                raise Failure("the sent file differs from the local one")
        self.shot("ftp-put")
        self.at(window, *LAYOUT["disconnect"])
        self.expect_log(window, "Disconnected from 127.0.0.1")
        self.shot("ftp-disconnected")
        self.desktop.close_window(window)
        wait_for(f'"{TITLE}" to close', lambda: not mervo.shown_window("^" + TITLE + "$"), timeout=10)
        mervo.require_alive(f'"{TITLE}" was closed')
        mervo.menu(*EXIT)
        if mervo.wait_exit(20) != 0:
            raise Failure(f"Mervo ended badly after Exit\n{mervo.output()}")
        print("ok: ZanFTP from the tray connected to a saved site, entered a folder, got a file and put one byte for "
              "byte, and disconnected")

    def stop(self):
        self.desktop.stop()
        subprocess.run(["bash", os.path.join(HERE, "..", "servers", "ftp-peer-down.sh"), self.peer_env], timeout=30)


# Where the window's parts are, from its top left corner (measured on the desktop test's screenshots).
LAYOUT = {
    "sites": (279, 40),
    "host": (60, 93),
    "remote second": (306, 179),
    "get": (132, 40),
    "put": (165, 40),
    "local second": (71, 179),
    "disconnect": (52, 40),
    "log": (271, 372),
}


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--mervo", required=True)
    parser.add_argument("--out", required=True, help="folder for the screenshots and logs")
    args = parser.parse_args()
    return run_session(Session, args, TOOLS)


if __name__ == "__main__":
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    sys.exit(main())
