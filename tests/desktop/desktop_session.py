#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Mervo on a real X desktop, used as a person would: Xvfb with a window manager (openbox) and a tray host
(trayer), the real mervo program, the tray menu opened with the mouse and walked with the keyboard (xdotool),
windows closed through the window manager. Each step checks what the user would see: Mervo still running after
each window closes, a second start bringing the first one's window back, the read-mails window listing the demo's
four messages (read back through the clipboard, cell by cell), and "Exit" ending it with its settings saved.

Any missing tool or peer is a failure, never a skip. Screenshots of each step go to the --out folder.
"""
import argparse
import http.server
import os
import re
import shutil
import signal
import subprocess
import sys
import threading
import time

from desktop_common import (ABOUT, ACCOUNTS_SETUP, CALENDAR, CHANGE_SKIN, CHAT, CLOCK, EXIT, HIDE_MERVO, MAIN_SETUP,
                            READ_MAILS, SKIN_HUE, TOOLS, TRACE_ROUTE, WHOIS, Desktop, Failure, Mervo, run_session, wait_for)

DEMO_SUBJECTS = ["Lunch on Friday?", "The photos from the trip", "Minutes of the meeting", "Build is green again"]


class NewsServer:
    """The About window's news host, on loopback: it serves the project's docs/news.txt and counts requests."""

    def __init__(self):
        path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "docs", "news.txt")
        with open(path, "rb") as news:
            body = news.read()
        self.requests = 0
        owner = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                owner.requests += 1
                self.send_response(200)
                self.send_header("Content-Type", "text/plain; charset=utf-8")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def url(self):
        return f"http://127.0.0.1:{self.server.server_address[1]}/news.txt"

    def stop(self):
        self.server.shutdown()
        self.server.server_close()


# The test skins: the home gets "Tiny", a 60 x 110 window picture, not in force at the start.
SKINS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "skins")


class Session:
    def __init__(self, args, scratch):
        self.args = args
        self.desktop = Desktop(scratch)
        self.home = os.path.join(scratch, "home")
        self.mervo = None
        self.peers = None
        self.news = None
        self.step = 0

    def shot(self, name):
        self.step += 1
        self.desktop.shot(os.path.join(self.args.out, f"{self.step:02d}-{name}.png"))

    def empty_mailbox(self, peers):
        # Left as the other tests of the peers expect it: empty, Dovecot's uid list gone.
        maildir = os.path.join(peers["MERVO_PEERS_DIR"], "mail", self.args.user, "Maildir")
        for sub in ("new", "cur", "tmp"):
            for name in os.listdir(os.path.join(maildir, sub)):
                os.remove(os.path.join(maildir, sub, name))
        for name in os.listdir(maildir):
            if name.startswith("dovecot") and os.path.isfile(os.path.join(maildir, name)):
                os.remove(os.path.join(maildir, name))

    def finished_checks(self):
        # Dovecot logs each POP3 session of the demo user that ended with QUIT.
        log = os.path.join(self.peers["MERVO_PEERS_DIR"], "dovecot", "dovecot.log")
        with open(log, errors="replace") as text:
            return sum(1 for line in text if f"pop3({self.args.user})" in line and "Logged out" in line)

    def prepare_home(self, peers):
        os.makedirs(self.home)
        with open(os.path.join(self.home, "Mervo.ini"), "w") as ini:
            # One check at start; the long interval keeps the menu's check items enabled afterwards.
            # The About window's news comes from loopback, never from the default host.
            ini.write(f"[Main]\nOnlyMsgCount=0\nNewsURL={self.news.url()}\n"
                      f"[IPPop]\nPopTimer=60\nCAFile={peers['MERVO_CA_FILE']}\n")
        result = subprocess.run([self.args.demo_mailbox, self.args.peers_env, self.args.user, self.home,
                                 self.args.cli], capture_output=True, text=True)
        if result.returncode != 0 or result.stdout.strip() != str(len(DEMO_SUBJECTS)):
            raise Failure(f"the demo mailbox could not be made: {result.stderr.strip()}")
        shutil.copytree(os.path.join(SKINS, "Tiny"), os.path.join(self.home, "Skins", "Tiny"))

    def skin_chosen_reskins(self):
        title = "Browse and Choose skins"
        self.mervo.menu(*CHANGE_SKIN)
        window = wait_for(f'the window "{title}"', lambda: self.desktop.shown_window("^" + title))
        w, h = self.desktop.geometry(window)[2:]
        if (w, h) != (418, 299):
            raise Failure(f"the skin chooser is {w} x {h}, not 418 x 299")
        # The installed skins are listed beside the home's "Tiny"; the focus starts in the list, where typing
        # its first letter selects it, and Enter takes it.
        self.desktop.x("xdotool", "windowactivate", "--sync", window)
        self.desktop.key("t")
        time.sleep(0.5)
        self.shot("skin-chooser")
        self.desktop.key("Return")
        wait_for(f'"{title}" to close', lambda: not self.desktop.shown_window("^" + title), timeout=5)
        wait_for("the main window to wear Tiny (60 x 110)",
                 lambda: self.desktop.geometry(self.mervo.main_window())[2:] == (60, 110), timeout=5)
        with open(os.path.join(self.home, "Mervo.ini")) as ini:
            if "Skin=Tiny" not in ini.read():
                raise Failure('"Change skin" did not store the skin in Mervo.ini')
        self.mervo.require_alive("a skin change")
        self.shot("skin-changed")
        print('ok: "Change Skin" opened the chooser, and "Change skin" put Tiny on the main window and in Mervo.ini')

    def setup_opens_palette_and_note(self):
        # The main setup window's own buttons, at their places in its 680 x 386 client area.
        title = "Mervo Main Setup"
        self.mervo.menu(*MAIN_SETUP)
        setup = wait_for(f'the window "{title}"', lambda: self.desktop.shown_window("^" + title))
        x, y, w, h = self.desktop.geometry(setup)
        if (w, h) != (680, 386):
            raise Failure(f"the main setup window is {w} x {h}, not 680 x 386: its buttons are elsewhere")
        self.desktop.click(x + 529, y + 242)  # "Change palette"
        self.fixed_dialog("Mervo components palette", (325, 240), "palette")
        self.desktop.click(x + 191, y + 24)  # the "Mails notification" page
        self.desktop.click(x + 29, y + 217)  # "Use a Talking character ..."
        self.fixed_dialog("Informations about using the talking character", None, "character-note")
        self.desktop.close_window(setup)
        wait_for(f'"{title}" to close', lambda: not self.desktop.shown_window("^" + title), timeout=5)
        self.mervo.require_alive("the setup window's palette and character note were closed")
        print('ok: the main setup window opens "Mervo components palette" and the talking character note')

    def fixed_dialog(self, title, size, shot):
        window = wait_for(f'the window "{title}"', lambda: self.desktop.shown_window("^" + re.escape(title)))
        w, h = self.desktop.geometry(window)[2:]
        if size and (w, h) != size:
            raise Failure(f'"{title}" is {w} x {h}, not {size[0]} x {size[1]}')
        self.shot(shot)
        self.desktop.x("xdotool", "windowactivate", "--sync", window)
        self.desktop.key("Escape")
        wait_for(f'"{title}" to close', lambda: not self.desktop.shown_window("^" + re.escape(title)), timeout=5)

    def open_and_close(self, keys, title, how, hidden=False):
        self.mervo.menu(*keys)
        window = wait_for(f'the window "{title}"', lambda: self.desktop.shown_window("^" + re.escape(title)))
        self.shot(title.replace(" ", "-").lower() + ("-hidden-main" if hidden else ""))
        if how == "close":
            self.desktop.close_window(window)
        else:
            self.desktop.x("xdotool", "windowactivate", "--sync", window)
            self.desktop.key(*how.split())
        wait_for(f'"{title}" to close', lambda: not self.desktop.shown_window("^" + re.escape(title)), timeout=5)
        self.mervo.require_alive(f'"{title}" was closed ({how})' + (" with the main window hidden" if hidden else ""))
        print(f'ok: "{title}" opened from the tray and closed ({how}); Mervo runs on')

    def read_mails_lists_demo(self):
        self.mervo.menu(*READ_MAILS)
        title = "Read mails content"
        window = wait_for(f'the window "{title}"', lambda: self.desktop.shown_window("^" + title))
        x, y, w, h = self.desktop.geometry(window)
        # Its commands come a moment after it shows: until the grid is filled, "Check Mails" (the second of the
        # five buttons at the bottom) is pressed again (a press while it is greyed does nothing).
        def listed():
            self.desktop.click(x + w * 3 // 10, y + h - 23)
            time.sleep(2)
            return self.grid_text(x, y, w, h)

        try:
            cells = wait_for("the four demo messages in the grid", listed, timeout=30, step=0.5)
        except Failure as error:
            self.shot("read-mails-empty")
            # Mervo lists mail only when the machine has an address other than loopback ("IsConnected").
            addresses = subprocess.run(["ip", "-4", "-o", "addr", "show", "up"], capture_output=True, text=True)
            raise Failure(f"{error}; the machine's IPv4 addresses: {addresses.stdout.strip()!r}")
        self.shot("read-mails")
        missing = [s for s in DEMO_SUBJECTS if s not in cells]
        if missing:
            raise Failure(f"the read-mails window does not list {missing}; its cells: {cells}")
        self.desktop.close_window(window)
        wait_for(f'"{title}" to close', lambda: not self.desktop.shown_window("^" + title), timeout=5)
        self.mervo.require_alive(f'"{title}" was closed')
        print("ok: the read-mails window lists the four demo messages")

    def grid_text(self, x, y, w, h):
        # Into the grid (its empty lower part), to its first cell, then each cell copied as a user would.
        self.desktop.click(x + w // 2, y + h * 3 // 4)
        self.desktop.key("ctrl+Home")
        cells = []
        for _ in DEMO_SUBJECTS:
            for _ in range(6):
                self.desktop.key("ctrl+c")
                cells.append(self.desktop.clipboard())
                self.desktop.key("Right")
            self.desktop.key("Home", "Down")
        listed = [s for s in DEMO_SUBJECTS if s in cells]
        return cells if len(listed) == len(DEMO_SUBJECTS) else None

    def second_start_raises_first(self):
        self.mervo.menu(*HIDE_MERVO)
        main = self.mervo.main_window()
        wait_for("the main window to hide", lambda: not self.desktop.viewable(main), timeout=5)
        second = subprocess.run([self.args.mervo], env=self.mervo.env, capture_output=True, text=True, timeout=30)
        if second.returncode != 0 or "brought forward" not in second.stderr:
            raise Failure(f"a second start gave exit {second.returncode}: {second.stderr.strip()}")
        wait_for("the first Mervo's window to come back", lambda: self.desktop.viewable(main), timeout=5)
        active = self.desktop.x("xdotool", "getactivewindow", check=False).strip()
        self.shot("second-start")
        if not active or int(active) != int(main):
            raise Failure(f"the main window came back but is not the active window ({active} is)")
        self.mervo.require_alive("a second start")
        print("ok: a second start brings the first one's window forward and ends")

    def exit_ends(self):
        ini = os.path.join(self.home, "Mervo.ini")
        self.mervo.menu(*EXIT)
        code = self.mervo.wait_exit(20)
        if code != 0:
            raise Failure(f"Mervo ended with {code} after Exit\n{self.mervo.output()}")
        with open(ini) as text:
            if "TransParency=" not in text.read():
                raise Failure("Exit ended Mervo without saving its window place (EndMervo did not run)")
        print("ok: Exit ends Mervo, and its shutdown saved the window place")

    def fixed_window(self, keys, title, size, shot, close):
        # Opens a fixed-size window from the tray, checks its size, and closes it with close(window, x, y).
        self.mervo.menu(*keys)
        window = wait_for(f'the window "{title}"', lambda: self.desktop.shown_window("^" + re.escape(title)))
        x, y, w, h = self.desktop.geometry(window)
        if (w, h) != size:
            raise Failure(f'"{title}" is {w} x {h}, not {size[0]} x {size[1]}')
        self.shot(shot)
        close(window, x, y)
        wait_for(f'"{title}" to close', lambda: not self.desktop.shown_window("^" + re.escape(title)), timeout=5)
        self.mervo.require_alive(f'"{title}" was closed')
        print(f'ok: "{title}" opened from the tray, is {size[0]} x {size[1]} and closed; Mervo runs on')

    def calendar_opens_and_closes(self):
        # Frameless: it is closed by its own close button, in its top right corner.
        self.fixed_window(CALENDAR, "Year Calendar", (229, 171), "year-calendar",
                          lambda window, x, y: self.desktop.click(x + 218, y + 7))

    def skin_hue_opens_and_closes(self):
        # The demo runs on the built-in skin: the window says that its colours cannot be stored.
        self.fixed_window(SKIN_HUE, "Skin colors and hue", (274, 281), "skin-hue",
                          lambda window, x, y: self.desktop.close_window(window))

    def about_fetches_news(self):
        # Run once Mervo has listed mail, so it knows itself connected: the news is asked for a second later.
        self.mervo.menu(*ABOUT)
        window = wait_for('the window "About Mervo"', lambda: self.desktop.shown_window("^About Mervo$"))
        x, y, w, h = self.desktop.geometry(window)
        if (w, h) != (377, 155):
            raise Failure(f"the About window is {w} x {h}, not 377 x 155")
        wait_for("the About window's news request", lambda: self.news.requests, timeout=10)
        time.sleep(2)
        self.step += 1
        self.desktop.x("import", "-window", window, os.path.join(self.args.out, f"{self.step:02d}-about.png"))
        self.desktop.close_window(window)
        wait_for('"About Mervo" to close', lambda: not self.desktop.shown_window("^About Mervo$"), timeout=5)
        self.mervo.require_alive('"About Mervo" was closed')
        if self.news.requests != 1:
            raise Failure(f"one About window asked for the news {self.news.requests} times")
        print('ok: "About Mervo" opened from the tray, asked the news host once and closed; Mervo runs on')

    def run(self):
        self.peers = read_peers(self.args.peers_env)
        self.news = NewsServer()
        self.prepare_home(self.peers)
        self.desktop.start()
        checks_before = self.finished_checks()
        self.mervo = Mervo(self.desktop, self.args.mervo, self.home)
        self.mervo.start()
        # While a check runs the menu's check and setup items are disabled, and the keyboard walks past them.
        wait_for("the first check to end", lambda: self.finished_checks() > checks_before, timeout=90)
        time.sleep(1)
        self.shot("started")
        self.open_and_close(MAIN_SETUP, "Mervo Main Setup", "close")
        # Escape cancels it and Enter accepts it, wherever the first focus is.
        self.open_and_close(MAIN_SETUP, "Mervo Main Setup", "Escape")
        self.open_and_close(MAIN_SETUP, "Mervo Main Setup", "Return")
        with open(os.path.join(self.home, "Mervo.ini")) as ini:
            if "HintsType=" not in ini.read():
                raise Failure('"Accept" in the main setup saved nothing')
        self.open_and_close(ACCOUNTS_SETUP, "Accounts Setup", "close")
        self.setup_opens_palette_and_note()
        self.calendar_opens_and_closes()
        self.open_and_close(CHAT, "Chat with friends", "close")
        self.open_and_close(TRACE_ROUTE, "Trace route", "close")
        self.open_and_close(CLOCK, "Synchronize System clock", "close")
        self.open_and_close(WHOIS, "Whois query", "close")
        self.skin_hue_opens_and_closes()
        self.read_mails_lists_demo()
        self.skin_chosen_reskins()
        self.about_fetches_news()
        self.mervo.menu(*HIDE_MERVO)
        wait_for("the main window to hide", lambda: not self.desktop.viewable(self.mervo.main_window()), timeout=5)
        self.open_and_close(ACCOUNTS_SETUP, "Accounts Setup", "close", hidden=True)
        self.second_start_raises_first()
        self.exit_ends()

    def stop(self):
        self.desktop.stop()
        if self.news:
            self.news.stop()
        if self.peers:
            self.empty_mailbox(self.peers)


def read_peers(path):
    if not path or not os.path.isfile(path):
        raise Failure(f"no mail peers: {path!r} (the MailPeers fixture writes it)")
    with open(path) as env:
        return dict(line.strip().split("=", 1) for line in env if re.match(r"^MERVO_[A-Z0-9_]+=", line))


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--mervo", required=True)
    parser.add_argument("--cli", required=True)
    parser.add_argument("--demo-mailbox", required=True)
    parser.add_argument("--peers-env", default=os.environ.get("MERVO_PEERS_ENV"))
    parser.add_argument("--user", default="frank", help="the peers' mailbox the demo messages go to")
    parser.add_argument("--out", required=True, help="folder for the screenshots and logs")
    args = parser.parse_args()
    return run_session(Session, args, TOOLS)

if __name__ == "__main__":
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    sys.exit(main())
