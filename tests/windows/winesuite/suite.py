"""What a whole run of the Wine suite shares: the paths, the log of checks,
the machines and the X display of the Wine session.

Scenarios get a `Suite` and their row; nothing else is shared between them.
"""

import os
import copy
import subprocess
import threading
import time

from . import machines


class Report:
    """The checks of a run, counted and logged (checks in RESULTS/suite.log).
    While a scenario runs in a lane of its own, its lines are held and
    written together when it ends, so the log reads scenario by scenario."""

    def __init__(self, log_path):
        self.passes = 0
        self.failures = 0
        self.log = open(log_path, "w", buffering=1)
        self.lock = threading.Lock()
        self.held = threading.local()

    def hold(self):
        self.held.lines = []

    def release(self):
        lines, self.held.lines = self.held.lines, None
        with self.lock:
            for text in lines:
                self.write(text)

    def write(self, text):
        print(text, flush=True)
        self.log.write(text + "\n")

    def say(self, text):
        if getattr(self.held, "lines", None) is not None:
            self.held.lines.append(text)
            return
        with self.lock:
            self.write(text)

    def ok(self, text):
        with self.lock:
            self.passes += 1
        self.say("ok: " + text)

    def fail(self, text, details=""):
        with self.lock:
            self.failures += 1
        self.say("FAIL: " + text)
        for line in [l for l in details.splitlines() if l.strip()][:20]:
            self.say("  " + line[:200])

    def check(self, passed, text, failure, details=""):
        """ok(TEXT) when PASSED, else fail(FAILURE); gives PASSED."""
        if passed:
            self.ok(text)
        else:
            self.fail(failure, details)
        return passed


class Xvfb:
    """An X server on a free display (-displayfd), its screen SIZE."""

    def __init__(self, work, name, size):
        self.log = os.path.join(work, name + "-xvfb.log")
        read, write = os.pipe()
        with open(self.log, "wb") as log:
            self.process = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write), "-screen", "0", size + "x24", "-nolisten", "tcp"],
                pass_fds=(write,), stdout=log, stderr=log)
        os.close(write)
        number = b""
        end = time.monotonic() + 10
        while not number.endswith(b"\n") and time.monotonic() < end:
            chunk = os.read(read, 16)
            if not chunk:
                break
            number += chunk
        os.close(read)
        self.display = ":" + number.decode().strip() if number.strip() else None

    def stop(self):
        self.process.terminate()
        self.process.wait()


class Suite:
    def __init__(self, root, work):
        self.root = root
        self.work = work
        self.home = os.path.join(work, "home")
        os.makedirs(self.home, exist_ok=True)
        self.results = os.path.join(root, "build-windows", "wine-suite")
        self.tests = os.path.join(root, "build-windows", "tests-windows")
        self.answers = os.path.join(root, "tests", "windows", "answers")
        self.linux_setup = os.path.join(root, "build", "qov-setup")
        # Debian's wine32 loader: it runs the 32-bit program in a 64-bit
        # prefix (through wine64's WOW64 side) and in a 32-bit one.
        self.wine = "/usr/lib/wine/wine"
        self.wineserver = "/usr/lib/wine/wineserver"
        self.cd_dir = os.path.join(work, "cd")
        self.report = None
        self.machines = machines.Machines(self, os.path.join(work, "prefix"),
                                          os.path.join(work, "linux"))
        self.prefix32 = None  # the 32-bit prefix's wineboot, when a scenario needs it
        self.xvfb = None
        self.session = None  # (screen, dpi) of the Wine session's display
        self.variants = {}  # the CD variants made, by the function that altered them
        self.name = "main"  # of the lane

    def lane(self, name):
        """A second lane: the same suite with a prefix, a Linux machine and
        a display of its own, for rows run alongside the others."""
        other = copy.copy(self)
        other.name = name
        other.machines = machines.Machines(other, os.path.join(self.work, "prefix-" + name),
                                           os.path.join(self.work, "linux-" + name))
        other.prefix32 = None
        other.xvfb = None
        other.session = None
        other.variants = {}
        return other

    def out(self, name):
        path = os.path.join(self.results, name)
        os.makedirs(path, exist_ok=True)
        return path

    def answer_file(self, name):
        return os.path.join(self.answers, name)

    def use_display(self, screen=None, dpi=96):
        """The Wine session of the next runs: headless (SCREEN None) or on an
        Xvfb of SCREEN with Windows' DPI (the prefix's LogPixels) at DPI.
        A session without a display cannot show windows later (its desktop
        would take them), so a change of display starts a new session.
        Gives the display (or None)."""
        m = self.machines
        if self.session == (screen, dpi) and (screen is None or self.xvfb):
            return m.display
        m.kill_server()
        if self.xvfb:
            self.xvfb.stop()
            self.xvfb = None
        self.session = (screen, dpi)
        if screen is None:
            return None
        # Wine draws the title bars itself: there is no window manager.
        m.wine("reg", "add", r"HKCU\Software\Wine\X11 Driver", "/v", "Managed", "/d", "N", "/f",
               timeout=60, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # The screen's DPI, as Windows' display settings set it.
        m.wine("reg", "add", r"HKCU\Control Panel\Desktop", "/v", "LogPixels", "/t", "REG_DWORD",
               "/d", str(dpi), "/f", timeout=60, stdout=subprocess.DEVNULL,
               stderr=subprocess.DEVNULL)
        m.kill_server()
        self.session = (screen, dpi)
        xvfb = Xvfb(self.work, self.name + "-display", screen)
        if not xvfb.display:
            xvfb.stop()
            raise RuntimeError("Xvfb did not start: " + machines.read_text(xvfb.log)[-200:])
        self.xvfb = xvfb
        m.display = self.xvfb.display
        return m.display

    def close(self):
        if self.xvfb:
            self.xvfb.stop()
            self.xvfb = None
        self.machines.kill_server()
        if self.prefix32:
            self.prefix32.kill_server()
