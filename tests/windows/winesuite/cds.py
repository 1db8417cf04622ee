"""Variants of the CD for the scenarios that need another one.

A variant is a copy of the CD image's files with its files hard-linked, so
making one is cheap: an alteration replaces a file (a new file in its
place) and never writes into one, or the shared CD would change too. The
copy's files stay read-only, as on a CD.
"""

import os
import shutil
import subprocess

from . import machines


def make_variant(suite, name, alter):
    """A copy of the CD in WORK/cds/NAME altered by ALTER(suite, folder);
    gives its folder."""
    folder = os.path.join(suite.work, "cds", name)
    machines.remove(folder)
    os.makedirs(os.path.dirname(folder), exist_ok=True)
    subprocess.run(["cp", "-al", suite.cd_dir, folder], check=True)
    for path, dirs, _ in os.walk(folder):
        os.chmod(path, 0o755)
    alter(suite, folder)
    subprocess.run(["chmod", "-R", "a-w", folder], check=True)
    return folder


def replace(folder, parts, data=None, source=None):
    """Puts DATA (bytes), or the file SOURCE, in place of the CD file at
    PARTS (names matched without regard to case); gives its path."""
    path = machines.host_path(folder, *parts)
    if path is None:
        raise RuntimeError("no %s on the CD" % "\\".join(parts))
    os.remove(path)
    if source is not None:
        shutil.copyfile(source, path)
    else:
        machines.write_bytes(path, data)
    return path


def runtime_archive(folder):
    """The CD's first run-time archive (runtimes\\qovexemf.ex@)."""
    return machines.host_path(folder, "runtimes", "qovexemf.ex@")


def with_runtime(make):
    """A CD alteration: MAKE(suite, path) writes the run-time archive anew."""
    def alter(suite, folder):
        path = replace(folder, ("runtimes", "qovexemf.ex@"), b"")
        os.remove(path)
        make(suite, path)
    return alter
