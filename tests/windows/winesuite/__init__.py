"""The Wine suite's parts, run by tests/windows/wine_suite.py.

table.py       the scenarios, one row each (start here to add one)
scenario.py    the row's fields, and the "play" kind: an answer file on both builds, compared
machines.py    the Wine prefix and the Linux machine, reset before each scenario; the runs on them
suite.py       what a run shares: paths, the log of checks, the Wine session's display, lanes
cds.py         variants of the CD
cd_checks.py, register.py, extraction.py, in_use.py, gui.py, screens.py
               the setup steps, checks and scenario kinds of each subject
"""
