"""The 32-bit program as its users run it, from the CD image's read-only
files: the system folder and regsvr32 of a 64-bit prefix, a second
installation, writable copies, a damaged archive, a 32-bit prefix, a link
in the run-time folder, the program's imports and DLL planting.
"""

import os
import re
import struct
import subprocess

from . import cds, machines, scenario


def pe_machine(path):
    """The machine field of a PE file's header, in hex (14c: x86, 8664: x64)."""
    with open(path, "rb") as f:
        data = f.read(4096)
    at = struct.unpack_from("<I", data, 60)[0]
    return "%x" % struct.unpack_from("<H", data, at + 4)[0]


def installed_files(c):
    """Every file below C:\\QOV and C:\\QOVEXEMF of a machine, one a line:
    the name, its inode and the time of its last change of status (a
    replaced file gets a new inode; an inode freed and given to a new file
    keeps its number, not that time)."""
    lines = []
    for top in os.listdir(c):
        if top.lower() not in ("qov", "qovexemf"):
            continue
        for folder, _, files in os.walk(os.path.join(c, top)):
            for name in files:
                path = os.path.join(folder, name)
                st = os.lstat(path)
                lines.append("%s %d %d" % (os.path.relpath(path, c), st.st_ino, st.st_ctime_ns))
    return sorted(lines, key=lambda s: s.encode())


def registered_controls(m, view):
    """The values under the demo controls' key in the 32-bit (VIEW "32") or
    64-bit ("64") view of the registry."""
    text = m.wine_text("reg", "query", machines.CONTROLS_KEY, "/reg:" + view)
    return sorted(l.split()[0].lower() for l in text.splitlines() if "REG_SZ" in l)


def controls_in_32_bit_folder(suite, row):
    m = suite.machines
    missing = [f for f in machines.CONTROLS if not machines.host_path(m.system, f)]
    in64 = [f for f in machines.CONTROLS if machines.host_path(m.wine_c, "windows", "system32", f)]
    if missing or in64:
        return False, "32-bit system folder: the controls are not (only) in syswow64 (missing: %s, in the 64-bit system32: %s)" % (missing, in64)
    view32, view64 = registered_controls(m, "32"), registered_controls(m, "64")
    expected = ["c:\\windows\\system32\\comdlg32.ocx", "c:\\windows\\system32\\mvzipunz.ocx"]
    if view32 != expected or view64:
        return False, "32-bit regsvr32: registered in the 32-bit view: %s, in the 64-bit view: %s" % (view32, view64)
    return True, "32-bit system folder: both controls copied into syswow64, registered by the 32-bit regsvr32 (32-bit registry view only)"


def msvcrt_is_32_bit(suite, row):
    m = suite.machines
    msvcrt = machines.host_path(m.wine_c, "qovexemf", "msvcrt.dll")
    if not msvcrt:
        return False, "no msvcrt.dll in c:\\qovexemf"
    machine = pe_machine(msvcrt)
    same = open(msvcrt, "rb").read() == open(machines.host_path(m.system, "msvcrt.dll"), "rb").read()
    if machine == "14c" and same:
        return True, "c:\\qovexemf\\msvcrt.dll is syswow64's, a 32-bit DLL (machine %s)" % machine
    return False, "c:\\qovexemf\\msvcrt.dll has machine %s, or is not syswow64's copy" % machine


def copies_writable(suite, row):
    """Copies from the CD's read-only files (QOVROT.TXT, the .doc files,
    unzip.exe) must be writable, or a later installation cannot replace
    them. Saves the installed files for the second installation's check."""
    m = suite.machines
    on_cd = [os.path.join(f, n) for f, _, ns in os.walk(m.cd) for n in ns
             if n.lower() == "qovrot.txt" and os.stat(os.path.join(f, n)).st_mode & 0o200]
    read_only = [os.path.relpath(os.path.join(f, n), m.wine_c)
                 for top in os.listdir(m.wine_c) if top.lower().startswith("qov")
                 for f, _, ns in os.walk(os.path.join(m.wine_c, top)) for n in ns
                 if not os.stat(os.path.join(f, n)).st_mode & 0o200]
    files = installed_files(m.wine_c)
    with open(suite.out(row.name) + "/installed.files", "w") as f:
        f.writelines(l + "\n" for l in files)
    if on_cd:
        return False, "the CD's files are writable (%s): the read-only check proves nothing" % on_cd[0]
    if read_only:
        return False, "read-only copies: %s" % " ".join(read_only)
    return True, "writable copies: every file below C:\\QOV and C:\\QOVEXEMF can be written (%d files)" % len(files)


def all_files_replaced(suite, row):
    """After a second installation into the same folder (the row follows
    the first): every file replaced and no stray file left."""
    before = machines.read_text(suite.out(row.follows) + "/installed.files").splitlines()
    after = installed_files(suite.machines.wine_c)
    with open(suite.out(row.name) + "/installed.files", "w") as f:
        f.writelines(l + "\n" for l in after)
    names_before = [l.split(" ")[0] for l in before]
    names_after = [l.split(" ")[0] for l in after]
    # A file with the inode and status time it had after the first
    # installation was not replaced (the register is rewritten in place,
    # record by record).
    kept = [l.split(" ")[0] for l in set(before) & set(after)
            if not re.search(r"(^|/)qovinst\.dir$", l.split(" ")[0], re.I)]
    if not before:
        return False, "second installation: no list of the first installation's files"
    if names_before != names_after:
        return False, "second installation: the files differ: %s" % sorted(set(names_before) ^ set(names_after))[:5]
    if kept:
        return False, "second installation: not replaced: %s" % " ".join(sorted(kept))[:300]
    return True, "second installation into the same folder: all %d files replaced, no stray file" % len(names_after)


def cut_second_application_archive(suite, folder):
    """The second application archive ("apl", Portugal, "mf") cut in half."""
    path = machines.host_path(folder, "portugal", "mf", "600", "qov600_2.in@")
    data = open(path, "rb").read()
    cds.replace(folder, ("portugal", "mf", "600", "qov600_2.in@"), data[:len(data) // 2])


def link_in_runtime_folder(suite, row):
    """Wine shows a host symbolic link as the file it points to (Wine 8
    makes no reparse points), so the Windows layer's refusal of a link
    cannot run here; what can: a link planted where the "run" installation
    copies msvcrt.dll, to a file outside, is never written through."""
    m = suite.machines
    out = suite.out(row.name)
    outside = os.path.join(suite.work, "outside-system.dll")
    machines.write_bytes(outside, b"system file")
    os.makedirs(m.wine_c + "/qovexemf")
    os.symlink(outside, m.wine_c + "/qovexemf/msvcrt.dll")
    with open(out + "/windows.out", "wb") as o, open(out + "/windows.err", "wb") as e:
        m.wine(m.exe, cwd=m.cd_bin, stdout=o, stderr=e, extra={
            "QOV_GUI_SCRIPT": machines.winname(suite.answer_file("run.txt")),
            "QOV_TRACE": machines.winname(out + "/windows.jsonl")})
    report = suite.report
    if open(outside, "rb").read() != b"system file":
        report.fail("a link in c:\\qovexemf: the copy of msvcrt.dll was written through it into " + outside)
    elif '"call":"exit"' not in machines.read_text(out + "/windows.jsonl"):
        report.fail("a link in c:\\qovexemf: the run did not end (see %s)" % out)
    else:
        report.ok("a link in c:\\qovexemf where msvcrt.dll is copied: nothing written through it")


def in_32_bit_prefix(suite, row):
    """"apl" on 32-bit Windows: a 32-bit prefix (made at the suite's start),
    whose system32 is the one system folder, must give what the Linux
    machine gives."""
    report = suite.report
    m32 = suite.prefix32
    if m32 is None:
        report.fail("no 32-bit prefix was made")
        return
    if not m32.system:
        report.fail("Wine could not make a 32-bit prefix: %s" % machines.read_text(m32.prefix + ".wineboot.log")[-200:])
        return
    if machines.host_path(m32.wine_c, "windows", "syswow64"):
        report.fail("the 32-bit prefix has a syswow64 folder: it is not 32-bit")
        return
    if open(machines.host_path(m32.system, "msvcrt.dll"), "rb").read() != \
            open(machines.host_path(suite.machines.system, "msvcrt.dll"), "rb").read():
        report.fail("the 32-bit prefix's msvcrt.dll differs from the 64-bit prefix's syswow64 copy")
        return
    m32.shape()
    play_row = scenario.Scenario(row.name, answers="apl.txt", launch="C:\\QOV\\EMPRESA")
    saved, suite.machines = suite.machines, m32
    try:
        scenario.play(suite, play_row)
    finally:
        suite.machines = saved
        m32.kill_server()


KNOWN_DLLS = set("advapi32.dll comdlg32.dll gdi32.dll kernel32.dll msvcrt.dll ole32.dll oleaut32.dll "
                 "rpcrt4.dll shell32.dll shlwapi.dll user32.dll ws2_32.dll imm32.dll".split())


def imports_known_dlls(suite, row):
    """Every DLL the program imports must be one of Windows' known DLLs,
    which Windows loads from the system folder only, before any code of
    ours runs."""
    text = subprocess.run(["i686-w64-mingw32-objdump", "-p", suite.machines.exe],
                          stdout=subprocess.PIPE, text=True).stdout
    dlls = [l.split()[2] for l in text.splitlines() if "DLL Name:" in l]
    others = [d for d in dlls if d.lower() not in KNOWN_DLLS]
    suite.report.check(dlls and not others, "SETUP.EXE imports known DLLs only: " + " ".join(dlls),
                       "SETUP.EXE imports DLLs that are not known DLLs: %s" % (others or "none found"))


def dll_planting(suite, row):
    """A version.dll planted beside a program, with Wine told to prefer
    native DLLs: without the start-up hardening it loads (so the check can
    see it), with it the system's copy loads and the planted one never runs."""
    m = suite.machines
    folder = os.path.join(suite.work, "planted")
    os.makedirs(folder, exist_ok=True)
    for path in ("dll-planting-probe.exe", "planted/version.dll"):
        subprocess.run(["cp", os.path.join(suite.tests, path), folder], check=True)
    marker = folder + "/planted-dll-loaded.txt"
    out = ""
    for mode in ("plain", "hardened"):
        if os.path.exists(marker):
            os.remove(marker)
        out = m.wine(
            "dll-planting-probe.exe", mode, cwd=folder, timeout=60, stdout=subprocess.PIPE,
            stderr=subprocess.STDOUT,
            extra={"WINEDLLOVERRIDES": "version=n,b;mscoree,mshtml="}).stdout.decode(errors="replace")
        out = out.replace("\r", "").strip()
        if mode == "plain" and not os.path.exists(marker):
            suite.report.fail("DLL planting: without the hardening the planted version.dll did not load (%s): the check cannot see a fault" % out)
            return
    ran = os.path.exists(marker)
    suite.report.check(not ran and out.lower() == "c:\\windows\\system32\\version.dll",
                       "DLL planting: the planted version.dll loads without the hardening, and after it the system's (%s)" % out,
                       'DLL planting: after the hardening version.dll came from "%s" (planted one ran: %s)' % (out, "yes" if ran else "no"))
