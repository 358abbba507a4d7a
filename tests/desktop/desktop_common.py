# SPDX-License-Identifier: GPL-3.0-or-later
"""What the desktop tests share: an X display with a window manager and a tray host, and the real mervo program
on it, driven through its tray icon with the mouse and keyboard as a person would (xdotool)."""
import os
import re
import shutil
import subprocess
import tempfile
import time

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

    def clear_clipboard(self):
        # xclip stays behind to own the selection: nothing may wait for its output.
        subprocess.run(["xclip", "-selection", "clipboard", "-i", "/dev/null"], env=self.env,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=30, check=True)

    def clipboard(self):
        return self.x("xclip", "-o", "-selection", "clipboard", check=False)

    def shot(self, path):
        self.x("import", "-window", "root", path)

    def tray_icons(self):
        """The icons of mervo programs embedded in trayer's panel: window id -> the centre, on the screen."""
        icons = {}
        for panel in self.x("xdotool", "search", "--classname", "^panel$", check=False).split():
            tree = self.x("xwininfo", "-tree", "-id", panel, check=False)
            for icon in re.finditer(r'(0x[0-9a-f]+) [^(\n]*\("mervo" "Mervo"\)\s+(\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+)',
                                    tree):
                w, h, x, y = (int(v) for v in icon.groups()[1:])
                icons[icon.group(1)] = (x + w // 2, y + h // 2)
        return icons


class Mervo:
    """One mervo process with its own home; several may run at once, each told apart by its own tray icon."""

    def __init__(self, desktop, program, home, env=None, prefix=(), name="mervo"):
        self.desktop, self.program, self.home = desktop, program, home
        self.env = dict(desktop.env, MERVO_HOME=home, QT_QPA_PLATFORM="xcb", **(env or {}))
        self.prefix = list(prefix)
        self.log = os.path.join(desktop.scratch, name + ".log")
        self.proc = None
        self.icon = None

    def start(self):
        icons_before = set(self.desktop.tray_icons())
        self.proc = subprocess.Popen(self.prefix + [self.program], env=self.env, stdout=open(self.log, "ab"),
                                     stderr=subprocess.STDOUT)
        self.desktop.procs.append(self.proc)
        wait_for("the main window", lambda: self.require_running() and self.main_window() and
                 self.desktop.viewable(self.main_window()), timeout=30)
        self.icon = wait_for("the tray icon", lambda: next(
            (icon for icon in self.desktop.tray_icons() if icon not in icons_before), None))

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
        # Told from Qt's helper windows (also named "Mervo") by its role, which is its object name, and from
        # another Mervo's by its process.
        for window in self.desktop.windows("^Mervo$"):
            if '"MainForm"' in self.desktop.x("xprop", "-id", window, "WM_WINDOW_ROLE", check=False) and \
                    self.owns(window):
                return window
        return None

    def owns(self, window):
        pid = re.search(r"= (\d+)", self.desktop.x("xprop", "-id", window, "_NET_WM_PID", check=False))
        return pid is not None and self.proc is not None and int(pid.group(1)) == self.proc.pid

    def shown_window(self, name):
        return next((w for w in self.desktop.windows(name) if self.desktop.viewable(w) and self.owns(w)), None)

    def tray_icon(self):
        # Where this Mervo's icon is now: the tray host moves icons as others come and go.
        return self.desktop.tray_icons().get(self.icon)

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
ABOUT = ["Up", "Up", "Return"]
EXIT = ["Up", "Return"]


def run_session(make_session, args, tools):
    """Runs a session's steps on a fresh scratch folder; a failure is printed with a screenshot, and whatever
    happened, the session stops what it started and its logs join the screenshots in args.out."""
    missing = [tool for tool in tools if not shutil.which(tool)]
    if missing:
        print(f"FAIL: missing tools {missing} (scripts/packages/desktop.txt installs them)")
        return 1
    shutil.rmtree(args.out, ignore_errors=True)
    os.makedirs(args.out)
    scratch = tempfile.mkdtemp(prefix="mervo-desktop.")
    session = make_session(args, scratch)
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
        session.stop()
        for name in os.listdir(scratch):
            if name.endswith(".log"):
                shutil.copy(os.path.join(scratch, name), args.out)
        shutil.rmtree(scratch, ignore_errors=True)
