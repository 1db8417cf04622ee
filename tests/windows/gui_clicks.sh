# Sourced by run_wine_suite.sh: the real qov-setup.exe (no answer file)
# under Wine and Xvfb, driven as a person drives it: with the mouse on the
# boards and with keys in the dialogs (xdotool).
#   1. a first installation: "Aplicação", "Portugal", "MfCobol"; a progress
#      window while a large run-time archive is extracted; a folder typed
#      into the folder page, Enter: the files and the register name exactly
#      that folder, and nothing lands anywhere else;
#   2. a second run: "PSETUP" with Enter ("OK"), the folder page's proposal
#      with Enter: the files are installed again;
#   3. a cancel: "Cancelar" on the folder page, "Não" to the question, then
#      Esc on the folder page and "Sim": nothing installed or recorded;
#   4. a damaged run-time archive: the module "Run-time" shows the failure
#      with its reason, which Enter dismisses, and the installer goes on.
# Every screen is saved in $results/gui-clicks/. Waits poll for windows by
# title with bounded timeouts, so a slow machine only makes it slower.
#
# run_gui_clicks DPI plays it all again with Wine's DPI (the prefix's
# LogPixels) set to DPI, on a larger screen, its screenshots in
# $results/gui-clicks-DPIdpi/: the main window's client area must be the
# board's size times DPI/96, and every click is made at the place of the
# button in the board's or dialog's own units times DPI/96.

gui_display=""
gui_xvfb=""
gui_shots=""
gui_step=0
gui_dpi=96
gui_label="gui clicks"
gui_probe=""

# A length in 96-DPI units in pixels at the run's DPI.
gui_px() { echo $((($1 * gui_dpi + 48) / 96)); }

# "WIDTH HEIGHT X Y" of the client area of the window whose title contains
# TEXT (ASCII), in screen pixels, as Windows gives them (window-probe.exe).
gui_client_area() {
  DISPLAY=$gui_display "$wine" "$gui_probe" "$1" 2>/dev/null | tr -d '\r' |
    awk '$1 == "client" { print $2, $3, $5, $6 }'
}

# The X id of the first top-level window whose title contains TEXT.
gui_window() {
  DISPLAY=$gui_display xwininfo -root -tree 2>/dev/null | awk -v text="$1" \
    'index($0, "\"") && index($0, text) && !index($0, "Default IME") { print $1; exit }' || true
}

# Waits up to SECONDS for a window whose title contains TEXT; prints its id.
gui_wait_window() {
  local text=$1 limit=$2 id="" end=$((SECONDS + $2))
  while [ $SECONDS -lt $end ]; do
    id=$(gui_window "$text")
    [ -n "$id" ] && break
    sleep 0.2
  done
  echo "$id"
}

# Waits up to SECONDS until no window's title contains TEXT.
gui_wait_gone() {
  local end=$((SECONDS + $2))
  while [ $SECONDS -lt $end ]; do
    [ -z "$(gui_window "$1")" ] && return 0
    sleep 0.2
  done
  return 1
}

# The window's picture, once two captures half a second apart agree (the
# screen has finished drawing); at most SECONDS. Saved as FILE.
gui_settled() {
  local id=$1 file=$2 end=$((SECONDS + $3)) last=$gui_shots/.last.png
  rm -f "$last"
  while [ $SECONDS -lt $end ]; do
    DISPLAY=$gui_display import -window "$id" "$file" 2>/dev/null || { sleep 0.5; continue; }
    if [ -f "$last" ] && [ "$(compare -metric AE "$file" "$last" null: 2>&1 || true)" = 0 ]; then
      rm -f "$last"
      return 0
    fi
    cp "$file" "$last"
    sleep 0.5
  done
  rm -f "$last"
  return 1
}

# Saves the whole screen as the next numbered screenshot NN-NAME.png.
gui_shot() {
  gui_step=$((gui_step + 1))
  local file
  file=$(printf %02d $gui_step)-$1.png
  DISPLAY=$gui_display import -window root "$gui_shots/$file" 2>/dev/null || true
  echo "   $file ($((SECONDS - gui_started)) s)"
}

# Waits until the main window shows a board other than the one in BEFORE
# (a file, or "" for any), settled; saves it as a screenshot NAME.
gui_next_board() {
  local before=$1 name=$2 end=$((SECONDS + 240)) id now=$gui_shots/.board.png
  while [ $SECONDS -lt $end ] && kill -0 "$gui_pid" 2>/dev/null; do
    id=$(gui_window "QOV-Software (Setup)")
    if [ -n "$id" ] && gui_settled "$id" "$now" 20 &&
      { [ -z "$before" ] || [ "$(compare -metric AE "$now" "$before" null: 2>&1 || true)" != 0 ]; }; then
      cp "$now" "$gui_shots/.previous.png"
      gui_shot "$name"
      return 0
    fi
    sleep 0.3
  done
  gui_shot "$name-missing"
  return 1
}

# Clicks at X, Y (96-DPI units) of the client area of the window whose
# title contains TEXT (ASCII): at the screen's pixel that Windows gives that
# place at the run's DPI. Without the window nothing is clicked; what
# follows finds that nothing happened.
gui_click_client() {
  local area width height left top
  area=$(gui_client_area "$1")
  [ -n "$area" ] || return 0
  read -r width height left top <<<"$area"
  DISPLAY=$gui_display xdotool mousemove $((left + $(gui_px "$2"))) $((top + $(gui_px "$3"))) \
    sleep 0.3 click 1 || true
}

# Clicks the board button at ROW and COLUMN of the screen tables (8 x 16
# units a cell), a little inside its top left corner.
gui_click_board() {
  gui_click_client "QOV-Software (Setup)" $(($2 * 8 + 24)) $(($1 * 16 + 14))
}

# The main window's client area is the board's 672 x 544 at the run's DPI,
# within 2 pixels; the X window round it (the frame Wine draws) is at most
# 40 pixels wider and 80 taller, so that Windows and the display agree.
gui_check_main_window_size() {
  local id area width height left top WIDTH=0 HEIGHT=0 want_w want_h
  id=$(gui_window "QOV-Software (Setup)")
  area=$(gui_client_area "QOV-Software (Setup)")
  want_w=$(gui_px 672) want_h=$(gui_px 544)
  [ -n "$id" ] && [ -n "$area" ] || { fail "$gui_label: the main window's client area could not be read"; return; }
  read -r width height left top <<<"$area"
  eval "$(DISPLAY=$gui_display xdotool getwindowgeometry --shell "$id" 2>/dev/null |
    grep -E '^(WIDTH|HEIGHT)=[0-9]+$' || true)"
  if [ $((width - want_w)) -gt 2 ] || [ $((want_w - width)) -gt 2 ] ||
    [ $((height - want_h)) -gt 2 ] || [ $((want_h - height)) -gt 2 ]; then
    fail "$gui_label: the main window's client area is $width x $height, not $want_w x $want_h (672 x 544 at $gui_dpi DPI)"
  elif [ "$WIDTH" -lt "$width" ] || [ "$HEIGHT" -lt "$height" ] ||
    [ $((WIDTH - width)) -gt 40 ] || [ $((HEIGHT - height)) -gt 80 ]; then
    fail "$gui_label: the X window is $WIDTH x $HEIGHT round a client area of $width x $height"
  else
    pass "$gui_label: the main window's client area is $width x $height, the board's 672 x 544 x $gui_dpi/96 (X window $WIDTH x $HEIGHT)"
  fi
}

# Keys for the window whose title contains TEXT. There is no window
# manager on Xvfb to activate a window, and Wine does not always give a
# dialog that opens the activation: as a person would, the script clicks
# its title bar first, then gives it the keyboard focus. Without the window
# nothing is sent; what follows finds that nothing happened.
gui_keys() {
  local id WIDTH=0
  id=$(gui_wait_window "$1" 60)
  [ -n "$id" ] || return 0
  shift
  eval "$(DISPLAY=$gui_display xdotool getwindowgeometry --shell "$id" 2>/dev/null |
    grep -E '^WIDTH=[0-9]+$' || true)"
  DISPLAY=$gui_display xdotool mousemove --window "$id" $((WIDTH / 2)) 8 click 1 2>/dev/null || true
  DISPLAY=$gui_display xdotool windowfocus --sync "$id" 2>/dev/null || true
  sleep 0.3
  DISPLAY=$gui_display xdotool "$@" || true
}

gui_start() {
  local name=$1
  gui_pid=""
  (cd "$gui_bin" && exec env DISPLAY="$gui_display" \
    QOV_TRACE="$(winname "$gui_shots/$name.jsonl")" "$wine" "$exe" \
    >"$gui_shots/$name.out" 2>"$gui_shots/$name.err") &
  gui_pid=$!
}

# Waits up to 60 s for the installer to end on its own.
gui_ended() {
  local end=$((SECONDS + 60))
  while [ $SECONDS -lt $end ]; do
    kill -0 "$gui_pid" 2>/dev/null || {
      wait "$gui_pid" 2>/dev/null || true
      return 0
    }
    sleep 0.5
  done
  return 1
}

gui_stop() {
  kill -0 "$gui_pid" 2>/dev/null || return 0
  DISPLAY=$gui_display "$wine" taskkill /f /im "$(basename "$exe")" >/dev/null 2>&1 || true
  sleep 2
  kill "$gui_pid" 2>/dev/null || true
  wait "$gui_pid" 2>/dev/null || true
}

# The big archive: the run-time archive D:\RUNTIMES\QOVEXEMF.CO@ with one
# more file of 160 MB (zeros, deflated: a small archive, a long extraction)
# in the run-time folder, where the run-time's files go anyway.
gui_big_archive() {
  python3 - "$1" <<'PY'
import sys, zipfile, zlib
path = sys.argv[1]
with zipfile.ZipFile(path) as z:
    items = [(i, z.read(i)) for i in z.infolist()]
with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
    for info, data in items:
        z.writestr(info, data)
    big = zipfile.ZipInfo("QOVEXEMF\\LIB\\GRANDE.DAT", (2020, 1, 1, 0, 0, 0))
    big.compress_type = zipfile.ZIP_DEFLATED
    with z.open(big, "w") as out:
        block = bytes(1 << 20)
        for _ in range(160):
            out.write(block)
PY
}

# Every file of C: named NAME (without regard to case), system folders included.
gui_files_named() { find "$wine_c" -iname "$1" 2>/dev/null | sed "s|^$wine_c/||" | LC_ALL=C sort; }

run_gui_clicks() {
  gui_dpi=${1:-96}
  local screen=1024x768
  gui_shots=$results/gui-clicks gui_label="gui clicks" gui_step=0
  if [ "$gui_dpi" != 96 ]; then
    gui_shots=$results/gui-clicks-${gui_dpi}dpi gui_label="gui clicks at $gui_dpi dpi"
    screen=1600x1200 # the main window is 1.5 times larger at 144 DPI
  fi
  echo "== the Win32 front end driven with the mouse and keys (xdotool), at $gui_dpi DPI"
  mkdir -p "$gui_shots"
  command -v xdotool >/dev/null || { fail "$gui_label: xdotool is not installed"; return; }
  gui_probe=$work/window-probe.exe
  cp "$root/build-windows/tests-windows/window-probe.exe" "$gui_probe" ||
    { fail "$gui_label: no window-probe.exe in build-windows"; return; }

  # A CD of its own, with the large run-time archive, as drive D:.
  local gui_cd=$work/cd-gui big
  rm -rf "$gui_cd"
  cp -r "$cd_dir" "$gui_cd"
  gui_bin=$(host_path "$gui_cd" autorun bin)
  big=$(host_path "$gui_cd" runtimes qovexemf.co@) || { fail "$gui_label: no run-time archive"; return; }
  gui_big_archive "$big" || { fail "$gui_label: the large archive could not be made"; return; }
  ln -sfn "$gui_cd" "$WINEPREFIX/dosdevices/d:"
  forget_installations
  # Wine draws the title bars itself: there is no window manager.
  env -u DISPLAY "$wine" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1 || true
  # The screen's DPI, as Windows' display settings set it.
  env -u DISPLAY "$wine" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD \
    /d "$gui_dpi" /f >/dev/null 2>&1 || { fail "$gui_label: LogPixels could not be set"; return; }
  # The Wine session of the headless runs has no display: its desktop would
  # take the installer's windows. Start afresh.
  "$wineserver" -k 2>/dev/null || true
  "$wineserver" -w 2>/dev/null || true

  if ! start_xvfb gui "$screen"; then
    fail "$gui_label: Xvfb did not start: $(tail -1 "$work/gui-xvfb.log")"
    return
  fi
  gui_xvfb=$xvfb_pid gui_display=$xvfb_display
  gui_started=$SECONDS

  gui_first_installation
  gui_second_run
  gui_cancel
  gui_damaged_archive

  kill "$gui_xvfb" 2>/dev/null || true
  wait "$gui_xvfb" 2>/dev/null || true
  xvfb_pid=""
  "$wineserver" -k 2>/dev/null || true
  [ "$gui_dpi" = 96 ] || env -u DISPLAY "$wine" reg add 'HKCU\Control Panel\Desktop' /v LogPixels \
    /t REG_DWORD /d 96 /f >/dev/null 2>&1 || true
  "$wineserver" -k 2>/dev/null || true
  ln -sfn "$cd_dir" "$WINEPREFIX/dosdevices/d:"
  rm -rf "$gui_cd"
  find "$wine_c" -iname GRANDE.DAT -delete 2>/dev/null || true
}

folder_typed='C:\QOV\EMPRESA'
page_title="Indique Directório Instala" # the folder page
psetup_title=" Indique Directório para"  # " Indique Directório para Actualização:"

gui_first_installation() {
  local id progress="" what="first installation"
  rm -f "$gui_shots/.previous.png"
  gui_start first
  gui_next_board "" module || { fail "$gui_label ($what): no module screen"; gui_stop; return; }
  gui_check_main_window_size
  gui_click_board 10 20 # "Aplicação"
  gui_next_board "$gui_shots/.previous.png" country ||
    { fail "$gui_label ($what): \"Aplicação\" did not lead to the country screen"; gui_stop; return; }
  gui_click_board 12 20 # "Portugal"
  gui_next_board "$gui_shots/.previous.png" runtime ||
    { fail "$gui_label ($what): \"Portugal\" did not lead to the run-time screen"; gui_stop; return; }
  pass "$gui_label ($what): clicks at the places of \"Aplicação\" and \"Portugal\" on the board, times $gui_dpi/96, pressed them"
  gui_click_board 14 20 # "MfCobol"

  # The run-time archives are extracted: the progress window shows.
  progress=$(gui_wait_window "A extrair ficheiros" 90)
  if [ -n "$progress" ]; then
    gui_shot progress
    pass "$gui_label ($what): a progress window showed while the large archive was extracted"
  else
    fail "$gui_label ($what): no progress window during the extraction of the large archive"
  fi
  id=$(gui_wait_window "$page_title" 180)
  [ -n "$id" ] || { fail "$gui_label ($what): no folder page"; gui_stop; return; }
  gui_settled "$id" "$gui_shots/.page.png" 20 || true
  gui_shot folder-page
  DISPLAY=$gui_display import -window "$id" "$gui_shots/folder-page-window.png" 2>/dev/null || true
  # The proposal is selected: typing replaces it.
  gui_keys "$page_title" type --delay 40 "$folder_typed"
  sleep 0.5
  gui_shot folder-typed
  gui_keys "$page_title" key Return
  gui_finish_installation "$what" || return

  local register files rot
  register=$(host_path "$wine_c" qovexemf qovinst.dir || true)
  rot=$(gui_files_named QOVROT.TXT | tr '\n' ' ')
  if [ -z "$register" ] || ! grep -qaF "$folder_typed " "$register"; then
    fail "$gui_label ($what): the register does not name $folder_typed: $(cat "$register" 2>/dev/null | head -2)"
  elif [ ! -f "$wine_c/QOV/EMPRESA/qov.bat" ] || [ ! -d "$wine_c/QOV/EMPRESA/DADOS" ]; then
    fail "$gui_label ($what): the application's files are not in $folder_typed: $(ls "$wine_c/QOV/EMPRESA" 2>&1 | head -3)"
  elif [ "$rot" != "QOV/EMPRESA/QOVROT.TXT " ]; then
    fail "$gui_label ($what): the application's files landed elsewhere: QOVROT.TXT in $rot"
  elif [ "$(gui_top_folders)" != "QOV QOVEXEMF temp " ]; then
    fail "$gui_label ($what): folders made on C: besides QOV and QOVEXEMF: $(gui_top_folders)"
  else
    pass "$gui_label ($what): typed $folder_typed, Enter: the files and the register name exactly that folder, nothing elsewhere"
  fi
}

# The folders at the top of C: apart from the system's.
gui_top_folders() {
  local top
  for top in "$wine_c"/*; do
    system_folder "$(basename "$top")" || printf '%s ' "$(basename "$top")"
  done
}

# From the folder page's answer to the end: the installer either starts the
# product's batch file and ends, or shows its closing message, answered
# with Enter, and ends.
gui_finish_installation() {
  local what=$1 end=$((SECONDS + 240))
  gui_wait_gone "$page_title" 30 || { fail "$gui_label ($what): the folder page did not close on Enter"; gui_stop; return 1; }
  while [ $SECONDS -lt $end ] && kill -0 "$gui_pid" 2>/dev/null; do
    if [ -n "$(gui_window "Fim da Instala")" ]; then
      sleep 0.5
      gui_shot closing-message
      gui_keys "Fim da Instala" key Return
      break
    fi
    sleep 0.3
  done
  gui_ended || { fail "$gui_label ($what): the installer did not end"; gui_stop; return 1; }
  return 0
}

gui_second_run() {
  local id what="second run" rot
  # The application's files go; the register keeps the installation.
  rm -rf "$wine_c/QOV/EMPRESA"
  gui_start second
  id=$(gui_wait_window "$psetup_title" 90)
  [ -n "$id" ] || { fail "$gui_label ($what): no \"PSETUP\" window"; gui_stop; return; }
  gui_settled "$id" "$gui_shots/.psetup.png" 20 || true
  gui_shot psetup
  gui_keys "$psetup_title" key Return # "OK"
  id=$(gui_wait_window "$page_title" 180)
  [ -n "$id" ] || { fail "$gui_label ($what): \"OK\" on \"PSETUP\" led to no folder page"; gui_stop; return; }
  gui_settled "$id" "$gui_shots/.page.png" 20 || true
  gui_shot folder-proposal
  gui_keys "$page_title" key Return
  gui_finish_installation "$what" || return
  rot=$(gui_files_named QOVROT.TXT | tr '\n' ' ')
  if [ ! -f "$wine_c/QOV/EMPRESA/qov.bat" ] || [ "$rot" != "QOV/EMPRESA/QOVROT.TXT " ]; then
    fail "$gui_label ($what): the files were not installed again into $folder_typed (QOVROT.TXT in: $rot)"
  else
    pass "$gui_label ($what): \"PSETUP\" Enter, the proposal Enter: the files are in $folder_typed again"
  fi
}

gui_cancel() {
  local id page what="cancel"
  forget_installations
  find "$wine_c" -iname GRANDE.DAT -delete 2>/dev/null || true
  rm -f "$gui_shots/.previous.png"
  gui_start cancel
  gui_next_board "" cancel-module || { fail "$gui_label ($what): no module screen"; gui_stop; return; }
  gui_click_board 10 20
  gui_next_board "$gui_shots/.previous.png" cancel-country || { fail "$gui_label ($what): no country screen"; gui_stop; return; }
  gui_click_board 12 20
  gui_next_board "$gui_shots/.previous.png" cancel-runtime || { fail "$gui_label ($what): no run-time screen"; gui_stop; return; }
  gui_click_board 14 20
  page=$(gui_wait_window "$page_title" 180)
  [ -n "$page" ] || { fail "$gui_label ($what): no folder page"; gui_stop; return; }
  gui_settled "$page" "$gui_shots/.page.png" 20 || true
  # "Cancelar", with the mouse: the question comes, "Não" its default.
  gui_click_client "rio Instala" 400 104
  id=$(gui_wait_window "Cancelamento da Instala" 60)
  [ -n "$id" ] || { fail "$gui_label ($what): \"Cancelar\" asked no question"; gui_stop; return; }
  sleep 0.5
  gui_shot cancel-question
  gui_keys "Cancelamento da Instala" key Return # "Não"
  page=$(gui_wait_window "$page_title" 60)
  [ -n "$page" ] || { fail "$gui_label ($what): after \"Não\" the folder page did not come back"; gui_stop; return; }
  sleep 0.5
  gui_shot cancel-page-again
  gui_keys "$page_title" key Escape
  id=$(gui_wait_window "Cancelamento da Instala" 60)
  [ -n "$id" ] || { fail "$gui_label ($what): Esc on the folder page asked no question"; gui_stop; return; }
  gui_keys "Cancelamento da Instala" key Tab # to "Sim"
  sleep 0.5
  gui_shot cancel-question-sim
  gui_keys "Cancelamento da Instala" key Return
  # Back to the menus: the module screen; Esc leaves it and the installer.
  gui_wait_gone "Cancelamento da Instala" 30 || true
  rm -f "$gui_shots/.previous.png"
  gui_next_board "" cancel-back-to-menus || { fail "$gui_label ($what): no menu after \"Sim\""; gui_stop; return; }
  gui_keys "QOV-Software (Setup)" key Escape
  if ! gui_ended; then
    fail "$gui_label ($what): Esc on the module screen did not end the installer"
    gui_stop
  elif [ -n "$(find "$wine_c" -iname qovinst.dir 2>/dev/null)" ] || [ -e "$wine_c/usr" ] ||
    [ -n "$(gui_files_named QOVROT.TXT)" ]; then
    fail "$gui_label ($what): something was installed or recorded: $(gui_top_folders)"
  else
    pass "$gui_label ($what): \"Cancelar\", \"Não\", the page again, Esc, \"Sim\": back to the menus, nothing installed or recorded"
  fi
}

gui_damaged_archive() {
  local id what="damaged archive" archive
  forget_installations
  find "$wine_c" -iname GRANDE.DAT -delete 2>/dev/null || true
  archive=$(host_path "$gui_cd" runtimes qovexemf.ex@) || { fail "$gui_label ($what): no run-time archive"; return; }
  head -c 100 "$archive" >"$archive.cut" && mv "$archive.cut" "$archive"
  rm -f "$gui_shots/.previous.png"
  gui_start damaged
  gui_next_board "" damaged-module || { fail "$gui_label ($what): no module screen"; gui_stop; return; }
  gui_click_board 14 20 # "Run-time"
  gui_next_board "$gui_shots/.previous.png" damaged-runtime || { fail "$gui_label ($what): no run-time screen"; gui_stop; return; }
  gui_click_board 14 20 # "MfCobol"
  id=$(gui_wait_window "Erro na extrac" 90)
  [ -n "$id" ] || { fail "$gui_label ($what): the failed extraction was not shown"; gui_stop; return; }
  sleep 0.5
  gui_shot damaged-notice
  gui_keys "Erro na extrac" key Return
  gui_wait_gone "Erro na extrac" 30 || { fail "$gui_label ($what): Enter did not dismiss the notice"; gui_stop; return; }
  # The other run-time archive and the support files follow; "Run-time"
  # then goes back to the menus, which Esc leaves.
  rm -f "$gui_shots/.previous.png"
  gui_next_board "" damaged-back-to-menus || { fail "$gui_label ($what): no menu after the notice"; gui_stop; return; }
  gui_keys "QOV-Software (Setup)" key Escape
  if ! gui_ended; then
    fail "$gui_label ($what): Esc on the module screen did not end the installer"
    gui_stop
  elif ! grep -q "qovexemf.ex@" "$gui_shots/damaged.err"; then
    fail "$gui_label ($what): the failure was not reported on standard error: $(head -2 "$gui_shots/damaged.err")"
  else
    pass "$gui_label ($what): the failure showed with its reason, Enter dismissed it, the installer went on and ended"
  fi
}
