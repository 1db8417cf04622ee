#!/usr/bin/env python3
"""The Windows build, proven under Wine.

    tests/windows/wine_suite.py                  # every scenario
    tests/windows/wine_suite.py --only apl,run   # these (and the rows they follow)
    tests/windows/wine_suite.py --list           # the scenarios' names

Installs what it needs (tests/windows/windows_packages.sh), makes a fresh
64-bit Wine prefix in a temporary folder (and a 32-bit one for the scenario
that needs it), builds the Linux build (build/, for its qov-setup and the
demo CD), the 32-bit Windows build (build-windows/) and the CD image
(build/qov-demo-cd.iso), extracts the image's own files read-only, as on a
CD, maps them as drive D:, and runs the scenarios of
tests/windows/winesuite/table.py, each on machines reset to the state right
after wineboot unless its row follows another.

The last line is the summary: "Wine suite: passed: N checks ...", "Wine
suite: FAILED: ..." (status 1), or "Wine suite: skipped: ..." (status 0)
when Wine cannot run programs on this machine. The traces, outputs,
screenshots and the log of checks (suite.log) are kept in
build-windows/wine-suite/.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from winesuite import cds, machines, scenario, suite as suite_module, table  # noqa: E402

ROOT = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))


class Stop(Exception):
    """The suite cannot go on: skipped (status 0) or failed (status 1)."""

    def __init__(self, verdict, text):
        super().__init__(text)
        self.verdict = verdict


def selection(names):
    """The rows named in NAMES (all when empty), with the rows they follow,
    in the table's order."""
    rows = {row.name: row for row in table.SCENARIOS}
    unknown = [n for n in names if n not in rows]
    if unknown:
        raise SystemExit("no scenario named %s (see --list)" % ", ".join(unknown))
    for row in table.SCENARIOS:
        if row.follows and rows[row.follows].lane != row.lane:
            raise SystemExit("%s follows %s, of another lane" % (row.name, row.follows))
    if not names:
        return list(table.SCENARIOS)
    wanted = set()
    for name in names:
        while name and name not in wanted:
            wanted.add(name)
            name = rows[name].follows
    return [row for row in table.SCENARIOS if row.name in wanted]


def build(jobs):
    def run(*args):
        return subprocess.run(args, cwd=ROOT, stdout=subprocess.DEVNULL).returncode == 0
    if not (run("cmake", "-S", ".", "-B", "build", "-DCMAKE_BUILD_TYPE=RelWithDebInfo") and
            run("cmake", "--build", "build", "-j", jobs, "--target", "qov-setup", "demo_cd",
                "make_scenario_archive", "make_bench_archives")):
        raise Stop("FAILED", "the Linux build failed")
    if not (run("cmake", "-S", ".", "-B", "build-windows", "--no-warn-unused-cli",
                "-DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake", "-DCMAKE_BUILD_TYPE=Release") and
            run("cmake", "--build", "build-windows", "-j", jobs)):
        raise Stop("FAILED", "the Windows build failed")
    if not run("scripts/make_cd_image.sh"):
        raise Stop("FAILED", "the CD image could not be made")


def prepare(suite, lane, rows, started):
    """The prefixes, the builds and the CD: everything the scenarios share,
    made once."""
    print("== a fresh 64-bit Wine prefix in " + suite.machines.prefix, flush=True)
    boots = [suite.machines.boot()]
    if lane:
        print("== and one for the second lane in " + lane.machines.prefix, flush=True)
        boots.append(lane.machines.boot())
    if any(row.run is table.cd_checks.in_32_bit_prefix for row in rows):
        suite.prefix32 = machines.Machines(suite, suite.work + "/prefix32", suite.work + "/linux32", "win32")
        boots.append(suite.prefix32.boot())
    print("== building (Linux build/ and Windows build-windows/), meanwhile", flush=True)
    try:
        build(str(os.cpu_count() or 2))
    finally:
        for boot in boots:
            boot.wait()
    m = suite.machines
    if any(boot.returncode for boot in boots[:2]) or m.wine_text("cmd", "/c", "echo", "ready").strip() != "ready":
        log = machines.read_text(m.prefix + ".wineboot.log").strip().splitlines()
        raise Stop("skipped", "wine cannot run programs on this machine (%s)" % (log[-1] if log else ""))
    print("   %d s" % (time.monotonic() - started), flush=True)

    # The CD, drive D: of both machines: the image's own files, read-only as
    # on a CD (Wine shows a file without write bits as read-only).
    if subprocess.run(["xorriso", "-osirrox", "on", "-indev", ROOT + "/build/qov-demo-cd.iso",
                       "-extract", "/", suite.cd_dir], stdout=subprocess.DEVNULL,
                      stderr=subprocess.DEVNULL).returncode:
        raise Stop("FAILED", "build/qov-demo-cd.iso could not be read")
    subprocess.run(["chmod", "-R", "a-w", suite.cd_dir], check=True)
    if not machines.host_path(suite.cd_dir, "autorun", "bin", "setup.exe"):
        raise Stop("FAILED", "the CD image has no autorun\\bin\\setup.exe")
    # Drive C: of Wine is the prefix's own, with Wine's Windows folder. The
    # program is 32-bit, so its C:\windows\system32 is the 32-bit system
    # folder: syswow64 in a 64-bit prefix.
    for m in [suite.machines] + ([lane.machines] if lane else []):
        if not m.system:
            raise Stop("FAILED", "no syswow64 folder in the 64-bit prefix")
        if m.wine_text("cmd", "/c", "echo", "%windir%").strip() != "C:\\windows":
            raise Stop("FAILED", "the prefix's windir is not C:\\windows")
        m.shape()


def run_row(suite, row, last):
    """Runs ROW on its machines; gives its name (the state now left)."""
    m = suite.machines
    suite.report.hold()
    suite.report.say("== " + row.name)
    started = time.monotonic()
    try:
        suite.use_display(row.screen, row.dpi)
        cd = suite.cd_dir
        if row.cd:
            cd = suite.variants.get(row.cd)
            if cd is None:
                cd = suite.variants[row.cd] = cds.make_variant(
                    suite, "%d-%s" % (len(suite.variants), row.name), row.cd)
        if row.follows:
            if last != row.follows:
                raise RuntimeError("it follows %s, which did not run just before" % row.follows)
            m.use_cd(cd)
        else:
            m.reset(cd)
        for step in row.setup:
            step(suite, row)
        if row.run:
            row.run(suite, row)
        else:
            scenario.play(suite, row)
        for check in row.checks:
            passed, text = check(suite, row)
            suite.report.check(passed, text, text)
    except Exception as e:  # a scenario that breaks is a failed check, not the end of the suite
        suite.report.fail("%s: %s" % (row.name, e), traceback.format_exc())
    suite.report.say("   %s: %.1f s" % (row.name, time.monotonic() - started))
    suite.report.release()
    return row.name


def run_lane(suite, rows):
    last = None
    for row in rows:
        last = run_row(suite, row, last)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--only", action="append", default=[],
                        help="run only these scenarios (comma-separated; repeatable)")
    parser.add_argument("--list", action="store_true", help="list the scenarios and stop")
    args = parser.parse_args()
    if args.list:
        for row in table.SCENARIOS:
            print(row.name + ("  (follows %s)" % row.follows if row.follows else ""))
        return 0
    rows = selection([n for names in args.only for n in names.split(",") if n])

    started = time.monotonic()

    def summary(text):
        print("Wine suite: %s (%d s)" % (text, time.monotonic() - started), flush=True)

    packages = subprocess.run(["bash", "-c", "source tests/windows/windows_packages.sh && ensure_windows_packages"],
                              cwd=ROOT)
    if packages.returncode:
        summary("FAILED: the Debian packages of the Windows suite could not be installed")
        return 1
    work = tempfile.mkdtemp(prefix="qov-wine.", dir="/tmp")
    suite = suite_module.Suite(ROOT, work)
    lane = None
    try:
        if not os.access(suite.wine, os.X_OK):
            raise Stop("FAILED", "wine32 is installed but %s is missing" % suite.wine)
        shutil.rmtree(suite.results, ignore_errors=True)
        os.makedirs(suite.results)
        suite.report = suite_module.Report(os.path.join(suite.results, "suite.log"))
        # The rows of lane 1 run on a second prefix and display, alongside
        # the others (all on one when only they are chosen).
        lanes = [[r for r in rows if r.lane == 0], [r for r in rows if r.lane == 1]]
        if not lanes[0]:
            lanes = [lanes[1], []]
        if lanes[1]:
            lane = suite.lane("lane1")
        prepare(suite, lane, rows, started)
        other = threading.Thread(target=run_lane, args=(lane, lanes[1])) if lane else None
        if other:
            other.start()
        run_lane(suite, lanes[0])
        if other:
            other.join()
    except Stop as stop:
        summary("%s: %s" % (stop.verdict, stop))
        return 0 if stop.verdict == "skipped" else 1
    finally:
        suite.close()
        if lane:
            lane.close()
        machines.remove(work)
    report = suite.report
    if report.failures:
        summary("FAILED: %d of %d checks (results in %s)" % (report.failures, report.passes + report.failures,
                                                           suite.results))
        return 1
    summary("passed: %d checks (results and screenshots in %s)" % (report.passes, suite.results))
    return 0


if __name__ == "__main__":
    sys.exit(main())
