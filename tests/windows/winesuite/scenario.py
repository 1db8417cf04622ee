"""A row of the scenario table, and the "play" kind: one answer file on both
builds, compared.
"""

import dataclasses
import difflib
from typing import Callable, Optional, Sequence

from . import machines


@dataclasses.dataclass
class Scenario:
    """One row of the table (tests/windows/winesuite/table.py).

    name: the results folder build-windows/wine-suite/NAME and the name
        --only takes.
    answers: the answer file of tests/windows/answers/ both builds play
        (kind "play"); start: "cd" (D:\\AUTORUN\\BIN), "cd/X" (a folder below
        it) or "temp" (C:\\temp); launch: the folder the product's batch
        file must run in, None when the run starts no product; status: the
        exit status both builds must end with.
    reredodi: for an extraction scenario, a part of the REREDODI failure
        both builds must report ("" for none); the status follows from it.
    follows: the name of the row whose end state this one starts from (the
        runner runs that row first when it did not run just before).
        Without it the scenario starts on machines reset to the state right
        after wineboot.
    cd: makes the CD this scenario runs on: a function (suite, folder) that
        alters FOLDER, a copy of the CD (files hard-linked: replace them,
        never write into them; see cds.py).
    setup: steps (suite, row) run on the machines before the scenario.
    checks: functions (suite, row) -> (passed, text) run after it, each
        one check.
    run: for a scenario of its own kind, the function (suite, row) that
        does it all; the fields above for "play" are then not used.
    screen, dpi: runs on an X display of that size ("1024x768") with
        Windows' DPI at DPI; None: headless.
    lane: 1 runs the row on a second prefix and display, alongside the
        rows of lane 0 (for rows that mostly wait, as the clicking ones);
        a row and the row it follows share a lane.
    """

    name: str
    answers: Optional[str] = None
    start: str = "cd"
    launch: Optional[str] = None
    status: int = 0
    reredodi: Optional[str] = None
    follows: Optional[str] = None
    cd: Optional[Callable] = None
    setup: Sequence[Callable] = ()
    checks: Sequence[Callable] = ()
    run: Optional[Callable] = None
    screen: Optional[str] = None
    dpi: int = 96
    lane: int = 0

    @property
    def expected_status(self):
        return 4 if self.reredodi else self.status


def installed(answers):
    """A setup step: ANSWERS played on the Windows machine alone, unchecked:
    the installation a scenario starts from."""
    def step(suite, row):
        suite.machines.install(suite.answer_file(answers), suite.out(row.name))
    return step


def unified(a_path, b_path, out_path):
    """The unified diff of two files (saved as OUT_PATH), "" when the same."""
    a = machines.read_text(a_path).splitlines(True)
    b = machines.read_text(b_path).splitlines(True)
    diff = "".join(difflib.unified_diff(a, b, a_path, b_path))
    with open(out_path, "w") as f:
        f.write(diff)
    return diff


def line_count(path):
    return len(machines.read_text(path).splitlines())


def play(suite, row):
    """The answer file on both builds: the exit status, the two traces (the
    GUI and helper-program objects first, then every object: both builds
    share the extraction core, so even the text of an extraction failure
    must be the same), the files left on C: (with the register's bytes) and
    the output (what the product's batch file printed) must be the same.
    Gives whether all of it passed."""
    report = suite.report
    out = suite.out(row.name)
    status = row.expected_status
    wrc, lrc = suite.machines.play(out, suite.answer_file(row.answers), row.start)
    lines = machines.read_text(out + "/windows.lines")
    stderr = "\n".join("windows stderr: " + l for l in machines.read_text(out + "/windows.err").splitlines()[:5])
    stderr += "\n" + "\n".join("linux stderr: " + l for l in machines.read_text(out + "/linux.err").splitlines()[:5])
    name = row.name
    if wrc != lrc or wrc != status:
        report.fail("%s: exit status %s on Windows, %s on Linux (expected %s)" % (name, wrc, lrc, status), stderr)
        return False
    if '"call":"exit"' not in machines.read_text(out + "/windows.objects"):
        report.fail("%s: the Windows trace has no exit object (status %s)" % (name, wrc), stderr)
        return False
    for what, base, failure in (
            ("objects", "objects", "the traces differ (GUI and helper-program objects)"),
            ("trace", "trace", "the traces differ (primitives and record files)"),
            ("files", "files", "the files left on C: differ"),
            ("output", None, "the output differs")):
        if base:
            diff = unified("%s/linux.%s" % (out, base), "%s/windows.%s" % (out, base), "%s/%s.diff" % (out, what))
        else:
            diff = unified(out + "/linux.out", out + "/windows.lines", out + "/output.diff")
        if diff:
            report.fail("%s: %s: %s/%s.diff" % (name, failure, out, what), diff)
            return False
    # The demo batch files print "Demo PRODUCT: a correr em %CD% com cobdir=%cobdir%".
    printed = " a correr em %s com cobdir=qovxxx " % row.launch
    if row.launch is not None and not any(l.endswith(printed) for l in lines.splitlines()):
        report.fail('%s: the batch file did not print "%s" (it printed: %s)' % (name, printed, lines[:200]))
        return False
    if row.launch is None and lines:
        report.fail("%s: printed output though no product starts: %s" % (name, lines[:200]))
        return False
    report.ok("%s: exit %s, the trace (%d GUI and helper-program objects of %d), %d names on C: and the output as on Linux"
              % (name, wrc, line_count(out + "/windows.objects"), line_count(out + "/windows.trace"),
                 line_count(out + "/windows.files")))
    if row.launch is not None:
        report.say('   cmd.exe ran the batch file: "%s"' % lines.splitlines()[0])
    if row.reredodi is not None:
        extraction_report(suite, row, out)
    return True


def reredodi_lines(path):
    return [l.replace("\r", "") for l in machines.read_text(path).splitlines(True) if l.startswith("REREDODI: ")]


def extraction_report(suite, row, out):
    """Both builds report the same REREDODI failure, the one the row expects
    (or none)."""
    report = suite.report
    for build in ("windows", "linux"):
        with open("%s/%s.reredodi" % (out, build), "w") as f:
            f.writelines(reredodi_lines("%s/%s.err" % (out, build)))
    diff = unified(out + "/linux.reredodi", out + "/windows.reredodi", out + "/reredodi.diff")
    linux = machines.read_text(out + "/linux.reredodi")
    first = linux.splitlines()[0] if linux else ""
    if diff:
        report.fail("%s: the builds report the extraction differently: %s/reredodi.diff" % (row.name, out), diff)
    elif not row.reredodi and linux:
        report.fail("%s: an extraction failed: %s" % (row.name, first))
    elif row.reredodi and row.reredodi not in linux:
        report.fail('%s: no "%s" in the report: %s' % (row.name, row.reredodi, first))
    else:
        report.ok("%s: both builds: %s" % (row.name, row.reredodi or "extracted"))
