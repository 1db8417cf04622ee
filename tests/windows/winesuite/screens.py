"""The Win32 front end on screen: screenshots that must show the CD's
pictures, and no console window while the controls are registered.
"""

import os
import re
import subprocess
import time

from . import machines

MAIN_TITLE = "QOV-Software (Setup)"
PANEL_TITLE = "Indique Direct"  # " Indique Directório para Actualização:"


def colours(image, at_least=1):
    """The colours of IMAGE covering AT_LEAST pixels each."""
    out = subprocess.run(["convert", image, "-format", "%c", "histogram:info:-"],
                         stdout=subprocess.PIPE).stdout.decode(errors="replace")
    found = set()
    for line in out.splitlines():
        m = re.match(r"\s*(\d+):.*?(#[0-9A-F]{6})", line)
        if m and int(m.group(1)) >= at_least:
            found.add(m.group(2))
    return found


def picture_palette(cd_bin):
    """The colours of the CD's bitmaps, except greys (the window's own colours)."""
    palette = set()
    for name in os.listdir(cd_bin):
        if name.lower().endswith(".bmp"):
            palette |= colours(os.path.join(cd_bin, name))
    return {c for c in palette if not (c[1:3] == c[3:5] == c[5:7])}


def window_named(display, text):
    tree = subprocess.run(["xwininfo", "-root", "-tree"], env=dict(os.environ, DISPLAY=display),
                          stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout.decode("utf-8", "replace")
    for line in tree.splitlines():
        if '"' in line and text in line:
            return line.split()[0]
    return None


def screenshot(panel):
    """A scenario: qov-setup.exe started from D:\\AUTORUN\\BIN; waits until its
    main window (with PANEL, the "PSETUP" window) shows at least three of
    the pictures' colours, each on 100 pixels or more, and stays the same
    for two seconds; saves the screen as NAME.png and the window as
    NAME-window.png, then closes the installer as the user would (WM_CLOSE)
    and it must end on its own."""
    def run(suite, row):
        m, report, name = suite.machines, suite.report, row.name
        display = m.display
        out = suite.out("gui-" + name)
        palette = picture_palette(m.cd_bin)
        env = m.env(display, {"QOV_TRACE": machines.winname(out + "/trace.jsonl")})
        with open(out + "/out.log", "wb") as o, open(out + "/err.log", "wb") as e:
            process = subprocess.Popen([suite.wine, m.exe], cwd=m.cd_bin, env=env, stdout=o, stderr=e)
        now, last = out + "/now.png", out + "/last.png"
        window, seen, had_last = None, 0, False
        for _ in range(60):
            time.sleep(2)
            window = window_named(display, PANEL_TITLE if panel else MAIN_TITLE)
            if not window:
                continue
            if subprocess.run(["import", "-window", window, now], env=dict(os.environ, DISPLAY=display),
                              stderr=subprocess.DEVNULL).returncode:
                continue
            seen = len(colours(now, 100) & palette)
            if seen >= 3 and had_last and subprocess.run(
                    ["compare", "-metric", "AE", now, last, "null:"], stdout=subprocess.PIPE,
                    stderr=subprocess.STDOUT).stdout.decode().strip() == "0":
                break
            os.replace(now, last)
            had_last = True
        subprocess.run(["import", "-window", "root", suite.results + "/%s.png" % name],
                       env=dict(os.environ, DISPLAY=display), stderr=subprocess.DEVNULL)
        for picture in (now, last):
            if os.path.exists(picture):
                os.replace(picture, suite.results + "/%s-window.png" % name)
                break
        if not window:
            report.fail('Win32 front end (%s): no %s window appeared' % (name, '"PSETUP"' if panel else '"%s"' % MAIN_TITLE))
        elif seen < 3:
            report.fail("Win32 front end (%s): the window shows no pictures (%d picture colours): %s/%s-window.png"
                        % (name, seen, suite.results, name))
        else:
            report.ok("Win32 front end (%s): the window shows %d of the pictures' colours: %s/%s.png"
                      % (name, seen, suite.results, name))
        # Closing the window gives -5: "PSETUP" leaves to the menus, the main
        # menu leaves the installer.
        for _ in range(10):
            if process.poll() is not None:
                break
            m.wine("taskkill", "/im", os.path.basename(m.exe), display=display, timeout=30,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            time.sleep(2)
        if process.poll() is None:
            process.kill()
            process.wait()
            report.fail("Win32 front end (%s): closing the window did not end the installer" % name)
        elif '"call":"exit"' not in machines.read_text(out + "/trace.jsonl"):
            report.fail("Win32 front end (%s): the installer ended without its exit (see %s)" % (name, out))
        else:
            report.ok("Win32 front end (%s): closing the window ended the installer" % name)
    return run


CONSOLE = re.compile(r'"(cmd|conhost|wineconsole|regsvr32)(\.exe)?"', re.I)


class ConsoleWatch:
    """Lists the display's windows every 50 ms (xwininfo -root -tree) in a
    child process, keeping the console windows seen, until stopped."""

    SCRIPT = r'''
import os, re, subprocess, sys, time
stop, log = sys.argv[1], sys.argv[2]
pattern = re.compile(r'"(cmd|conhost|wineconsole|regsvr32)(\.exe)?"', re.I)
count = 0
with open(log, "a") as out:
    while not os.path.exists(stop):
        tree = subprocess.run(["xwininfo", "-root", "-tree"], stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL).stdout.decode("utf-8", "replace")
        out.writelines(l + "\n" for l in tree.splitlines() if pattern.search(l))
        count += 1
        time.sleep(0.05)
print(count)
'''

    def __init__(self, display, folder, name):
        self.stop_file = os.path.join(folder, name + ".stop")
        self.log = os.path.join(folder, name + ".txt")
        for f in (self.stop_file, self.log):
            if os.path.exists(f):
                os.remove(f)
        open(self.log, "w").close()
        self.process = subprocess.Popen(["python3", "-c", self.SCRIPT, self.stop_file, self.log],
                                        env=dict(os.environ, DISPLAY=display), stdout=subprocess.PIPE)

    def stop(self):
        """Gives (how many listings were made, the console windows seen)."""
        open(self.stop_file, "w").close()
        count = self.process.communicate()[0].decode().strip()
        os.remove(self.stop_file)
        return int(count or 0), machines.read_text(self.log).splitlines()


def no_console_window(suite, row):
    """The CD's SETUP.EXE installs the run-time ("run", an answer file: the
    installer shows no window of its own) on a display of its own, started
    without standard handles, as from the desktop or the CD's AutoPlay;
    meanwhile the display's windows are listed every 50 ms. A console of
    the command shell or of regsvr32 must never be among them, while the
    trace shows the two registrations run.

    First, that the listing sees a console window at all: "start cmd" opens
    one (Wine's conhost.exe, titled with the command). Wine differs from
    Windows here: a console program that a program without a console starts
    gets no console window under Wine even without CREATE_NO_WINDOW, so
    this guards against a console Wine would show too (a new console asked
    for), not against the flag's loss alone; the flag itself is checked
    where the command line is decided
    (WindowsMachine.OnlyControlRegistrationsRunWithoutAConsole)."""
    m, report = suite.machines, suite.report
    display = m.display
    out = suite.out(row.name)
    closed = dict(stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    watch = ConsoleWatch(display, out, "control-windows")
    m.wine("start", "/wait", "cmd", "/c", "ping -n 5 127.0.0.1 >nul", display=display, timeout=60,
           preexec_fn=close_standard_handles, **closed)
    _, control_seen = watch.stop()

    watch = ConsoleWatch(display, out, "console-windows")
    # No standard handles: stdin, stdout and stderr closed.
    rc = m.wine(m.exe, cwd=m.cd_bin, display=display, timeout=180, close_fds=True,
                stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                preexec_fn=close_standard_handles, extra={
                    "QOV_GUI_SCRIPT": machines.winname(suite.answer_file("run.txt")),
                    "QOV_TRACE": machines.winname(out + "/windows.jsonl")}).returncode
    time.sleep(1)  # a window that was about to show
    snapshots, seen = watch.stop()
    registrations = len(re.findall(r'"call":"run_command".*regsvr32\.exe /s', machines.read_text(out + "/windows.jsonl")))
    if not control_seen:
        report.fail('console check: the listing did not see the console window of "start cmd"')
    elif rc != 0:
        report.fail("console check: the installation ended with status %d" % rc)
    elif registrations < 2:
        report.fail("console check: the trace shows %d registrations, not 2" % registrations)
    elif snapshots < 10:
        report.fail("console check: the display's windows were listed only %d times" % snapshots)
    elif seen:
        report.fail("console check: console windows showed: %s" % " | ".join(sorted(set(seen))[:3]))
    else:
        report.ok("console check: %d registrations, no console window in %d listings of the display's windows "
                  "(which saw \"start cmd\"'s)" % (registrations, snapshots))


def close_standard_handles():
    """In the child before it starts: no standard input, output or error at all."""
    for fd in (0, 1, 2):
        try:
            os.close(fd)
        except OSError:
            pass
