# Sourced by run_wine_suite.sh after gui_clicks.sh (it uses the suite's play,
# pass, fail, the machines and gui_clicks.sh's helpers): an update of the
# run-time while another program holds one of its files, C:\QOVEXEMF\BIN\
# RUNCOB.EXE (the run-time's program, in the first run-time archive
# D:\runtimes\qovexemf.ex@). On Windows the holder is hold_file.exe, which
# opens it without sharing; on Linux an flock lock stands for it.
#   1. unattended (run.txt on both builds): that archive fails with
#      `in use: "..."`, exit status 4, the traces, files and reports the same
#      on both builds, and nothing of that archive changed on either;
#   2. the Win32 front end (xdotool, on Xvfb): the question names the file
#      (its texts read back with window_texts.exe, and a screenshot); the
#      holder lets go, Enter ("Repetir") completes the update.
# Screenshots and traces are kept in $results/in-use/.

in_use_hold=""
in_use_holder=""
in_use_linux_holder=""
in_use_files="LEIAME-ex.TXT SP2IMA32.DLL SP2TVW32.DLL SP2OCX32.DLL BIN/RUNCOB.EXE"

# The files of the first run-time archive below C: of a machine: name,
# inode (a replaced file gets a new one) and checksum.
in_use_first_archive() {
  local f
  for f in $in_use_files; do
    f=$(host_path "$1" QOVEXEMF ${f/\// }) || { echo "missing $f"; continue; }
    echo "${f#"$1"/} $(stat -c %i "$f") $(sha256sum <"$f" | cut -c1-16)"
  done
}

# The files of that archive as an earlier version left them, on both machines.
in_use_mark_old() {
  local c f
  for c in "$wine_c" "$linux/c"; do
    for f in $in_use_files; do
      f=$(host_path "$c" QOVEXEMF ${f/\// }) && echo old >"$f"
    done
  done
}

# The files of that archive on C: of Wine that still hold what
# in_use_mark_old wrote.
in_use_still_old() {
  local f
  for f in $in_use_files; do
    f=$(host_path "$wine_c" QOVEXEMF ${f/\// }) && [ "$(cat "$f")" = old ] && echo "$f"
  done
}

# Holds RUNCOB.EXE on Windows (hold_file.exe, on the display DISPLAY, "" for
# none) and, with LINUX, on Linux (flock) until in_use_release; false when
# the holders did not start.
in_use_hold() {
  local with_linux=$1 display=${2:-} target end
  in_use_hold=$work/in-use-hold
  rm -rf "$in_use_hold" && mkdir -p "$in_use_hold"
  target=$(host_path "$wine_c" QOVEXEMF BIN RUNCOB.EXE) || return 1
  target=${target#"$wine_c"/}
  (env -u DISPLAY ${display:+DISPLAY=$display} "$wine" \
    "$root/build-windows/tests-windows/hold_file.exe" "C:\\${target//\//\\}" \
    "$(winname "$in_use_hold/release")" >"$in_use_hold/windows.out" 2>"$in_use_hold/windows.err") &
  in_use_holder=$!
  if [ "$with_linux" = linux ]; then
    flock -x "$(host_path "$linux/c" QOVEXEMF BIN RUNCOB.EXE)" sh -c \
      'touch "$1/linux.held"; while [ ! -e "$1/release" ]; do sleep 0.1; done' sh "$in_use_hold" &
    in_use_linux_holder=$!
  fi
  end=$((SECONDS + 60))
  while [ $SECONDS -lt $end ]; do
    if grep -q held "$in_use_hold/windows.out" 2>/dev/null &&
      { [ "$with_linux" != linux ] || [ -e "$in_use_hold/linux.held" ]; }; then
      return 0
    fi
    sleep 0.2
  done
  return 1
}

# Lets go of the file; waits for the holders to end.
in_use_release() {
  [ -n "$in_use_hold" ] || return 0
  touch "$in_use_hold/release"
  local pid
  for pid in $in_use_holder $in_use_linux_holder; do
    wait "$pid" 2>/dev/null || true
  done
  in_use_holder="" in_use_linux_holder=""
}

in_use_unattended() {
  local what="in use, unattended" before_w before_l out=$results/in-use-unattended
  forget_installations
  play in-use-first-installation run.txt cd -
  in_use_mark_old
  before_w=$(in_use_first_archive "$wine_c")
  before_l=$(in_use_first_archive "$linux/c")
  in_use_hold linux || { fail "$what: the file could not be held: $(cat "$in_use_hold"/*.err)"; in_use_release; return; }
  local failed=$failures
  play in-use-unattended run.txt cd - 4
  in_use_release
  [ "$failures" -eq "$failed" ] || return 0
  reredodi_lines "$out/windows.err" >"$out/windows.reredodi"
  if ! grep -qF 'qovexemf.ex@: write failure: in use: "QOVEXEMF\BIN\RUNCOB.EXE"' "$out/windows.reredodi"; then
    fail "$what: no \"in use\" naming RUNCOB.EXE in the report: $(head -2 "$out/windows.reredodi")"
  elif [ "$(wc -l <"$out/windows.reredodi")" != 1 ]; then
    fail "$what: more than that archive failed: $(cat "$out/windows.reredodi")"
  elif [ "$(in_use_first_archive "$wine_c")" != "$before_w" ]; then
    fail "$what: the archive's files changed on Windows: $(in_use_first_archive "$wine_c" | tr '\n' ' ')"
  elif [ "$(in_use_first_archive "$linux/c")" != "$before_l" ]; then
    fail "$what: the archive's files changed on Linux"
  else
    pass "$what: $(cut -c1-100 "$out/windows.reredodi"), status 4, nothing of that archive changed, as on Linux"
  fi
}

in_use_gui() {
  local what="in use, Win32 front end" id texts shots=$results/in-use
  # The clicking test may have left its last DPI behind; the screen is at 96.
  local gui_dpi=96
  mkdir -p "$shots"
  command -v xdotool >/dev/null || { fail "$what: xdotool is not installed"; return; }
  # The installation the unattended run left, its first archive still old.
  host_path "$wine_c" QOVEXEMF BIN RUNCOB.EXE >/dev/null || { fail "$what: no run-time installed"; return; }
  in_use_mark_old
  "$wineserver" -k 2>/dev/null || true
  "$wineserver" -w 2>/dev/null || true
  start_xvfb in-use 1024x768 || { fail "$what: Xvfb did not start"; return; }
  gui_xvfb=$xvfb_pid gui_display=$xvfb_display
  gui_shots=$shots gui_bin=$cd_bin gui_step=0 gui_started=$SECONDS

  rm -f "$gui_shots/.previous.png"
  gui_start in-use
  gui_next_board "" module || { fail "$what: no module screen"; in_use_gui_end; return; }
  # Held once the installer's session (with its display) is up.
  in_use_hold windows "$gui_display" ||
    { fail "$what: the file could not be held: $(cat "$in_use_hold/windows.err")"; in_use_gui_end; return; }
  gui_click_board 14 20 # "Run-time"
  gui_next_board "$gui_shots/.previous.png" runtime || { fail "$what: no run-time screen"; in_use_gui_end; return; }
  gui_click_board 14 20 # "MfCobol"
  id=$(gui_wait_window "Ficheiro em uso" 90)
  [ -n "$id" ] || { fail "$what: no question about the file in use"; in_use_gui_end; return; }
  sleep 1
  gui_shot question
  DISPLAY=$gui_display import -window "$id" "$gui_shots/question-window.png" 2>/dev/null || true
  texts=$(DISPLAY=$gui_display "$wine" "$root/build-windows/tests-windows/window_texts.exe" \
    "Ficheiro em uso" 2>/dev/null | tr -d '\r')
  echo "$texts" >"$gui_shots/question.txt"
  if ! grep -qi 'QOVEXEMF\\BIN\\RUNCOB.EXE' <<<"$texts" || ! grep -qx '&Repetir' <<<"$texts" ||
    ! grep -qx '&Cancelar' <<<"$texts"; then
    fail "$what: the question does not name the file or lacks its buttons: $(tr '\n' '|' <<<"$texts")"
    in_use_gui_end
    return
  fi
  [ "$(in_use_still_old | wc -l)" = 5 ] || fail "$what: files were replaced before the question was answered"
  in_use_release
  gui_keys "Ficheiro em uso" key Return # "Repetir"
  gui_wait_gone "Ficheiro em uso" 30 || { fail "$what: Enter did not answer the question"; in_use_gui_end; return; }
  rm -f "$gui_shots/.previous.png"
  gui_next_board "" back-to-menus || { fail "$what: no menu after \"Repetir\""; in_use_gui_end; return; }
  gui_keys "QOV-Software (Setup)" key Escape
  local errors
  errors=$(grep '"call":"REREDODI"' "$gui_shots/in-use.jsonl" | grep -v '"result":0' || true)
  if ! gui_ended; then
    fail "$what: Esc on the module screen did not end the installer"
  elif [ -n "$errors" ] || ! grep -q '"call":"REREDODI"' "$gui_shots/in-use.jsonl"; then
    fail "$what: an extraction failed after \"Repetir\": $(head -c 300 <<<"$errors")"
  elif [ -n "$(in_use_still_old)" ]; then
    fail "$what: the update did not replace the files: $(in_use_still_old | tr '\n' ' ')"
  else
    pass "$what: the question named QOVEXEMF\\BIN\\RUNCOB.EXE; the holder let go, \"Repetir\" completed the update"
  fi
  in_use_gui_end
}

in_use_gui_end() {
  in_use_release
  gui_stop
  kill "$gui_xvfb" 2>/dev/null || true
  wait "$gui_xvfb" 2>/dev/null || true
  xvfb_pid=""
  "$wineserver" -k 2>/dev/null || true
}

run_in_use_scenarios() {
  echo "== files in use: a program holds a run-time file during an update"
  local tool
  for tool in hold_file window_texts; do
    [ -f "$root/build-windows/tests-windows/$tool.exe" ] ||
      { fail "in use: $tool.exe was not built"; return; }
  done
  in_use_unattended
  in_use_gui
  forget_installations
}
