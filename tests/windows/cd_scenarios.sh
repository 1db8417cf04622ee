# Sourced by run_wine_suite.sh: the checks of the 32-bit program as its users
# run it, from the CD image's read-only files in a 64-bit prefix.
#   check_first_installation (after the "apl" scenario): the controls are in
#     the 32-bit system folder (syswow64) and were registered there by the
#     32-bit regsvr32; the msvcrt.dll in c:\qovexemf is a 32-bit DLL; every
#     copy from the read-only CD is writable;
#   check_second_installation (after "update", a second installation into
#     the same folder): every file was replaced and no stray file is left;
#   run_cd_scenarios: a damaged archive on the CD (exit status 4 on both
#     builds), a link planted in the run-time folder, the "apl" scenario in
#     a 32-bit prefix (32-bit Windows), the program's imports and DLL
#     planting.

# The machine field of a PE file's header, in hex (14c: x86, 8664: x64).
pe_machine() {
  local at
  at=$(od -An -tu4 -j60 -N4 "$1" | tr -d ' ')
  printf '%x\n' "$(od -An -tu2 -j$((at + 4)) -N2 "$1" | tr -d ' ')"
}

# Every file below C:\QOV and C:\QOVEXEMF of the Wine machine, one a line:
# the name and its inode (a replaced file gets a new one).
installed_files() {
  local top
  for top in "$wine_c"/*; do
    [[ "$(basename "$top")" =~ ^([qQ][oO][vV]|[qQ][oO][vV][eE][xX][eE][mM][fF])$ ]] || continue
    # The inode and the time of the last change of status: an inode freed
    # and given to a new file keeps its number, not that time.
    find "$top" -type f -printf '%P %i %C@\n' | sed "s|^|$(basename "$top")/|"
  done | LC_ALL=C sort
}

# The values under HKLM\SOFTWARE\QOV-Software\Demo controls in the 32-bit
# (VIEW 32) or 64-bit (VIEW 64) view of the registry.
registered_controls() {
  { env -u DISPLAY "$wine" reg query 'HKLM\SOFTWARE\QOV-Software\Demo controls' "/reg:$1" 2>/dev/null ||
    true; } | tr -d '\r' | awk '/REG_SZ/ { print tolower($1) }' | LC_ALL=C sort
}

check_first_installation() {
  local f missing=0 in64="" expected
  for f in comdlg32.ocx mvzipunz.ocx; do
    host_path "$wine_system" "$f" >/dev/null || missing=1
    ! host_path "$wine_c/windows/system32" "$f" >/dev/null || in64="$in64 $f"
  done
  expected=$(printf '%s\n' 'c:\windows\system32\comdlg32.ocx' 'c:\windows\system32\mvzipunz.ocx')
  local view32 view64
  view32=$(registered_controls 32)
  view64=$(registered_controls 64)
  if [ "$missing" != 0 ] || [ -n "$in64" ]; then
    fail "32-bit system folder: the controls are not (only) in syswow64 (in the 64-bit system32:$in64)"
  elif [ "$view32" != "$expected" ] || [ -n "$view64" ]; then
    fail "32-bit regsvr32: registered in the 32-bit view: [${view32//$'\n'/ }], in the 64-bit view: [${view64//$'\n'/ }]"
  else
    pass "32-bit system folder: both controls copied into syswow64, registered by the 32-bit regsvr32 (32-bit registry view only)"
  fi

  local msvcrt machine
  msvcrt=$(host_path "$wine_c" qovexemf msvcrt.dll) || { fail "no msvcrt.dll in c:\\qovexemf"; return; }
  machine=$(pe_machine "$msvcrt")
  if [ "$machine" = 14c ] && cmp -s "$msvcrt" "$(host_path "$wine_system" msvcrt.dll)"; then
    pass "c:\\qovexemf\\msvcrt.dll is syswow64's, a 32-bit DLL (machine $machine)"
  else
    fail "c:\\qovexemf\\msvcrt.dll has machine $machine, or is not syswow64's copy"
  fi

  # Copies from the CD's read-only files (QOVROT.TXT, the .doc files,
  # unzip.exe) must be writable, or a later installation cannot replace them.
  local on_cd read_only
  on_cd=$(find "$cd_dir" -type f -iname qovrot.txt -perm -u+w | head -1)
  read_only=$(find "$wine_c"/[qQ][oO][vV]* -type f ! -perm -u+w | sed "s|^$wine_c/||")
  if [ -n "$on_cd" ]; then
    fail "the CD's files are writable ($on_cd): the read-only check proves nothing"
  elif [ -n "$read_only" ]; then
    fail "read-only copies: $(echo $read_only)"
  else
    pass "writable copies: every file below C:\\QOV and C:\\QOVEXEMF can be written ($(installed_files | wc -l) files)"
  fi
  installed_files >"$results/first-installation.files"
}

check_second_installation() {
  installed_files >"$results/second-installation.files"
  local names_before names_after kept
  names_before=$(cut -d' ' -f1 "$results/first-installation.files")
  names_after=$(cut -d' ' -f1 "$results/second-installation.files")
  # A file with the inode and status time it had after the first
  # installation was not replaced (the register is rewritten in place,
  # record by record).
  kept=$(LC_ALL=C comm -12 "$results/first-installation.files" "$results/second-installation.files" |
    cut -d' ' -f1 | grep -viE '(^|/)qovinst\.dir$' || true)
  if [ "$names_before" != "$names_after" ]; then
    fail "second installation: the files differ: $(diff <(echo "$names_before") <(echo "$names_after") | grep '^[<>]' | head -5 | tr '\n' ' ')"
  elif [ -n "$kept" ]; then
    fail "second installation: not replaced: $(echo $kept | cut -c1-300)"
  else
    pass "second installation into the same folder: all $(echo "$names_after" | wc -l) files replaced, no stray file"
  fi
}

# The CD with its second application archive ("apl", Portugal, "mf") cut
# in half (in place: Wine keeps the drive it found behind D:), then put
# back: both builds go on quietly and end with status 4.
play_damaged_archive() {
  local archive whole=$work/whole-archive
  archive=$(host_path "$cd_dir" portugal mf 600 qov600_2.in@) || { fail "no qov600_2.in@ on the CD"; return; }
  cp -p "$archive" "$whole"
  chmod u+w "$archive"
  truncate -s $(($(stat -c %s "$archive") / 2)) "$archive"
  chmod a-w "$archive"
  forget_installations
  play damaged apl.txt cd 'C:\QOV\EMPRESA' 4
  chmod u+w "$archive"
  cp -p "$whole" "$archive"
  chmod a-w "$archive"
}

# The "apl" scenario on 32-bit Windows: a 32-bit prefix, whose system32 is
# the one system folder; it must give what the Linux machine gives.
play_in_32_bit_prefix() {
  local prefix64=$WINEPREFIX wine_c64=$wine_c wine_system64=$wine_system
  export WINEPREFIX32=$work/prefix32
  export WINEPREFIX=$WINEPREFIX32 WINEARCH=win32
  if ! timeout 300 env -u DISPLAY "$wine" wineboot -i >"$work/wineboot32.log" 2>&1; then
    fail "Wine could not make a 32-bit prefix: $(tail -1 "$work/wineboot32.log")"
    export WINEPREFIX=$prefix64 WINEARCH=win64
    return
  fi
  wine_c=$WINEPREFIX/drive_c
  wine_system=$(host_path "$wine_c" windows system32)
  if host_path "$wine_c" windows syswow64 >/dev/null; then
    fail "the 32-bit prefix has a syswow64 folder: it is not 32-bit"
  elif ! cmp -s "$(host_path "$wine_system" msvcrt.dll)" "$linux/c/windows/system32/msvcrt.dll"; then
    fail "the 32-bit prefix's msvcrt.dll differs from the 64-bit prefix's syswow64 copy"
  else
    ln -sfn "$cd_dir" "$WINEPREFIX/dosdevices/d:"
    mkdir -p "$wine_c/temp"
    forget_installations
    play apl-32-bit-prefix apl.txt cd 'C:\QOV\EMPRESA'
    forget_installations
  fi
  "$wineserver" -k 2>/dev/null || true
  export WINEPREFIX=$prefix64 WINEARCH=win64
  wine_c=$wine_c64 wine_system=$wine_system64
}

# Every DLL the program imports must be one of Windows' known DLLs, which
# Windows loads from the system folder only, before any code of ours runs.
check_imports() {
  local known=" advapi32.dll comdlg32.dll gdi32.dll kernel32.dll msvcrt.dll ole32.dll oleaut32.dll"
  known="$known rpcrt4.dll shell32.dll shlwapi.dll user32.dll ws2_32.dll imm32.dll "
  local dll others=""
  for dll in $(i686-w64-mingw32-objdump -p "$exe" | awk '/DLL Name:/ { print tolower($3) }'); do
    [[ "$known" == *" $dll "* ]] || others="$others $dll"
  done
  if [ -n "$others" ]; then
    fail "SETUP.EXE imports DLLs that are not known DLLs:$others"
  else
    pass "SETUP.EXE imports known DLLs only: $(i686-w64-mingw32-objdump -p "$exe" | awk '/DLL Name:/ { printf "%s ", $3 }')"
  fi
}

# A version.dll planted beside a program, with Wine told to prefer native
# DLLs: without the start-up hardening it loads (so the check can see it),
# with it the system's copy loads and the planted one never runs.
check_dll_planting() {
  local dir=$work/planted out mode
  mkdir -p "$dir"
  cp "$root/build-windows/tests-windows/dll-planting-probe.exe" \
    "$root/build-windows/tests-windows/planted/version.dll" "$dir/"
  for mode in plain hardened; do
    rm -f "$dir/planted-dll-loaded.txt"
    out=$(cd "$dir" && WINEDLLOVERRIDES="version=n,b;$WINEDLLOVERRIDES" timeout 60 \
      env -u DISPLAY "$wine" dll-planting-probe.exe "$mode" 2>&1 | tr -d '\r')
    if [ "$mode" = plain ] && [ ! -e "$dir/planted-dll-loaded.txt" ]; then
      fail "DLL planting: without the hardening the planted version.dll did not load ($out): the check cannot see a fault"
      return
    fi
  done
  if [ -e "$dir/planted-dll-loaded.txt" ] || [[ "${out,,}" != 'c:\windows\system32\version.dll' ]]; then
    fail "DLL planting: after the hardening version.dll came from \"$out\" (planted one ran: $([ -e "$dir/planted-dll-loaded.txt" ] && echo yes || echo no))"
  else
    pass "DLL planting: the planted version.dll loads without the hardening, and after it the system's ($out)"
  fi
}

# Wine shows a host symbolic link as the file it points to (Wine 8 makes no
# reparse points), so the Windows layer's refusal of a link cannot run here;
# what can: a link planted where the "run" installation copies msvcrt.dll,
# to a file outside, is never written through.
check_link_in_runtime_folder() {
  local outside=$work/outside-system.dll link out=$results/link-in-runtime-folder
  forget_installations
  mkdir -p "$wine_c/qovexemf" "$out"
  printf 'system file' >"$outside"
  link=$wine_c/qovexemf/msvcrt.dll
  ln -s "$outside" "$link"
  (cd "$cd_bin" && QOV_GUI_SCRIPT=$(winname "$root/tests/windows/answers/run.txt") \
    QOV_TRACE=$(winname "$out/windows.jsonl") timeout 180 env -u DISPLAY "$wine" "$exe" \
    >"$out/windows.out" 2>"$out/windows.err") || true
  if [ "$(cat "$outside")" != 'system file' ]; then
    fail "a link in c:\\qovexemf: the copy of msvcrt.dll was written through it into $outside"
  elif ! grep -q '"call":"exit"' "$out/windows.jsonl" 2>/dev/null; then
    fail "a link in c:\\qovexemf: the run did not end (see $out)"
  else
    pass "a link in c:\\qovexemf where msvcrt.dll is copied: nothing written through it"
  fi
}

run_cd_scenarios() {
  echo "== the CD image: a damaged archive, a 32-bit prefix, a planted link, imports, DLL planting"
  check_link_in_runtime_folder
  # Leaves an installation recorded on the 64-bit prefix, as the
  # screenshots of "PSETUP" need.
  play_damaged_archive
  play_in_32_bit_prefix
  check_imports
  check_dll_planting
}
