"""The scenarios of the Wine suite, one row each, run in this order.

A row without `run` is an answer file played by both builds and compared
(scenario.play): the exit status, the traces, the files on C: and the
output must be the same. Every row starts on machines reset to the state
right after wineboot, unless it `follows` another row. To add a scenario,
add a row; see scenario.Scenario for the fields.
"""

import re
import subprocess

from . import cd_checks, cds, extraction, gui, in_use, register, scenario, screens
from .scenario import Scenario

EMPRESA = "C:\\QOV\\EMPRESA"


def windows_unit_checks(suite, row):
    """The checks of the Windows platform layer (qov-windows-tests.exe)."""
    log = suite.out(row.name) + "/checks.log"
    with open(log, "wb") as f:
        rc = suite.machines.wine(suite.tests + "/qov-windows-tests.exe", cwd=suite.work, timeout=300,
                                 stdout=f, stderr=subprocess.STDOUT).returncode
    text = open(log, errors="replace").read()
    ran = re.search(r"[0-9]+ tests from [0-9]+ test suites ran", text)
    if rc == 0 and ran:
        suite.report.ok("qov-windows-tests.exe (%s)" % ran.group(0))
    else:
        failed = "\n".join(l for l in text.splitlines() if re.match(r"^\[  FAILED|.*(Failure|error)", l))
        suite.report.fail("qov-windows-tests.exe, status %d (log: %s)" % (rc, log), failed)


SCENARIOS = [
    Scenario("windows-unit-checks", run=windows_unit_checks),
    # "apl": Portugal, "mf", into C:\QOV\EMPRESA, from the read-only CD.
    Scenario("apl", answers="apl.txt", launch=EMPRESA,
             checks=[cd_checks.controls_in_32_bit_folder, cd_checks.msvcrt_is_32_bit,
                     cd_checks.copies_writable]),
    # A second installation into the same folder: OK on "PSETUP".
    Scenario("update", answers="update.txt", launch=EMPRESA, follows="apl",
             checks=[cd_checks.all_files_replaced]),
    Scenario("pos", answers="pos.txt", launch="C:\\QOV\\POSTO"),
    Scenario("run", answers="run.txt"),
    Scenario("cancel", answers="cancel.txt"),
    # Started in C:\temp: the drive search finds the CD on D:.
    Scenario("search", answers="search.txt", start="temp"),
] + [
    # The update on damaged registers, the same bytes on both machines.
    Scenario("register-" + name, answers="update.txt", launch=EMPRESA,
             setup=[register.put_registers(mf, rm)], checks=[register.in_record_form])
    for name, mf, rm in register.DAMAGED
] + [
    Scenario("register-links", answers="apl.txt", launch=EMPRESA,
             setup=[register.plant_register_links],
             checks=[register.links_untouched, register.links_refused]),
    Scenario("deeper-start", answers="apl.txt", start="cd/X", launch=EMPRESA,
             cd=register.add_deeper_folder, checks=[register.first_probe_fails]),
    Scenario("link-in-runtime-folder", run=cd_checks.link_in_runtime_folder),
    # The second application archive cut in half: both go on, status 4.
    Scenario("damaged", answers="apl.txt", launch=EMPRESA, status=4,
             cd=cd_checks.cut_second_application_archive),
    Scenario("apl-32-bit-prefix", run=cd_checks.in_32_bit_prefix),
    Scenario("imports", run=cd_checks.imports_known_dlls),
    Scenario("dll-planting", run=cd_checks.dll_planting),
] + [
    Scenario("unsafe-" + kind, answers="run.txt", reredodi="qovexemf.ex@: unsafe archive: ",
             cd=extraction.unsafe_archive(kind), checks=[extraction.nothing_evil])
    for kind in extraction.UNSAFE_KINDS
] + [
    Scenario("link-" + kind, answers="run.txt", reredodi="a file or link of that name is in the way",
             setup=[extraction.plant_link(kind)], checks=[extraction.outside_untouched])
    for kind in ("folder", "file")
] + [
    Scenario("read-only-file", answers="run.txt", reredodi="", setup=[extraction.plant_read_only_file],
             checks=[extraction.read_only_replaced]),
    Scenario("large-archive", answers="run.txt", reredodi="",
             cd=cds.with_runtime(extraction.large_archive)),
] + [
    Scenario("writer-" + label, answers="run.txt", reredodi="", cd=extraction.written_by(command),
             checks=[extraction.tree_installed])
    for label, command in extraction.WRITERS
] + [
    Scenario("in-use-first-installation", answers="run.txt"),
    Scenario("in-use-unattended", follows="in-use-first-installation", run=in_use.unattended),
    # The rows below run on an X display (Xvfb).
    Scenario("in-use-front-end", follows="in-use-unattended", run=in_use.in_front_end,
             screen="1024x768"),
    # An installation recorded: the update screen with "PSETUP" over it.
    Scenario("psetup", setup=[scenario.installed("apl.txt")], run=screens.screenshot(panel=True),
             screen="1024x768"),
    Scenario("main", run=screens.screenshot(panel=False), screen="1024x768"),
    Scenario("console-check", run=screens.no_console_window, screen="1024x768"),
] + [
    # The clicking rows, on a second prefix and display alongside the rows above.
    row for dpi, screen in ((96, "1024x768"), (144, "1600x1200"))  # 1.5 times larger at 144 DPI
    for suffix in ["" if dpi == 96 else "-%ddpi" % dpi]
    for row in (
        Scenario("clicks-first" + suffix, run=gui.first_installation, cd=gui.big_runtime,
                 screen=screen, dpi=dpi, lane=1),
        Scenario("clicks-second" + suffix, follows="clicks-first" + suffix, run=gui.second_run,
                 cd=gui.big_runtime, screen=screen, dpi=dpi, lane=1),
        Scenario("clicks-cancel" + suffix, run=gui.cancel, cd=gui.big_runtime, screen=screen, dpi=dpi, lane=1),
        Scenario("clicks-damaged" + suffix, run=gui.damaged_archive, cd=gui.big_and_damaged_runtime,
                 screen=screen, dpi=dpi, lane=1),
    )
]
