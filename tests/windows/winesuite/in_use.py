"""An update of the run-time while another program holds one of its files,
C:\\QOVEXEMF\\BIN\\RUNCOB.EXE (the run-time's program, in the first run-time
archive D:\\runtimes\\qovexemf.ex@). On Windows the holder is hold_file.exe,
which opens it without sharing; on Linux an flock lock stands for it.
"""

import os
import subprocess
import time

from . import gui, machines, scenario

FILES = ("LEIAME-ex.TXT", "SP2IMA32.DLL", "SP2TVW32.DLL", "SP2OCX32.DLL", "BIN/RUNCOB.EXE")


def first_archive(c):
    """The files of the first run-time archive below C: of a machine: name,
    inode (a replaced file gets a new one) and checksum."""
    lines = []
    for name in FILES:
        path = machines.host_path(c, "QOVEXEMF", *name.split("/"))
        if not path:
            lines.append("missing " + name)
        else:
            lines.append("%s %d %s" % (os.path.relpath(path, c), os.stat(path).st_ino, machines.digest(path)))
    return lines


def mark_old(suite, row):
    """A setup step: the files of that archive as an earlier version left
    them, on both machines."""
    m = suite.machines
    for c in (m.wine_c, m.linux + "/c"):
        for name in FILES:
            path = machines.host_path(c, "QOVEXEMF", *name.split("/"))
            if path:
                machines.write_bytes(path, b"old\n")


def still_old(m):
    old = []
    for name in FILES:
        path = machines.host_path(m.wine_c, "QOVEXEMF", *name.split("/"))
        if path and open(path, "rb").read() == b"old\n":
            old.append(name)
    return old


class Holder:
    """Holds RUNCOB.EXE on Windows (hold_file.exe, on DISPLAY or headless)
    and, with LINUX, on the Linux machine (flock) until released."""

    def __init__(self, suite, linux, display=None):
        m = suite.machines
        self.folder = os.path.join(suite.work, "in-use-hold")
        machines.remove(self.folder)
        os.makedirs(self.folder)
        target = os.path.relpath(machines.host_path(m.wine_c, "QOVEXEMF", "BIN", "RUNCOB.EXE"), m.wine_c)
        self.out = open(self.folder + "/windows.out", "wb")
        self.err = open(self.folder + "/windows.err", "wb")
        self.processes = [subprocess.Popen(
            [suite.wine, suite.tests + "/hold_file.exe", "C:\\" + target.replace("/", "\\"),
             machines.winname(self.folder + "/release")],
            env=m.env(display), stdout=self.out, stderr=self.err)]
        self.linux = linux
        if linux:
            self.processes.append(subprocess.Popen(
                ["flock", "-x", machines.host_path(m.linux + "/c", "QOVEXEMF", "BIN", "RUNCOB.EXE"), "sh", "-c",
                 'touch "$1/linux.held"; while [ ! -e "$1/release" ]; do sleep 0.1; done', "sh", self.folder]))

    def held(self):
        """Whether both hold the file (waits up to 60 s)."""
        return machines.wait_for(
            lambda: "held" in machines.read_text(self.folder + "/windows.out") and
            (not self.linux or os.path.exists(self.folder + "/linux.held")), 60)

    def errors(self):
        return machines.read_text(self.folder + "/windows.err")

    def release(self):
        """Lets go of the file; waits for the holders to end."""
        open(self.folder + "/release", "w").close()
        for p in self.processes:
            try:
                p.wait(30)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()
        self.processes = []
        self.out.close()
        self.err.close()


def unattended(suite, row):
    """run.txt on both builds while the file is held: that archive fails
    with `in use: "..."`, exit status 4, the traces, files and reports the
    same on both builds, and nothing of that archive changed on either."""
    m, report, what = suite.machines, suite.report, row.name
    mark_old(suite, row)
    before_w, before_l = first_archive(m.wine_c), first_archive(m.linux + "/c")
    holder = Holder(suite, linux=True)
    if not holder.held():
        report.fail("%s: the file could not be held: %s" % (what, holder.errors()))
        holder.release()
        return
    try:
        passed = scenario.play(suite, scenario.Scenario(row.name, answers="run.txt", status=4))
    finally:
        holder.release()
    if not passed:
        return
    out = suite.out(row.name)
    lines = scenario.reredodi_lines(out + "/windows.err")
    if not any('qovexemf.ex@: write failure: in use: "QOVEXEMF\\BIN\\RUNCOB.EXE"' in l for l in lines):
        report.fail('%s: no "in use" naming RUNCOB.EXE in the report: %s' % (what, lines[:2]))
    elif len(lines) != 1:
        report.fail("%s: more than that archive failed: %s" % (what, lines))
    elif first_archive(m.wine_c) != before_w:
        report.fail("%s: the archive's files changed on Windows: %s" % (what, first_archive(m.wine_c)))
    elif first_archive(m.linux + "/c") != before_l:
        report.fail("%s: the archive's files changed on Linux" % what)
    else:
        report.ok("%s: %s, status 4, nothing of that archive changed, as on Linux" % (what, lines[0].strip()[:100]))


def in_front_end(suite, row):
    """The Win32 front end (xdotool, on Xvfb) while the file is held: the
    question names the file (its texts read back with window_texts.exe,
    and a screenshot); the holder lets go, Enter ("Repetir") completes the
    update."""
    m, what = suite.machines, row.name
    g = gui.Driver(suite, suite.out("in-use"), what, 96)
    if not machines.host_path(m.wine_c, "QOVEXEMF", "BIN", "RUNCOB.EXE"):
        return g.fail(": no run-time installed")
    mark_old(suite, row)
    holder = None
    g.start("in-use")
    try:
        if not g.next_board("module", changed=False):
            return g.fail(": no module screen")
        # Held once the installer's session (with its display) is up.
        holder = Holder(suite, linux=False, display=g.display)
        if not holder.held():
            return g.fail(": the file could not be held: " + holder.errors())
        g.click_board(14, 20)  # "Run-time"
        if not g.next_board("runtime"):
            return g.fail(": no run-time screen")
        g.click_board(14, 20)  # "MfCobol"
        window = g.wait_window("Ficheiro em uso", 90)
        if not window:
            return g.fail(": no question about the file in use")
        time.sleep(1)
        g.shot("question")
        g.x("import", "-window", window, g.shots + "/question-window.png")
        texts = m.wine_text(suite.tests + "/window_texts.exe", "Ficheiro em uso", display=g.display)
        with open(g.shots + "/question.txt", "w") as f:
            f.write(texts)
        lines = texts.splitlines()
        if "qovexemf\\bin\\runcob.exe" not in texts.lower() or "&Repetir" not in lines or "&Cancelar" not in lines:
            return g.fail(": the question does not name the file or lacks its buttons: " + "|".join(lines))
        if len(still_old(m)) != len(FILES):
            g.fail(": files were replaced before the question was answered")
        holder.release()
        holder = None
        g.keys("Ficheiro em uso", "key", "Return")  # "Repetir"
        if not g.wait_gone("Ficheiro em uso", 30):
            return g.fail(": Enter did not answer the question")
        if not g.menus_again("back-to-menus"):
            return g.fail(': no menu after "Repetir"')
        g.keys(gui.MAIN_TITLE, "key", "Escape")
        trace = machines.read_text(g.shots + "/in-use.jsonl").splitlines()
        calls = [l for l in trace if '"call":"REREDODI"' in l]
        errors = [l for l in calls if '"result":0' not in l]
        if not g.ended():
            g.fail(": Esc on the module screen did not end the installer")
        elif errors or not calls:
            g.fail(': an extraction failed after "Repetir": %s' % " ".join(errors)[:300])
        elif still_old(m):
            g.fail(": the update did not replace the files: %s" % still_old(m))
        else:
            g.ok(': the question named QOVEXEMF\\BIN\\RUNCOB.EXE; the holder let go, "Repetir" completed the update')
    finally:
        if holder:
            holder.release()
        g.stop()
