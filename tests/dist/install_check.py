#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""An installed Mervo, as a package puts it on a machine: the build installed into a temporary prefix, its tree
compared with the expected files, the desktop entry, AppStream data and manual pages validated, the installed
mervo-cli run, and the installed mervo started on a real X desktop with an empty settings folder. It must draw
its window with the installed Default skin (not the built-in one) and find its sounds and characters (the main
setup window warns when it does not; a copy of the program with no data beside it shows that the check sees
the warning). The hue of the installed Default skin, turned from the tray, is kept in the user's own copy of the
skin's coord.ini and read back from there at the next start; the installed file is never written."""
import argparse
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "desktop"))
from desktop_common import (EXIT, MAIN_SETUP, SKIN_HUE, TOOLS, Desktop, Failure, Mervo, run_session,  # noqa: E402
                            wait_for)

APP_ID = "org.example.mervo"
# Mervo's licence as SPDX names it (tests/dist/check_licence.py checks the files that name it).
LICENCE = "GPL-3.0-or-later"
SETUP_TITLE = "Mervo Main Setup"


def run(*args, **kwargs):
    result = subprocess.run(args, capture_output=True, text=True, timeout=120, **kwargs)
    if result.returncode != 0:
        raise Failure(f"{' '.join(args)} failed ({result.returncode}): {result.stdout}{result.stderr}")
    return result


def tree(root):
    found = []
    for folder, _, files in os.walk(root):
        for name in files:
            found.append(os.path.relpath(os.path.join(folder, name), root))
    return sorted(found)


class TracedMervo(Mervo):
    """A Mervo started under strace: its windows belong to strace's child, not to the process started."""

    def owns(self, window):
        pid = re.search(r"= (\d+)", self.desktop.x("xprop", "-id", window, "_NET_WM_PID", check=False))
        if pid is None or self.proc is None:
            return False
        try:
            with open(f"/proc/{pid.group(1)}/status") as status:
                parent = int(re.search(r"^PPid:\s+(\d+)", status.read(), re.M).group(1))
        except OSError:
            return False
        return parent == self.proc.pid


class Session:
    def __init__(self, args, scratch):
        self.args = args
        self.scratch = scratch
        self.prefix = os.path.join(scratch, "prefix")
        self.desktop = Desktop(scratch)

    def shot(self, name):
        self.desktop.shot(os.path.join(self.args.out, f"{name}.png"))

    def install(self):
        run("cmake", "--install", self.args.build, "--prefix", self.prefix)
        with open(self.args.expected) as listing:
            expected = sorted(line.strip() for line in listing if line.strip() and not line.startswith("#"))
        installed = tree(self.prefix)
        missing = sorted(set(expected) - set(installed))
        extra = sorted(set(installed) - set(expected))
        if missing or extra:
            raise Failure(f"the installed tree differs from {self.args.expected}:\n  missing: {missing}\n"
                          f"  not expected: {extra}")
        print(f"ok: {len(installed)} files installed as expected")

    def validate(self):
        share = os.path.join(self.prefix, "share")
        run("desktop-file-validate", os.path.join(share, "applications", APP_ID + ".desktop"))
        result = run("appstreamcli", "validate", "--no-net", "--pedantic",
                     os.path.join(share, "metainfo", APP_ID + ".metainfo.xml"))
        if "Validation was successful." not in result.stdout:
            raise Failure(f"appstreamcli has remarks:\n{result.stdout}")
        for page in ("mervo.1.gz", "mervo-cli.1.gz"):
            result = run("man", "--warnings", "-l", os.path.join(share, "man", "man1", page),
                         env=dict(os.environ, MANWIDTH="80", MAN_KEEP_FORMATTING="0"))
            if result.stderr.strip():
                raise Failure(f"man warns about {page}:\n{result.stderr}")
        print("ok: desktop entry, AppStream data and manual pages validate")

    def command_line(self):
        cli = os.path.join(self.prefix, "bin", "mervo-cli")
        # Both programs name their version and the licence; mervo answers without a display.
        for program in ("mervo-cli", "mervo"):
            lines = run(os.path.join(self.prefix, "bin", program), "--version",
                        env=dict(os.environ, DISPLAY="", WAYLAND_DISPLAY="")).stdout.splitlines()
            licence = "".join(lines[1:2])
            if lines[:1] != [f"{program} {self.args.version}"] or not licence.startswith(f"Licence {LICENCE}:"):
                raise Failure(f"installed {program} --version says {lines!r}")
        version = f"mervo-cli {self.args.version}"
        dumped = json.loads(run(cli, "dump", self.args.fixture).stdout)
        if dumped.get("Subject") != self.args.fixture_subject:
            raise Failure(f"installed mervo-cli dump gave the subject {dumped.get('Subject')!r}")
        print(f"ok: installed mervo-cli: {version}, dump of {os.path.basename(self.args.fixture)}")

    def opened_files(self, trace):
        with open(trace, errors="replace") as log:
            return re.findall(r'open(?:at)?\([^"]*"([^"]+)"[^)]*\)\s*=\s*\d+', log.read())

    def start_mervo(self, program, name, home=None):
        if home is None:
            home = os.path.join(self.scratch, name + "-home")
            os.makedirs(home)
        trace = os.path.join(self.scratch, name + ".strace")
        # LeakSanitizer cannot work under ptrace; the other tests look for leaks.
        asan = (os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0").lstrip(":")
        mervo = TracedMervo(self.desktop, program, home, name=name,
                            env={"ASAN_OPTIONS": asan},
                      prefix=["strace", "-qq", "-e", "trace=open,openat", "-o", trace])
        mervo.start()
        return mervo, trace

    def setup_windows(self, mervo):
        # Qt adds the program's name to the titles: "Mervo Main Setup — Mervo".
        return [w for w in self.desktop.windows("^" + SETUP_TITLE) if self.desktop.viewable(w) and mervo.owns(w)]

    def warnings(self, mervo):
        """The message boxes of the main setup window: its shown windows that stand over another window of
        the same title (WM_TRANSIENT_FOR), the window itself perhaps not yet shown."""
        setup = set(self.desktop.windows("^" + SETUP_TITLE))
        boxes = []
        for window in self.setup_windows(mervo):
            owner = re.search(r"# (0x[0-9a-f]+)", self.desktop.x("xprop", "-id", window, "WM_TRANSIENT_FOR",
                                                                   check=False))
            if owner and str(int(owner.group(1), 16)) in setup:
                boxes.append(window)
        return boxes

    def setup_warns(self, mervo):
        """Opens the main setup window from the tray; it warns (a box over it) when a data folder is missing.
        Answers whether it warned."""
        mervo.menu(*MAIN_SETUP)
        wait_for("the main setup window", lambda: self.setup_windows(mervo))
        time.sleep(1.5)
        return bool(self.warnings(mervo))

    def close_setup(self, mervo, warned):
        # One box for each missing folder, one after the other.
        for _ in range(4 if warned else 0):
            if not self.warnings(mervo):
                break
            self.desktop.key("Escape")
            time.sleep(0.5)
        if self.warnings(mervo):
            raise Failure("the main setup window's warnings do not close")
        window = wait_for("the main setup window", lambda: self.setup_windows(mervo), timeout=5)[0]
        self.desktop.close_window(window)
        wait_for("the main setup window to close", lambda: not self.setup_windows(mervo), timeout=5)

    def end(self, mervo):
        mervo.menu(*EXIT)
        code = mervo.wait_exit(20)
        if code != 0:
            raise Failure(f"Mervo ended with {code} after Exit\n{mervo.output()}")

    def installed_program(self):
        mervo, trace = self.start_mervo(os.path.join(self.prefix, "bin", "mervo"), "installed")
        self.shot("installed-main-window")
        skins = os.path.join(os.path.realpath(self.prefix), "share", "mervo", "Skins", "Default") + os.sep
        opened = [os.path.realpath(path) for path in self.opened_files(trace)]
        if not any(path.startswith(skins) for path in opened):
            raise Failure(f"the main window was not drawn from {skins}; skin files opened: "
                          f"{[p for p in opened if 'Skins' in p]}")
        if "could not be loaded" in mervo.output():
            raise Failure(f"Mervo reports a skin problem:\n{mervo.output()}")
        warned = self.setup_warns(mervo)
        self.shot("installed-main-setup")
        if warned:
            raise Failure("the installed Mervo's main setup warns about a missing folder")
        self.close_setup(mervo, warned)
        self.end(mervo)
        print("ok: the installed mervo drew the installed Default skin and found its sounds and characters")

    def installed_hue(self):
        shipped = os.path.join(self.prefix, "share", "mervo", "Skins", "Default", "coord.ini")
        with open(shipped, "rb") as f:
            shipped_before = f.read()
        program = os.path.join(self.prefix, "bin", "mervo")
        mervo, _ = self.start_mervo(program, "hue")
        copy = os.path.join(mervo.home, "Skins", "Default", "coord.ini")
        mervo.menu(*SKIN_HUE)
        title = "^Skin colors and hue"
        window = wait_for("the hue window", lambda: mervo.shown_window(title))
        self.desktop.x("xdotool", "windowactivate", "--sync", window)
        time.sleep(0.5)
        # The hue slider has the focus; each page is 30 degrees.
        self.desktop.key(*["Prior"] * 6)
        time.sleep(0.5)
        self.shot("installed-hue-180")
        self.desktop.close_window(window)
        wait_for("the hue window to close", lambda: not mervo.shown_window(title), timeout=5)
        wait_for("the user's copy of the skin's coord.ini", lambda: os.path.exists(copy), timeout=5)
        with open(copy, "rb") as f:
            kept = f.read()
        if not re.search(rb"^SkinHue=180\r?$", kept, re.M):
            raise Failure(f"the user's copy {copy} does not hold SkinHue=180:\n{kept.decode(errors='replace')}")
        with open(shipped, "rb") as f:
            if f.read() != shipped_before:
                raise Failure(f"the installed {shipped} was written")
        self.end(mervo)
        # The next start puts the installed skin on with the user's colours.
        mervo, trace = self.start_mervo(program, "hue-again", home=mervo.home)
        opened = [os.path.realpath(path) for path in self.opened_files(trace)]
        skins = os.path.join(os.path.realpath(self.prefix), "share", "mervo", "Skins", "Default") + os.sep
        if os.path.realpath(copy) not in opened or not any(path.startswith(skins) for path in opened):
            raise Failure(f"the second start did not read {copy} over {skins}: "
                          f"{[p for p in opened if 'Skins' in p]}")
        if "could not be loaded" in mervo.output():
            raise Failure(f"Mervo reports a skin problem:\n{mervo.output()}")
        self.end(mervo)
        print("ok: the installed skin's hue went to the user's copy of its coord.ini and came back from it")

    def program_without_data(self):
        bare = os.path.join(self.scratch, "bare")
        os.makedirs(bare)
        shutil.copy2(os.path.join(self.prefix, "bin", "mervo"), bare)
        mervo, _ = self.start_mervo(os.path.join(bare, "mervo"), "bare")
        if not self.setup_warns(mervo):
            raise Failure("a Mervo with no data beside it did not warn: the check cannot see a warning")
        self.shot("bare-main-setup-warning")
        self.close_setup(mervo, True)
        self.end(mervo)
        print("ok: a copy with no data beside it warns, as it should")

    def run(self):
        self.install()
        self.validate()
        self.command_line()
        self.desktop.start()
        self.installed_program()
        self.installed_hue()
        self.program_without_data()

    def stop(self):
        self.desktop.stop()


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--build", required=True, help="the configured and built build folder")
    parser.add_argument("--expected", required=True, help="the list of files an install holds")
    parser.add_argument("--version", required=True)
    parser.add_argument("--fixture", required=True, help="a message file for mervo-cli dump")
    parser.add_argument("--fixture-subject", required=True)
    parser.add_argument("--out", required=True, help="folder for the screenshots and logs")
    args = parser.parse_args()
    tools = TOOLS + ["strace", "desktop-file-validate", "appstreamcli", "man"]
    return run_session(Session, args, tools)


if __name__ == "__main__":
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    sys.exit(main())
