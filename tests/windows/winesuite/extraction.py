"""The extraction scenarios: each puts an archive in place of the CD's
run-time runtimes\\qovexemf.ex@, or plants something on both C: drives, and
plays run.txt (the run-time "mf" alone) on both builds. The builds share
the extraction core, so they word their reasons alike.
"""

import os
import subprocess

from . import cds, machines

UNSAFE_KINDS = ("dot-dot backslash-dot-dot rooted unc drive stream device-name trailing-dot "
                "forbidden-character nul symlink device fifo reparse-point same-name-other-case").split()


def unsafe_archive(kind):
    """A CD alteration: the run-time archive an unsafe one of KIND
    (build/tests/make_scenario_archive)."""
    def make(suite, path):
        subprocess.run([suite.root + "/build/tests/make_scenario_archive", kind, path], check=True)
    return cds.with_runtime(make)


def nothing_evil(suite, row):
    """Nothing named "evil" on either machine, and nothing of the unsafe
    archive written."""
    m = suite.machines
    found = [os.path.join(f, n) for c in (m.wine_c, m.linux + "/c") for f, ds, ns in os.walk(c)
             for n in ds + ns if "evil" in n.lower()]
    wrote = [c for c in (m.wine_c, m.linux + "/c")
             if machines.host_path(c, "qovexemf", "sp2ima32.dll")]
    if found:
        return False, "%s: written outside the destination: %s" % (row.name, found[:3])
    if wrote:
        return False, "%s: an unsafe archive wrote files (%s)" % (row.name, wrote)
    return True, "%s: nothing written, inside the destination or outside it" % row.name


def plant_link(kind):
    """A setup step: links planted below the destination (C:\\) by the host,
    a folder (QOVEXEMF\\BIN) or a file (QOVEXEMF\\BIN\\RUNCOB.EXE) of the
    run-time, where no later step writes, leading outside C:."""
    def step(suite, row):
        m = suite.machines
        outside = os.path.join(suite.work, "outside-" + row.name)
        machines.remove(outside)
        machines.write_bytes(outside + "/runcob.exe", b"outside\n")
        for c in (m.wine_c, m.linux + "/c"):
            os.makedirs(c + "/QOVEXEMF/BIN" if kind == "file" else c + "/QOVEXEMF")
            if kind == "folder":
                os.symlink(outside, c + "/QOVEXEMF/BIN")
            else:
                os.symlink(outside + "/runcob.exe", c + "/QOVEXEMF/BIN/RUNCOB.EXE")
    return step


def outside_untouched(suite, row):
    outside = os.path.join(suite.work, "outside-" + row.name)
    names = os.listdir(outside)
    ok = names == ["runcob.exe"] and open(outside + "/runcob.exe", "rb").read() == b"outside\n"
    return ok, ("%s: nothing written through the link" % row.name if ok else
                "%s: written through the link: %s" % (row.name, names))


def plant_read_only_file(suite, row):
    """A setup step: a read-only file of an earlier installation."""
    m = suite.machines
    for c in (m.wine_c, m.linux + "/c"):
        machines.write_bytes(c + "/QOVEXEMF/SP2IMA32.DLL", b"old\n")
        os.chmod(c + "/QOVEXEMF/SP2IMA32.DLL", 0o444)


def read_only_replaced(suite, row):
    m = suite.machines
    old = [c for c in (m.wine_c, m.linux + "/c")
           if open(c + "/QOVEXEMF/SP2IMA32.DLL", "rb").read() == b"old\n"]
    return not old, ("%s: the read-only file was replaced on both machines" % row.name if not old else
                     "%s: the read-only file was not replaced on %s" % (row.name, old))


def large_archive(suite, path):
    """A large run-time: 3200 files in nested folders, stored and deflated."""
    folder = os.path.join(suite.work, "bench")
    os.makedirs(folder, exist_ok=True)
    subprocess.run([suite.root + "/build/tools/make_bench_archives", folder, "40", "1"], check=True,
                   stdout=subprocess.DEVNULL)
    os.rename(folder + "/bench0.zip", path)


# -- archives of real writers ------------------------------------------------
# Forms that are easy to get wrong: zip -9 and 7-Zip -mx9 of files ending
# around the 256 KiB inflate buffer, a self-extractor made by joining a
# program and an archive (offsets not adjusted), bsdtar writing "./" and
# padding its output to a pipe, Python's zipfile with ZIP64 records. Each
# archive takes the place of the CD's run-time and is installed by both
# builds: both must extract it, and the files on both C: drives must be the
# tree's bytes.

WRITERS = (
    ("zip-9", 'zip -qr -9 "$A" .'),
    ("cat-program-archive", 'zip -qr "$A.part.zip" . && head -c 70000 /bin/sh >"$A" && cat "$A.part.zip" >>"$A"'),
    ("7z-mx9", '7z a -tzip -mx9 "$A" .'),
    ("bsdtar-to-a-pipe", 'bsdtar --format zip -cf - . | cat >"$A"'),
    ("python-level-4-zip64", 'python3 "$PYTHON_WRITER" "$A"'),
)

PYTHON_WRITER = r'''
import os, sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED, compresslevel=4) as z:
    for folder, dirs, files in sorted(os.walk(".")):
        for d in sorted(dirs):
            z.write(os.path.join(folder, d)[2:])
        for f in sorted(files):
            name = os.path.join(folder, f)[2:]
            with open(name, "rb") as source, z.open(name, "w", force_zip64=True) as entry:
                entry.write(source.read())
'''


def writer_tree(suite):
    """The tree the writers archive (made once)."""
    root = os.path.join(suite.work, "writers-tree")
    if os.path.isdir(root):
        return root
    os.makedirs(root + "/QOVEXEMF/DADOS")
    os.makedirs(root + "/QOVEXEMF/VAZIA")

    def low_entropy(size, seed):
        lines, length = [], 0
        while length < size:
            lines.append(b"registo %d valor 0000\r\n" % (seed % 5))
            length += len(lines[-1])
            seed += 1
        return b"".join(lines)[:size]
    for seed, size in enumerate((262143, 262145, 524289, 786690)):
        machines.write_bytes("%s/QOVEXEMF/DADOS/F%d.DAT" % (root, size), low_entropy(size, seed))
    machines.write_bytes(root + "/QOVEXEMF/LEIA.TXT", b"Leia-me\r\n")
    machines.write_bytes(root + "/QOVEXEMF/VAZIO.TXT", b"")
    machines.write_bytes(suite.work + "/python_writer.py", PYTHON_WRITER.encode())
    return root


def written_by(command):
    """A CD alteration: the run-time archive the writer COMMAND makes of
    the tree (a shell command writing "$A")."""
    def make(suite, path):
        tree = writer_tree(suite)
        archive = os.path.join(suite.work, "writer.zip")
        for old in (archive, archive + ".part.zip"):
            if os.path.exists(old):
                os.remove(old)
        subprocess.run(["sh", "-c", command], cwd=tree, check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL,
                       env=dict(os.environ, A=archive, PYTHON_WRITER=suite.work + "/python_writer.py"))
        os.rename(archive, path)
    return cds.with_runtime(make)


def tree_installed(suite, row):
    """The files on both C: drives are the tree's bytes."""
    tree = writer_tree(suite)
    m = suite.machines
    for c in (m.wine_c, m.linux + "/c"):
        wrong = []
        for folder, _, files in os.walk(tree):
            for name in files:
                rel = os.path.relpath(os.path.join(folder, name), tree)
                try:
                    same = open(os.path.join(c, rel), "rb").read() == open(os.path.join(folder, name), "rb").read()
                except OSError:
                    same = False
                if not same:
                    wrong.append(rel)
        if wrong:
            return False, "%s: files differ from the tree on %s: %s" % (row.name, c, wrong)
    return True, "%s: the files on both C: drives are the tree's bytes" % row.name
