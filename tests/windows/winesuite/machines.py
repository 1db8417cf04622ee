"""The two machines every scenario runs on, and the runs on them.

The Windows machine is a Wine prefix (C: its drive_c, D: the CD through its
dosdevices); the Linux machine is a folder QOV_MACHINE names, of the same
shape. `Machines.reset` brings both back to the state right after wineboot
before each scenario, so no scenario sees what another left.
"""

import hashlib
import os
import re
import shutil
import subprocess
import time

SYSTEM_FOLDERS = {"windows", "users", "program files", "program files (x86)", "programdata"}
CONTROLS = ("comdlg32.ocx", "mvzipunz.ocx")
CONTROLS_KEY = r"HKLM\SOFTWARE\QOV-Software\Demo controls"


def host_path(base, *parts):
    """The host path of BASE/A/B/..., each name matched without regard to
    case, or None."""
    path = base
    for part in parts:
        try:
            names = sorted(os.listdir(path))
        except OSError:
            return None
        found = [n for n in names if n.lower() == part.lower()]
        if not found:
            return None
        path = os.path.join(path, found[0])
    return path


def winname(path):
    """The Windows name of a host path, through the prefix's Z: (the host's root)."""
    return "Z:" + path.replace("/", "\\")


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()[:16]


def read_text(path):
    try:
        with open(path, "rb") as f:
            return f.read().decode("utf-8", "replace")
    except OSError:
        return ""


def write_bytes(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def snapshot(c, system):
    """What is on a C: drive apart from the system's own folders: every file
    and folder (names as on disk, files with a checksum), and the two
    controls in the 32-bit system folder SYSTEM (named windows/system32, as
    the program names it). One line each, sorted."""
    paths = []
    for top in sorted(os.listdir(c)):
        if top.lower() in SYSTEM_FOLDERS:
            continue
        paths.append(os.path.join(c, top))
        if os.path.islink(paths[-1]):
            continue  # as find lists a link, without following it
        for folder, dirs, files in os.walk(os.path.join(c, top)):
            paths += [os.path.join(folder, n) for n in dirs + files]
    lines = []
    for name in os.listdir(system):
        if name.lower() in CONTROLS:
            lines.append("windows/system32/%s %s" % (name, digest(os.path.join(system, name))))
    for path in paths:
        name = os.path.relpath(path, c)
        lines.append("%s %s" % (name, digest(path)) if os.path.isfile(path) else name + "/")
    return sorted(set(lines), key=lambda s: s.encode())


class Machines:
    """A Wine prefix and a Linux machine of the same shape, sharing a CD."""

    def __init__(self, suite, prefix, linux, arch="win64"):
        self.suite = suite
        self.prefix = prefix
        self.linux = linux
        self.arch = arch
        self.display = None  # the display of the prefix's Wine session
        self.wine_c = os.path.join(prefix, "drive_c")
        self.own_controls = []
        self.cd = suite.cd_dir

    # -- Wine ---------------------------------------------------------------
    def env(self, display=None, extra=None):
        env = dict(os.environ)
        env.update(HOME=self.suite.home, WINEPREFIX=self.prefix, WINEARCH=self.arch,
                   WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=")
        env.pop("DISPLAY", None)
        # In a session on a display every program gets it: the session's
        # desktop is made by its first program, with or without a display.
        display = display or self.display
        if display:
            env["DISPLAY"] = display
        env.update(extra or {})
        return env

    def wine(self, *args, display=None, timeout=180, cwd=None, extra=None, **kw):
        """Runs Wine's loader with ARGS; a CompletedProcess (returncode 124
        when it timed out)."""
        try:
            return subprocess.run([self.suite.wine, *args], env=self.env(display, extra),
                                  cwd=cwd, timeout=timeout, **kw)
        except subprocess.TimeoutExpired:
            return subprocess.CompletedProcess(args, 124, b"", b"")

    def wine_text(self, *args, display=None, timeout=60):
        result = self.wine(*args, display=display, timeout=timeout, stdout=subprocess.PIPE,
                           stderr=subprocess.DEVNULL)
        return (result.stdout or b"").decode("utf-8", "replace").replace("\r", "")

    def kill_server(self):
        env = self.env()
        subprocess.run([self.suite.wineserver, "-k"], env=env, stderr=subprocess.DEVNULL)
        subprocess.run([self.suite.wineserver, "-w"], env=env, stderr=subprocess.DEVNULL)
        self.display = None

    def boot(self):
        """Makes the prefix (wineboot); a Popen to wait for."""
        os.makedirs(self.prefix, exist_ok=True)
        log = open(self.prefix + ".wineboot.log", "wb")
        return subprocess.Popen(["timeout", "300", self.suite.wine, "wineboot", "-i"],
                                env=self.env(), stdout=log, stderr=log)

    @property
    def system(self):
        """The 32-bit system folder: syswow64 in a 64-bit prefix."""
        if self.arch == "win64":
            return host_path(self.wine_c, "windows", "syswow64")
        return host_path(self.wine_c, "windows", "system32")

    def shape(self):
        """After wineboot: C:\\temp, and the Linux machine's system folder
        holding what the 32-bit program sees in its own (msvcrt.dll, and
        either control when Wine has it)."""
        self.own_controls = [n for n in CONTROLS if host_path(self.system, n)]
        self.reset()

    # -- the state every scenario starts from --------------------------------
    def reset(self, cd=None):
        """Both machines back to the state right after wineboot: nothing
        installed or recorded, C:\\temp empty, D: the CD (or CD, a variant)."""
        installed_controls = False
        for top in os.listdir(self.wine_c):
            if top.lower() not in SYSTEM_FOLDERS:
                remove(os.path.join(self.wine_c, top))
        os.makedirs(os.path.join(self.wine_c, "temp"))
        for folder in (self.system, host_path(self.wine_c, "windows", "system32")):
            for name in os.listdir(folder):
                if name.lower() in CONTROLS and name.lower() not in self.own_controls:
                    os.remove(os.path.join(folder, name))
                    installed_controls = True
        if installed_controls:  # registered by regsvr32: forget that too
            for view in ("32", "64"):
                self.wine("reg", "delete", CONTROLS_KEY, "/f", "/reg:" + view,
                          display=self.display, timeout=60,
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        remove(self.linux)
        linux_system = os.path.join(self.linux, "c", "windows", "system32")
        os.makedirs(linux_system)
        os.makedirs(os.path.join(self.linux, "c", "temp"))
        for name in ("msvcrt.dll",) + tuple(self.own_controls):
            own = host_path(self.system, name)
            shutil.copy(own, os.path.join(linux_system, os.path.basename(own)))
        self.use_cd(cd or self.suite.cd_dir)

    def use_cd(self, cd):
        """D: of both machines is CD."""
        self.cd = cd
        for link in (os.path.join(self.prefix, "dosdevices", "d:"), os.path.join(self.linux, "d")):
            if os.path.lexists(link):
                os.remove(link)
            os.symlink(cd, link)

    @property
    def cd_bin(self):
        return host_path(self.cd, "autorun", "bin")

    @property
    def exe(self):
        return host_path(self.cd_bin, "setup.exe")

    # -- an answer file on both builds --------------------------------------
    def play(self, out, answers, start="cd"):
        """Plays ANSWERS (a path) on both machines, START "cd"
        (D:\\AUTORUN\\BIN), "cd/X" (a folder below it) or "temp" (C:\\temp).
        Leaves in OUT each build's status, trace, output and files on C:."""
        os.makedirs(out, exist_ok=True)
        below = start[3:] if start.startswith("cd/") else ""
        if start.startswith("cd"):
            wdir = os.path.join(self.cd_bin, below)
            ldir = os.path.join(self.linux, "d", os.path.relpath(self.cd_bin, self.cd), below)
        else:
            wdir = os.path.join(self.wine_c, "temp")
            ldir = os.path.join(self.linux, "c", "temp")
        # The two builds run at once: their machines share nothing.
        env = dict(os.environ, QOV_MACHINE=self.linux, windir="C:\\windows",
                   QOV_GUI_SCRIPT=answers, QOV_TRACE=out + "/linux.jsonl")
        with open(out + "/linux.out", "wb") as o, open(out + "/linux.err", "wb") as e:
            linux = subprocess.Popen(["timeout", "180", self.suite.linux_setup], cwd=ldir, env=env,
                                     stdout=o, stderr=e)
        with open(out + "/windows.out", "wb") as o, open(out + "/windows.err", "wb") as e:
            wrc = self.wine(self.exe, cwd=wdir, stdout=o, stderr=e, extra={
                "QOV_GUI_SCRIPT": winname(answers),
                "QOV_TRACE": winname(out + "/windows.jsonl")}).returncode
        lrc = linux.wait()
        for build in ("windows", "linux"):
            trace = read_text("%s/%s.jsonl" % (out, build))
            with open("%s/%s.trace" % (out, build), "w") as f:
                f.write(trace)
            boundary = re.compile(r'^\{"call":"(gui|REREDODI|RAVUVU32|release|exit)"')
            with open("%s/%s.objects" % (out, build), "w") as f:
                f.writelines(l for l in trace.splitlines(True) if boundary.match(l))
        for build, c, system in (("windows", self.wine_c, self.system),
                                 ("linux", self.linux + "/c", self.linux + "/c/windows/system32")):
            with open("%s/%s.files" % (out, build), "w") as f:
                f.writelines(l + "\n" for l in snapshot(c, system))
        with open(out + "/windows.lines", "w") as f:
            f.write(read_text(out + "/windows.out").replace("\r", ""))
        return wrc, lrc

    def install(self, answers, out):
        """Plays ANSWERS on the Windows machine alone: a state to start from."""
        os.makedirs(out, exist_ok=True)
        with open(out + "/setup.out", "wb") as o:
            return self.wine(self.exe, cwd=self.cd_bin, stdout=o, stderr=subprocess.STDOUT, extra={
                "QOV_GUI_SCRIPT": winname(answers),
                "QOV_TRACE": winname(out + "/setup.jsonl")}).returncode


def remove(path):
    """Removes a file, link or folder, read-only ones included."""
    if os.path.islink(path) or os.path.isfile(path):
        os.remove(path)
        return
    if not os.path.isdir(path):
        return
    for folder, dirs, _ in os.walk(path):
        os.chmod(folder, 0o755)
    shutil.rmtree(path)


def wait_for(predicate, seconds, step=0.2):
    """Polls PREDICATE until it gives a true value or SECONDS pass; that value."""
    end = time.monotonic() + seconds
    while True:
        value = predicate()
        if value or time.monotonic() >= end:
            return value
        time.sleep(step)
