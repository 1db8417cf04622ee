# Sourced by run_wine_suite.sh: no console window shows while the installer
# registers the system controls. The CD's SETUP.EXE installs the run-time
# ("run", an answer file: the installer shows no window of its own) on a
# display of its own (Xvfb), started without standard handles, as from the
# desktop or the CD's AutoPlay; meanwhile the display's windows are listed
# every 50 ms (xwininfo -root -tree). A console of the command shell or of
# regsvr32 (a window of cmd.exe, conhost.exe or wineconsole) must never be
# among them, while the trace shows the two registrations run.
#
# First, that the listing sees a console window at all: "start cmd" opens
# one (Wine's conhost.exe, titled with the command), which must be seen.
# Wine differs from Windows here: a console program that a program without a
# console starts gets no console window under Wine even without
# CREATE_NO_WINDOW (Windows opens one), so this guards against a console
# Wine would show too (a new console asked for), not against the flag's
# loss alone; the flag itself is checked where the command line is decided
# (WindowsMachine.OnlyControlRegistrationsRunWithoutAConsole).

console_watch() { # DISPLAY STOP-FILE LOG
  local snapshots=0
  while [ ! -e "$2" ]; do
    DISPLAY=$1 xwininfo -root -tree 2>/dev/null |
      grep -iE '"(cmd|conhost|wineconsole|regsvr32)(\.exe)?"' >>"$3" || true
    snapshots=$((snapshots + 1))
    sleep 0.05
  done
  echo "$snapshots" >"$2.count"
}

run_console_check() {
  echo "== no console window while the controls are registered (Xvfb, no standard handles)"
  local out=$results/console-check xvfb log stop rc=0
  mkdir -p "$out"
  log=$out/console-windows.txt stop=$work/console-stop
  rm -f "$log" "$stop" "$stop.count"
  touch "$log"
  forget_installations
  "$wineserver" -k 2>/dev/null || true
  "$wineserver" -w 2>/dev/null || true

  if ! start_xvfb console 1024x768; then
    fail "console check: Xvfb did not start: $(tail -1 "$work/console-xvfb.log")"
    return
  fi
  xvfb=$xvfb_pid
  local display=$xvfb_display

  # The listing sees a console window: "start cmd" on the same display.
  console_watch "$display" "$stop" "$log" &
  local watcher=$!
  DISPLAY=$display timeout 60 "$wine" start /wait cmd /c "ping -n 5 127.0.0.1 >nul" \
    <&- >&- 2>&- || true
  touch "$stop"
  wait "$watcher" 2>/dev/null || true
  local control_seen
  control_seen=$(grep -c . "$log" || true)
  rm -f "$log" "$stop" "$stop.count"
  touch "$log"

  console_watch "$display" "$stop" "$log" &
  watcher=$!
  # No standard handles: stdin, stdout and stderr closed.
  (cd "$cd_bin" && QOV_GUI_SCRIPT=$(winname "$root/tests/windows/answers/run.txt") \
    QOV_TRACE=$(winname "$out/windows.jsonl") DISPLAY=$display \
    timeout 180 "$wine" "$exe" <&- >&- 2>&-) || rc=$?
  sleep 1 # a window that was about to show
  touch "$stop"
  wait "$watcher" 2>/dev/null || true
  local snapshots registrations
  snapshots=$(cat "$stop.count" 2>/dev/null || echo 0)
  registrations=$(grep -c '"call":"run_command".*regsvr32.exe /s' "$out/windows.jsonl" 2>/dev/null || true)

  kill "$xvfb" 2>/dev/null || true
  wait "$xvfb" 2>/dev/null || true
  xvfb_pid=""
  "$wineserver" -k 2>/dev/null || true

  if [ "${control_seen:-0}" -eq 0 ]; then
    fail "console check: the listing did not see the console window of \"start cmd\""
  elif [ "$rc" != 0 ]; then
    fail "console check: the installation ended with status $rc"
  elif [ "${registrations:-0}" -lt 2 ]; then
    fail "console check: the trace shows ${registrations:-0} registrations, not 2"
  elif [ "$snapshots" -lt 10 ]; then
    fail "console check: the display's windows were listed only $snapshots times"
  elif [ -s "$log" ]; then
    fail "console check: console windows showed: $(sort -u "$log" | head -3 | tr -s ' ')"
  else
    pass "console check: $registrations registrations, no console window in $snapshots listings of the display's windows (which saw \"start cmd\"'s)"
  fi
}
