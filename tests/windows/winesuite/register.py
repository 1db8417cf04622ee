"""The install register and the start folder, compared between the builds:
damaged registers (the same bytes on both machines), symbolic links in the
register's folders, a start folder deeper than the marker.
"""

import os

from . import machines


def record(version, folder):
    """An 80-byte install record: padded with spaces, CR LF."""
    return ("%-78s\r\n" % (version + folder)).encode()


A = record("05.200", "C:\\QOV\\OUTRA")
B = record("06.000", "C:\\QOV\\EMPRESA")

# The damaged registers: (name, the "mf" register's bytes, the "rm"
# register's bytes or None).
DAMAGED = (
    # The "rm" register holds the same folder between blank lines: the
    # update erases it there.
    ("blank-line", A + b"\r\n" + B, b"\r\n" + B + b"\r\n"),
    ("lf-lines", b"05.200C:\\QOV\\OUTRA\n06.000C:\\QOV\\EMPRESA\n", None),
    ("last-without-cr-lf", A + B[:-2], None),
    ("nul-bytes", B + bytes(160), None),
    ("over-64-mib", b"x" * (65 << 20) + b"\n" + B, None),
)


def put_registers(mf, rm=None):
    """A setup step: the same register bytes at c:\\qovexemf\\qovinst.dir
    (and c:\\qovexerm\\qovinst.dir) on both machines."""
    def step(suite, row):
        m = suite.machines
        for c in (m.wine_c, m.linux + "/c"):
            machines.write_bytes(c + "/qovexemf/qovinst.dir", mf)
            if rm is not None:
                machines.write_bytes(c + "/qovexerm/qovinst.dir", rm)
    return step


def in_record_form(suite, row):
    """The register of the run on both machines: whole 80-byte records, each
    ending in CR LF."""
    m = suite.machines
    for c in (m.wine_c, m.linux + "/c"):
        data = open(c + "/qovexemf/qovinst.dir", "rb").read()
        if len(data) % 80 or any(data[i + 78:i + 80] != b"\r\n" for i in range(0, len(data), 80)):
            return False, "%s: the register is not in record form afterwards (%s)" % (row.name, c)
    return True, "%s: the register is in record form afterwards on both machines" % row.name


def plant_register_links(suite, row):
    """The register a link to a file elsewhere, C:\\qovexerm a link to a
    folder elsewhere, on both machines."""
    m = suite.machines
    for side, c in (("windows", m.wine_c), ("linux", m.linux + "/c")):
        victim = os.path.join(suite.work, "elsewhere-" + side)
        machines.remove(victim)
        machines.write_bytes(victim + "/file.dir", B)
        machines.write_bytes(victim + "/folder/qovinst.dir", B)
        os.makedirs(c + "/qovexemf")
        os.symlink(victim + "/file.dir", c + "/qovexemf/qovinst.dir")
        os.symlink(victim + "/folder", c + "/qovexerm")


def links_untouched(suite, row):
    for side in ("windows", "linux"):
        victim = os.path.join(suite.work, "elsewhere-" + side)
        names = [os.path.join(f, n) for f, ds, ns in os.walk(victim) for n in ds + ns]
        if open(victim + "/file.dir", "rb").read() != B or \
                open(victim + "/folder/qovinst.dir", "rb").read() != B or len(names) != 3:
            return False, "%s: %s wrote through a link (in %s: %s)" % (row.name, side, victim, names)
    return True, "%s: what the links point to is unchanged on both machines" % row.name


def links_refused(suite, row):
    trace = machines.read_text(suite.out(row.name) + "/windows.trace")
    refused = all('"op":"open-update","file":"c:/%s/qovinst.dir","status":"39"' % f in trace
                  for f in ("qovexemf", "qovexerm"))
    return refused, "%s: both links refused with status 39" % row.name if refused else \
        "%s: the links were not refused with status 39 (%s/windows.trace)" % (row.name, suite.out(row.name))


def add_deeper_folder(suite, folder):
    os.makedirs(os.path.join(machines.host_path(folder, "autorun", "bin"), "X"))


def first_probe_fails(suite, row):
    """Started in D:\\AUTORUN\\BIN\\X, deeper than the marker: the first
    probe, D:\\autorun\\bin\\setup.exe\\, fails."""
    trace = machines.read_text(suite.out(row.name) + "/windows.trace").splitlines()
    first = next((l for l in trace if '"call":"file_exists"' in l), "")
    ok = '"name":"D:\\\\autorun\\\\bin\\\\setup.exe\\\\","found":false' in first
    return ok, ("%s: the first probe, D:\\autorun\\bin\\setup.exe\\, fails" % row.name if ok else
                "%s: the first probe was not a failed D:\\autorun\\bin\\setup.exe\\: %s" % (row.name, first))
