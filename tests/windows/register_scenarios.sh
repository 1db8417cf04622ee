# The install register and the start folder, compared between the builds:
# sourced by run_wine_suite.sh, which provides play, forget_installations,
# pass, fail and the two machines ($wine_c, $linux, $cd_bin, $work).
#
# 1. Damaged registers: the same bytes on both machines' C:\qovexemf (a blank
#    line between records, LF line ends, a last record without CR LF, NUL
#    bytes as a crash leaves them, more than 64 MiB); an update on each must
#    give the same trace (every record-file status), the same register bytes
#    afterwards, in record form.
# 2. Symbolic links planted in the register's folders: the register a link
#    to a file elsewhere, the "rm" register's folder a link to a folder
#    elsewhere. Both builds must refuse them (status 39, nothing offered for
#    update) and leave what the links point to unchanged.
# 3. Started in D:\AUTORUN\BIN\X, deeper than the marker: the first probe,
#    D:\autorun\bin\setup.exe\, fails on both builds, and the drive search
#    still finds the CD.

# register_record VAR VERSION FOLDER: VAR := an 80-byte install record,
# padded with spaces, CR LF.
register_record() { printf -v "$1" '%-78s\r\n' "$2$3"; }

# put_register FOLDER FILE: the same bytes at c:\FOLDER\qovinst.dir on both
# machines.
put_register() {
  local c
  for c in "$wine_c" "$linux/c"; do
    mkdir -p "$c/$1"
    cp "$2" "$c/$1/qovinst.dir"
  done
}

# Whether the register of the last run is in record form on both machines:
# whole 80-byte records, each ending in CR LF.
registers_in_record_form() {
  local c f size i
  for c in "$wine_c" "$linux/c"; do
    f=$c/qovexemf/qovinst.dir
    size=$(stat -c %s "$f") || return 1
    [ $((size % 80)) -eq 0 ] || return 1
    for ((i = 0; i < size / 80; i++)); do
      [ "$(tail -c +$((i * 80 + 79)) "$f" | head -c 2 | od -An -tx1 | tr -d ' \n')" = 0d0a ] ||
        return 1
    done
  done
}

# damaged_register NAME MF_FILE [RM_FILE]: the registers' bytes from files
# (not from a pipe: play must run in this shell, where it counts).
damaged_register() {
  local name=$1
  forget_installations
  put_register qovexemf "$2"
  [ -z "${3:-}" ] || put_register qovexerm "$3"
  local before=$passes
  play "register-$name" update.txt cd 'C:\QOV\EMPRESA'
  [ "$passes" -gt "$before" ] || return 0
  registers_in_record_form || fail "register-$name: the register is not in record form afterwards"
}

register_scenarios() {
  echo "== damaged registers, links in the register's folders, a start folder deeper than the marker"
  local a b
  register_record a 05.200 'C:\QOV\OUTRA'
  register_record b 06.000 'C:\QOV\EMPRESA'

  local mf=$work/mf.bytes rm=$work/rm.bytes
  # The "rm" register holds the same folder between blank lines: the update
  # erases it there.
  printf '\r\n%s\r\n' "$b" >"$rm"
  printf '%s\r\n%s' "$a" "$b" >"$mf"
  damaged_register blank-line "$mf" "$rm"
  printf '05.200C:\\QOV\\OUTRA\n06.000C:\\QOV\\EMPRESA\n' >"$mf"
  damaged_register lf-lines "$mf"
  printf '%s%s' "$a" "${b%$'\r\n'}" >"$mf"
  damaged_register last-without-cr-lf "$mf"
  { printf '%s' "$b"; head -c 160 /dev/zero; } >"$mf"
  damaged_register nul-bytes "$mf"
  { head -c $((65 << 20)) /dev/zero | tr '\0' x; printf '\n%s' "$b"; } >"$mf"
  damaged_register over-64-mib "$mf"
  rm -f "$mf" "$rm"

  links_in_register_folders
  deeper_start_folder
  forget_installations
}

links_in_register_folders() {
  forget_installations
  local c side victim record
  register_record record 06.000 'C:\QOV\EMPRESA'
  for side in windows linux; do
    c=$wine_c
    [ "$side" = windows ] || c=$linux/c
    victim=$work/elsewhere-$side
    rm -rf "$victim"
    mkdir -p "$victim/folder" "$c/qovexemf"
    printf '%s' "$record" >"$victim/file.dir"
    printf '%s' "$record" >"$victim/folder/qovinst.dir"
    ln -s "$victim/file.dir" "$c/qovexemf/qovinst.dir"
    ln -s "$victim/folder" "$c/qovexerm"
  done
  local before=$passes out=$results/register-links
  play register-links apl.txt cd 'C:\QOV\EMPRESA'
  [ "$passes" -gt "$before" ] || return 0
  printf '%s' "$record" >"$work/victim.dir"
  for side in windows linux; do
    victim=$work/elsewhere-$side
    if ! cmp -s "$victim/file.dir" "$work/victim.dir" ||
      ! cmp -s "$victim/folder/qovinst.dir" "$work/victim.dir" ||
      [ "$(find "$victim" | wc -l)" -ne 4 ]; then
      fail "register-links: $side wrote through a link (in $victim: $(find "$victim" | tr '\n' ' '))"
      return 0
    fi
  done
  grep -q '"op":"open-update","file":"c:/qovexemf/qovinst.dir","status":"39"' "$out/windows.trace" &&
    grep -q '"op":"open-update","file":"c:/qovexerm/qovinst.dir","status":"39"' "$out/windows.trace" ||
    fail "register-links: the links were not refused with status 39 ($out/windows.trace)"
}

deeper_start_folder() {
  forget_installations
  mkdir -p "$cd_bin/X"
  local before=$passes out=$results/deeper-start
  play deeper-start apl.txt cd/X 'C:\QOV\EMPRESA'
  [ "$passes" -gt "$before" ] || return 0
  local first
  first=$(grep -m1 '"call":"file_exists"' "$out/windows.trace")
  case $first in
  *'"name":"D:\\autorun\\bin\\setup.exe\\","found":false'*) ;;
  *) fail "deeper-start: the first probe was not a failed D:\\autorun\\bin\\setup.exe\\: $first" ;;
  esac
}
