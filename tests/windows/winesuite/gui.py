"""The real qov-setup.exe (no answer file) under Wine and Xvfb, driven as a
person drives it: with the mouse on the boards and with keys in the
dialogs (xdotool). Waits poll for windows by title with bounded timeouts,
so a slow machine only makes it slower.

At a DPI other than 96 (Wine's LogPixels), the main window's client area
must be the board's size times DPI/96, and every click is made at the
place of the button in the board's or dialog's own units times DPI/96.
"""

import os
import re
import shutil
import subprocess
import time
import zipfile

from . import cds, machines

MAIN_TITLE = "QOV-Software (Setup)"
PAGE_TITLE = "Indique Directório Instala"  # the folder page
PSETUP_TITLE = " Indique Directório para"  # " Indique Directório para Actualização:"
FOLDER_TYPED = "C:\\QOV\\EMPRESA"
PROGRESS_TITLE = "A extrair ficheiros"


class Driver:
    """The installer on the suite's display, its screens saved numbered in
    SHOTS."""

    def __init__(self, suite, shots, label, dpi):
        self.suite = suite
        self.m = suite.machines
        self.display = self.m.display
        self.shots = shots
        self.label = label
        self.dpi = dpi
        self.step = 0
        self.started = time.monotonic()
        self.process = None
        self.previous = None
        os.makedirs(shots, exist_ok=True)

    def fail(self, text):
        self.suite.report.fail(self.label + text)
        return False

    def ok(self, text):
        self.suite.report.ok(self.label + text)
        return True

    def px(self, units):
        """A length in 96-DPI units in pixels at the run's DPI."""
        return (units * self.dpi + 48) // 96

    def x(self, *args, **kw):
        return subprocess.run(args, env=dict(os.environ, DISPLAY=self.display),
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, **kw)

    def client_area(self, text):
        """(width, height, x, y) of the client area of the window whose title
        contains TEXT (ASCII), in screen pixels, as Windows gives them."""
        out = self.m.wine_text(self.suite.tests + "/window-probe.exe", text, display=self.display)
        for line in out.splitlines():
            f = line.split()
            if f and f[0] == "client":
                return int(f[1]), int(f[2]), int(f[4]), int(f[5])
        return None

    def window(self, text):
        """The X id of the first top-level window whose title contains TEXT."""
        tree = self.x("xwininfo", "-root", "-tree").stdout.decode("utf-8", "replace")
        for line in tree.splitlines():
            if '"' in line and text in line and "Default IME" not in line:
                return line.split()[0]
        return None

    def wait_window(self, text, seconds):
        return machines.wait_for(lambda: self.window(text), seconds)

    def wait_gone(self, text, seconds):
        return machines.wait_for(lambda: not self.window(text), seconds)

    def same_picture(self, a, b):
        r = subprocess.run(["compare", "-metric", "AE", a, b, "null:"], stdout=subprocess.PIPE,
                           stderr=subprocess.STDOUT)
        return r.stdout.decode().strip() == "0"

    def settled(self, window, path, seconds):
        """The window's picture, once two captures half a second apart agree
        (the screen has finished drawing); at most SECONDS. Saved as PATH."""
        last = self.shots + "/.last.png"
        end = time.monotonic() + seconds
        had = False
        while time.monotonic() < end:
            if self.x("import", "-window", window, path).returncode != 0:
                time.sleep(0.5)
                continue
            if had and self.same_picture(path, last):
                return True
            shutil.copy(path, last)
            had = True
            time.sleep(0.5)
        return False

    def shot(self, name):
        """Saves the whole screen as the next numbered screenshot NN-NAME.png."""
        self.step += 1
        name = "%02d-%s.png" % (self.step, name)
        self.x("import", "-window", "root", os.path.join(self.shots, name))
        self.suite.report.say("   %s (%d s)" % (name, time.monotonic() - self.started))

    def next_board(self, name, changed=True):
        """Waits until the main window shows a board other than the last one
        saved (CHANGED) or any board, settled; saves it as a screenshot."""
        now = self.shots + "/.board.png"
        end = time.monotonic() + 240
        while time.monotonic() < end and self.running():
            window = self.window(MAIN_TITLE)
            if window and self.settled(window, now, 20) and \
                    not (changed and self.previous and self.same_picture(now, self.previous)):
                self.previous = self.shots + "/.previous.png"
                shutil.copy(now, self.previous)
                self.shot(name)
                return True
            time.sleep(0.3)
        self.shot(name + "-missing")
        return False

    def menus_again(self, name):
        """Waits until the installer is back at its menus: no extraction is
        running (its progress window gone; the main window takes no input
        meanwhile, so a key sent then is lost) and the board has settled;
        saves it as a screenshot."""
        end = time.monotonic() + 240
        while time.monotonic() < end:
            if not self.wait_gone(PROGRESS_TITLE, 240) or not self.next_board(name, changed=False):
                return False
            if not self.window(PROGRESS_TITLE):
                return True
        return False

    def click_client(self, text, x, y):
        """Clicks at X, Y (96-DPI units) of the client area of the window whose
        title contains TEXT: at the screen pixel Windows gives that place at
        the run's DPI. Without the window nothing is clicked; what follows
        finds that nothing happened."""
        area = self.client_area(text)
        if not area:
            return
        self.x("xdotool", "mousemove", str(area[2] + self.px(x)), str(area[3] + self.px(y)),
               "sleep", "0.3", "click", "1")

    def click_board(self, row, column):
        """Clicks the board button at ROW and COLUMN of the screen tables (8 x
        16 units a cell), a little inside its top left corner."""
        self.click_client(MAIN_TITLE, column * 8 + 24, row * 16 + 14)

    def geometry(self, window):
        out = self.x("xdotool", "getwindowgeometry", "--shell", window).stdout.decode()
        return {k: int(v) for k, v in re.findall(r"^(WIDTH|HEIGHT)=(\d+)$", out, re.M)}

    def keys(self, text, *args):
        """Keys for the window whose title contains TEXT. There is no window
        manager on Xvfb to activate a window, and Wine does not always give
        a dialog that opens the activation: as a person would, the driver
        clicks its title bar first, then gives it the keyboard focus."""
        window = self.wait_window(text, 60)
        if not window:
            return
        width = self.geometry(window).get("WIDTH", 0)
        self.x("xdotool", "mousemove", "--window", window, str(width // 2), "8", "click", "1")
        self.x("xdotool", "windowfocus", "--sync", window)
        time.sleep(0.3)
        self.x("xdotool", *args)

    def check_main_window_size(self):
        """The main window's client area is the board's 672 x 544 at the run's
        DPI, within 2 pixels; the X window round it (the frame Wine draws)
        is at most 40 pixels wider and 80 taller."""
        window = self.window(MAIN_TITLE)
        area = self.client_area(MAIN_TITLE)
        want_w, want_h = self.px(672), self.px(544)
        if not window or not area:
            return self.fail(": the main window's client area could not be read")
        width, height = area[0], area[1]
        g = self.geometry(window)
        w, h = g.get("WIDTH", 0), g.get("HEIGHT", 0)
        if abs(width - want_w) > 2 or abs(height - want_h) > 2:
            return self.fail(": the main window's client area is %d x %d, not %d x %d (672 x 544 at %d DPI)"
                             % (width, height, want_w, want_h, self.dpi))
        if w < width or h < height or w - width > 40 or h - height > 80:
            return self.fail(": the X window is %d x %d round a client area of %d x %d" % (w, h, width, height))
        return self.ok(": the main window's client area is %d x %d, the board's 672 x 544 x %d/96 (X window %d x %d)"
                       % (width, height, self.dpi, w, h))

    def start(self, name, cwd=None):
        self.previous = None
        env = self.m.env(self.display, {"QOV_TRACE": machines.winname(self.shots + "/%s.jsonl" % name)})
        self.out = open(self.shots + "/%s.out" % name, "wb")
        self.err = open(self.shots + "/%s.err" % name, "wb")
        self.process = subprocess.Popen([self.suite.wine, self.m.exe], cwd=cwd or self.m.cd_bin,
                                        env=env, stdout=self.out, stderr=self.err)

    def running(self):
        return self.process is not None and self.process.poll() is None

    def ended(self, seconds=60):
        """Waits up to SECONDS for the installer to end on its own."""
        return machines.wait_for(lambda: not self.running(), seconds, 0.5)

    def stop(self):
        if self.running():
            self.m.wine("taskkill", "/f", "/im", os.path.basename(self.m.exe), display=self.display,
                        timeout=30, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            time.sleep(2)
            if self.running():
                self.process.kill()
            self.process.wait()
        for f in (getattr(self, "out", None), getattr(self, "err", None)):
            if f:
                f.close()

    def files_named(self, name):
        """Every file of C: named NAME (without regard to case), system folders included."""
        c = self.m.wine_c
        return sorted(os.path.relpath(os.path.join(f, n), c) for f, ds, ns in os.walk(c)
                      for n in ds + ns if n.lower() == name.lower())

    def top_folders(self):
        return sorted(n for n in os.listdir(self.m.wine_c) if n.lower() not in machines.SYSTEM_FOLDERS)

    def finish_installation(self, what):
        """From the folder page's answer to the end: the installer either
        starts the product's batch file and ends, or shows its closing
        message, answered with Enter, and ends."""
        if not self.wait_gone(PAGE_TITLE, 30):
            return self.fail(" (%s): the folder page did not close on Enter" % what)
        end = time.monotonic() + 240
        while time.monotonic() < end and self.running():
            if self.window("Fim da Instala"):
                time.sleep(0.5)
                self.shot("closing-message")
                self.keys("Fim da Instala", "key", "Return")
                break
            time.sleep(0.3)
        if not self.ended():
            return self.fail(" (%s): the installer did not end" % what)
        return True


def big_runtime(suite, folder):
    """A CD alteration: the run-time archive D:\\RUNTIMES\\QOVEXEMF.CO@ with
    one more file of 160 MB (zeros, deflated: a small archive, a long
    extraction) in the run-time folder, where the run-time's files go anyway."""
    path = machines.host_path(folder, "runtimes", "qovexemf.co@")
    with zipfile.ZipFile(path) as z:
        items = [(i, z.read(i)) for i in z.infolist()]
    os.remove(path)
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for info, data in items:
            z.writestr(info, data)
        big = zipfile.ZipInfo("QOVEXEMF\\LIB\\GRANDE.DAT", (2020, 1, 1, 0, 0, 0))
        big.compress_type = zipfile.ZIP_DEFLATED
        with z.open(big, "w") as out:
            block = bytes(1 << 20)
            for _ in range(160):
                out.write(block)


def big_and_damaged_runtime(suite, folder):
    """The CD of the clicking runs with its first run-time archive cut to
    100 bytes."""
    big_runtime(suite, folder)
    data = open(cds.runtime_archive(folder), "rb").read()
    cds.replace(folder, ("runtimes", "qovexemf.ex@"), data[:100])


def driver(suite, row):
    """The clicking scenarios' screenshots go to gui-clicks/ (at 96 DPI) or
    gui-clicks-DPIdpi/, one folder per scenario below it."""
    base = "gui-clicks" if row.dpi == 96 else "gui-clicks-%ddpi" % row.dpi
    label = "gui clicks" if row.dpi == 96 else "gui clicks at %d dpi" % row.dpi
    name = row.name[:-len("-%ddpi" % row.dpi)] if row.dpi != 96 else row.name
    return Driver(suite, os.path.join(suite.results, base, name), label, row.dpi)


def first_installation(suite, row):
    """"Aplicação", "Portugal", "MfCobol"; a progress window while the large
    run-time archive is extracted; a folder typed into the folder page,
    Enter: the files and the register name exactly that folder, and nothing
    lands anywhere else."""
    g, what = driver(suite, row), " (first installation):"
    g.start("first")
    try:
        if not g.next_board("module", changed=False):
            return g.fail(what + " no module screen")
        g.check_main_window_size()
        g.click_board(10, 20)  # "Aplicação"
        if not g.next_board("country"):
            return g.fail(what + ' "Aplicação" did not lead to the country screen')
        g.click_board(12, 20)  # "Portugal"
        if not g.next_board("runtime"):
            return g.fail(what + ' "Portugal" did not lead to the run-time screen')
        g.ok('%s clicks at the places of "Aplicação" and "Portugal" on the board, times %d/96, pressed them' % (what, g.dpi))
        g.click_board(14, 20)  # "MfCobol"
        # The run-time archives are extracted: the progress window shows.
        if g.wait_window(PROGRESS_TITLE, 90):
            g.shot("progress")
            g.ok(what + " a progress window showed while the large archive was extracted")
        else:
            g.fail(what + " no progress window during the extraction of the large archive")
        page = g.wait_window(PAGE_TITLE, 180)
        if not page:
            return g.fail(what + " no folder page")
        g.settled(page, g.shots + "/.page.png", 20)
        g.shot("folder-page")
        g.x("import", "-window", page, g.shots + "/folder-page-window.png")
        # The proposal is selected: typing replaces it.
        g.keys(PAGE_TITLE, "type", "--delay", "40", FOLDER_TYPED)
        time.sleep(0.5)
        g.shot("folder-typed")
        g.keys(PAGE_TITLE, "key", "Return")
        if not g.finish_installation("first installation"):
            return
        c = g.m.wine_c
        register = machines.host_path(c, "qovexemf", "qovinst.dir")
        text = machines.read_text(register) if register else ""
        rot = g.files_named("QOVROT.TXT")
        if FOLDER_TYPED + " " not in text:
            g.fail("%s the register does not name %s: %s" % (what, FOLDER_TYPED, text[:160]))
        elif not os.path.isfile(c + "/QOV/EMPRESA/qov.bat") or not os.path.isdir(c + "/QOV/EMPRESA/DADOS"):
            g.fail("%s the application's files are not in %s" % (what, FOLDER_TYPED))
        elif rot != ["QOV/EMPRESA/QOVROT.TXT"]:
            g.fail("%s the application's files landed elsewhere: QOVROT.TXT in %s" % (what, rot))
        elif g.top_folders() != ["QOV", "QOVEXEMF", "temp"]:
            g.fail("%s folders made on C: besides QOV and QOVEXEMF: %s" % (what, g.top_folders()))
        else:
            g.ok("%s typed %s, Enter: the files and the register name exactly that folder, nothing elsewhere" % (what, FOLDER_TYPED))
    finally:
        g.stop()


def second_run(suite, row):
    """After the first installation, its application files gone (the
    register keeps the installation): "PSETUP" with Enter ("OK"), the
    folder page's proposal with Enter: the files are installed again."""
    g, what = driver(suite, row), " (second run):"
    machines.remove(g.m.wine_c + "/QOV/EMPRESA")
    g.start("second")
    try:
        window = g.wait_window(PSETUP_TITLE, 90)
        if not window:
            return g.fail(what + ' no "PSETUP" window')
        g.settled(window, g.shots + "/.psetup.png", 20)
        g.shot("psetup")
        g.keys(PSETUP_TITLE, "key", "Return")  # "OK"
        page = g.wait_window(PAGE_TITLE, 180)
        if not page:
            return g.fail(what + ' "OK" on "PSETUP" led to no folder page')
        g.settled(page, g.shots + "/.page.png", 20)
        g.shot("folder-proposal")
        g.keys(PAGE_TITLE, "key", "Return")
        if not g.finish_installation("second run"):
            return
        rot = g.files_named("QOVROT.TXT")
        if not os.path.isfile(g.m.wine_c + "/QOV/EMPRESA/qov.bat") or rot != ["QOV/EMPRESA/QOVROT.TXT"]:
            g.fail("%s the files were not installed again into %s (QOVROT.TXT in: %s)" % (what, FOLDER_TYPED, rot))
        else:
            g.ok('%s "PSETUP" Enter, the proposal Enter: the files are in %s again' % (what, FOLDER_TYPED))
    finally:
        g.stop()


def cancel(suite, row):
    """"Cancelar" on the folder page, "Não" to the question, then Esc on the
    folder page and "Sim": back to the menus, nothing installed or recorded."""
    g, what = driver(suite, row), " (cancel):"
    g.start("cancel")
    try:
        if not g.next_board("cancel-module", changed=False):
            return g.fail(what + " no module screen")
        g.click_board(10, 20)
        if not g.next_board("cancel-country"):
            return g.fail(what + " no country screen")
        g.click_board(12, 20)
        if not g.next_board("cancel-runtime"):
            return g.fail(what + " no run-time screen")
        g.click_board(14, 20)
        page = g.wait_window(PAGE_TITLE, 180)
        if not page:
            return g.fail(what + " no folder page")
        g.settled(page, g.shots + "/.page.png", 20)
        # "Cancelar", with the mouse: the question comes, "Não" its default.
        g.click_client("rio Instala", 400, 104)
        if not g.wait_window("Cancelamento da Instala", 60):
            return g.fail(what + ' "Cancelar" asked no question')
        time.sleep(0.5)
        g.shot("cancel-question")
        g.keys("Cancelamento da Instala", "key", "Return")  # "Não"
        if not g.wait_window(PAGE_TITLE, 60):
            return g.fail(what + ' after "Não" the folder page did not come back')
        time.sleep(0.5)
        g.shot("cancel-page-again")
        g.keys(PAGE_TITLE, "key", "Escape")
        if not g.wait_window("Cancelamento da Instala", 60):
            return g.fail(what + " Esc on the folder page asked no question")
        g.keys("Cancelamento da Instala", "key", "Tab")  # to "Sim"
        time.sleep(0.5)
        g.shot("cancel-question-sim")
        g.keys("Cancelamento da Instala", "key", "Return")
        # Back to the menus: the module screen; Esc leaves it and the installer.
        g.wait_gone("Cancelamento da Instala", 30)
        if not g.menus_again("cancel-back-to-menus"):
            return g.fail(what + ' no menu after "Sim"')
        g.keys(MAIN_TITLE, "key", "Escape")
        if not g.ended():
            g.fail(what + " Esc on the module screen did not end the installer")
        elif g.files_named("qovinst.dir") or os.path.exists(g.m.wine_c + "/usr") or g.files_named("QOVROT.TXT"):
            g.fail("%s something was installed or recorded: %s" % (what, g.top_folders()))
        else:
            g.ok('%s "Cancelar", "Não", the page again, Esc, "Sim": back to the menus, nothing installed or recorded' % what)
    finally:
        g.stop()


def damaged_archive(suite, row):
    """A damaged run-time archive: the module "Run-time" shows the failure
    with its reason, which Enter dismisses, and the installer goes on."""
    g, what = driver(suite, row), " (damaged archive):"
    g.start("damaged")
    try:
        if not g.next_board("damaged-module", changed=False):
            return g.fail(what + " no module screen")
        g.click_board(14, 20)  # "Run-time"
        if not g.next_board("damaged-runtime"):
            return g.fail(what + " no run-time screen")
        g.click_board(14, 20)  # "MfCobol"
        if not g.wait_window("Erro na extrac", 90):
            return g.fail(what + " the failed extraction was not shown")
        time.sleep(0.5)
        g.shot("damaged-notice")
        g.keys("Erro na extrac", "key", "Return")
        if not g.wait_gone("Erro na extrac", 30):
            return g.fail(what + " Enter did not dismiss the notice")
        # The other run-time archive and the support files follow; "Run-time"
        # then goes back to the menus, which Esc leaves.
        if not g.menus_again("damaged-back-to-menus"):
            return g.fail(what + " no menu after the notice")
        g.keys(MAIN_TITLE, "key", "Escape")
        err = machines.read_text(g.shots + "/damaged.err")
        if not g.ended():
            g.fail(what + " Esc on the module screen did not end the installer")
        elif "qovexemf.ex@" not in err:
            g.fail("%s the failure was not reported on standard error: %s" % (what, err[:200].strip()))
        else:
            g.ok(what + " the failure showed with its reason, Enter dismissed it, the installer went on and ended")
    finally:
        g.stop()
