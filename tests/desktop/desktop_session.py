#!/usr/bin/env python3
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
import tempfile
import threading
import time

DEMO_SUBJECTS = ["Lunch on Friday?", "The photos from the trip", "Minutes of the meeting", "Build is green again"]
TOOLS = ["Xvfb", "openbox", "trayer", "xdotool", "xwininfo", "xprop", "xclip", "import"]


class Failure(Exception):
    pass


def wait_for(what, predicate, timeout=15.0, step=0.1):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure(f"timed out after {timeout:.0f} s waiting for {what}")
        time.sleep(step)


class Desktop:
    """An X display with a window manager and a tray host; everything started is stopped by its pid."""

    def __init__(self, scratch):
        self.scratch = scratch
        self.procs = []
        self.env = dict(os.environ)
        self.env.pop("QT_QPA_PLATFORM", None)
        self.env["XDG_RUNTIME_DIR"] = os.path.join(scratch, "run")
        os.makedirs(self.env["XDG_RUNTIME_DIR"], mode=0o700)

    def spawn(self, name, args):
        log = open(os.path.join(self.scratch, name + ".log"), "wb")
        proc = subprocess.Popen(args, env=self.env, stdout=log, stderr=subprocess.STDOUT, pass_fds=())
        self.procs.append(proc)
        return proc

    def start(self):
        read_end, write_end = os.pipe()
        xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24", "-nolisten",
                                 "tcp"], env=self.env, pass_fds=(write_end,),
                                stdout=subprocess.DEVNULL, stderr=open(os.path.join(self.scratch, "xvfb.log"), "wb"))
        self.procs.append(xvfb)
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            number = pipe.readline().strip()
        if not number:
            raise Failure("Xvfb did not start (see xvfb.log)")
        self.env["DISPLAY"] = ":" + number
        self.spawn("openbox", ["openbox", "--sm-disable"])
        wait_for("the window manager", lambda: "_NET_SUPPORTING_WM_CHECK(WINDOW)" in self.x("xprop", "-root"))
        self.spawn("trayer", ["trayer", "--edge", "bottom", "--align", "right", "--widthtype", "request",
                              "--height", "32", "--SetDockType", "true", "--transparent", "false", "--expand", "true"])
        wait_for("the tray host", lambda: self.x("xdotool", "search", "--class", "trayer", check=False).strip())

    def stop(self):
        for proc in reversed(self.procs):
            if proc.poll() is None:
                proc.terminate()
                try:
                    proc.wait(5)
                except subprocess.TimeoutExpired:
                    proc.kill()
                    proc.wait()

    def x(self, *args, check=True):
        result = subprocess.run(args, env=self.env, capture_output=True, text=True, timeout=30)
        if check and result.returncode != 0:
            raise Failure(f"{' '.join(args)} failed: {result.stderr.strip()}")
        return result.stdout

    def key(self, *keys):
        self.x("xdotool", "key", "--delay", "60", *keys)

    def click(self, x, y, button=1):
        self.x("xdotool", "mousemove", str(x), str(y), "click", str(button))

    def windows(self, name):
        return self.x("xdotool", "search", "--name", name, check=False).split()

    def viewable(self, window):
        return "IsViewable" in self.x("xwininfo", "-id", window, check=False)

    def geometry(self, window):
        info = self.x("xwininfo", "-id", window)
        value = {key: int(re.search(key + r":\s+(-?\d+)", info).group(1))
                 for key in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height")}
        return (value["Absolute upper-left X"], value["Absolute upper-left Y"], value["Width"], value["Height"])

    def shown_window(self, name):
        return next((w for w in self.windows(name) if self.viewable(w)), None)

    def close_window(self, window):
        # As a user closes it: activated, then the window manager's close key (openbox: Alt+F4).
        self.x("xdotool", "windowactivate", "--sync", window)
        self.key("--clearmodifiers", "alt+F4")

    def clipboard(self):
        return self.x("xclip", "-o", "-selection", "clipboard", check=False)

    def shot(self, path):
        self.x("import", "-window", "root", path)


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


class Mervo:
    def __init__(self, desktop, program, home):
        self.desktop, self.program, self.home = desktop, program, home
        self.env = dict(desktop.env, MERVO_HOME=home, QT_QPA_PLATFORM="xcb")
        self.log = os.path.join(desktop.scratch, "mervo.log")
        self.proc = None

    def start(self):
        self.proc = subprocess.Popen([self.program], env=self.env, stdout=open(self.log, "ab"),
                                     stderr=subprocess.STDOUT)
        self.desktop.procs.append(self.proc)
        wait_for("the main window", lambda: self.require_running() and self.main_window() and
                 self.desktop.viewable(self.main_window()), timeout=30)
        wait_for("the tray icon", self.tray_icon)

    def require_running(self):
        if not self.alive():
            raise Failure(f"Mervo ended at start (exit {self.proc.returncode})\n{self.output()}")
        return True

    def alive(self):
        return self.proc.poll() is None

    def require_alive(self, after):
        # A quit takes a moment to show: watch for a second before calling it alive.
        deadline = time.monotonic() + 1.0
        while time.monotonic() < deadline:
            if not self.alive():
                raise Failure(f"Mervo ended (exit {self.proc.returncode}) after {after}\n{self.output()}")
            time.sleep(0.1)

    def output(self):
        with open(self.log, errors="replace") as log:
            return log.read()[-3000:]

    def main_window(self):
        # Told from Qt's helper windows (also named "Mervo") by its role, which is its object name.
        for window in self.desktop.windows("^Mervo$"):
            if '"MainForm"' in self.desktop.x("xprop", "-id", window, "WM_WINDOW_ROLE", check=False):
                return window
        return None

    def tray_icon(self):
        # The icon is embedded in trayer's panel: the window of class mervo inside it.
        for panel in self.desktop.x("xdotool", "search", "--classname", "^panel$", check=False).split():
            tree = self.desktop.x("xwininfo", "-tree", "-id", panel, check=False)
            icon = re.search(r'\("mervo" "Mervo"\)\s+(\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+)', tree)
            if icon:
                w, h, x, y = (int(v) for v in icon.groups())
                return (x + w // 2, y + h // 2)
        return None

    def menu(self, *keys):
        """Opens the tray menu with a right click on the icon and walks it with the keyboard."""
        def shown():
            return set(self.desktop.x("xdotool", "search", "--onlyvisible", "--classname", "mervo",
                                      check=False).split())

        # A click that lands while the window manager is still busy with a window that just closed can be
        # swallowed (seen once in ten runs under load): a user would click again, and so does the test.
        for attempt in range(3):
            before = shown()
            self.desktop.click(*self.tray_icon(), button=3)
            try:
                wait_for("the tray menu", lambda: shown() - before, timeout=5)
                break
            except Failure:
                if attempt == 2:
                    raise
                self.desktop.key("Escape")
        # The pointer, left on the icon, may rest on an item of the menu that opened over it: that item would be
        # where the keys start. Moved off the menu, it leaves none chosen, so the walk starts at an end.
        self.desktop.x("xdotool", "mousemove", "400", "300")
        time.sleep(0.2)
        self.desktop.key(*keys)

    def wait_exit(self, timeout):
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise Failure(f"Mervo still runs {timeout} s after being told to end")


# The tray menu from its ends: Down from the top, Up from the bottom (separators are skipped).
READ_MAILS = ["Down"] * 8 + ["Return"]
SKIN_HUE = ["Down"] * 6 + ["Return"]
HIDE_MERVO = ["Down", "Down", "Return"]
MAIN_SETUP = ["Up"] * 6 + ["Return"]
ACCOUNTS_SETUP = ["Up"] * 5 + ["Return"]
CALENDAR = ["Up"] * 4 + ["Return"]
# The "Internet Utilities" submenu opens on its first item; Up from there wraps to its last, "Whois query".
UTILITIES = ["Up"] * 7 + ["Right", "Up"]
WHOIS = UTILITIES + ["Return"]
CLOCK = UTILITIES + ["Up", "Return"]
TRACE_ROUTE = UTILITIES + ["Up"] * 2 + ["Return"]
CHAT = UTILITIES + ["Up"] * 3 + ["Return"]
CHANGE_SKIN = ["Down"] * 5 + ["Return"]
# The test skins: the home gets "Tiny", a 60 x 110 window picture, not in force at the start.
SKINS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "skins")
ABOUT = ["Up", "Up", "Return"]
EXIT = ["Up", "Return"]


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
        self.shot("skin-chooser")
        # "Tiny", the only skin, is selected; the focus starts in the list, and "Change skin" comes next.
        self.desktop.x("xdotool", "windowactivate", "--sync", window)
        self.desktop.key("Tab", "space")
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
        # Its first focus is on "Cancel", with "Accept" before it.
        self.open_and_close(MAIN_SETUP, "Mervo Main Setup", "space")
        self.open_and_close(MAIN_SETUP, "Mervo Main Setup", "shift+Tab space")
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
    missing = [tool for tool in TOOLS if not shutil.which(tool)]
    if missing:
        print(f"FAIL: missing tools {missing} (scripts/packages/desktop.txt installs them)")
        return 1
    shutil.rmtree(args.out, ignore_errors=True)
    os.makedirs(args.out)
    scratch = tempfile.mkdtemp(prefix="mervo-desktop.")
    session = Session(args, scratch)
    try:
        session.run()
        return 0
    except (Failure, subprocess.SubprocessError, OSError) as error:
        try:
            session.shot("failure")
        except Exception:
            pass
        print(f"FAIL: {error}")
        return 1
    finally:
        session.desktop.stop()
        if session.news:
            session.news.stop()
        if session.peers:
            session.empty_mailbox(session.peers)
        for name in os.listdir(scratch):
            if name.endswith(".log"):
                shutil.copy(os.path.join(scratch, name), args.out)
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    sys.exit(main())
