#!/usr/bin/env bash
# Extraction benchmark (not part of the tests): a generated run-time archive
# (about MIB MiB, default 200, in 3200 files in nested folders, half stored,
# half deflated) extracted on this machine, in one run of this script:
#   - installed through build/qov-setup (the run-time "mf" alone, the answer
#     file tests/windows/answers/run.txt, on a demo machine whose CD holds
#     the archive as runtimes\qovexemf.ex@),
#   - by our extraction program alone (build/tools/reredodi_cli),
#   - by `bsdtar -xf` and by `unzip -o`.
# For each: the best wall time of ROUNDS (default 3) and its ratio to
# bsdtar's, the peak memory, the same over an existing installation (the
# files already there from an untimed run, every one replaced; its ratio to
# bsdtar's over its own), and from one traced run (strace) the bytes read
# from the archive per archive byte, the jumps of more than 2 MiB between
# reads, and the modelled time of those reads on a 48x CD drive (7.2 MB/s,
# 0.08 s a jump). The machine's load is printed before and after.
# Usage: scripts/bench_extract.sh [MIB [ROUNDS]]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
source scripts/ensure_packages.sh
ensure_packages libarchive-tools unzip time strace

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j 2 --target qov-setup demo_cd reredodi_cli make_bench_archives >/dev/null

mib=${1:-200} rounds=${2:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
build/tools/make_bench_archives "$work" "$mib" 1
archive=$work/bench0.zip
size=$(stat -c %s "$archive")

# The demo machine: the demo CD as D: with the archive as its run-time.
machine=$work/machine
mkdir -p "$machine/c/windows/system32" "$machine/c/temp"
echo "bench msvcrt" >"$machine/c/windows/system32/msvcrt.dll" # as on Windows
cp -r build/demo-cd "$machine/d"
runtime=$(find "$machine/d" -ipath '*/runtimes/qovexemf.ex@')
ln -f "$archive" "$runtime"
bin=$(find "$machine/d" -maxdepth 2 -ipath '*/autorun/bin')

out=$work/out
clean() {
  rm -rf "$out" && mkdir "$out"
  find "$machine/c" -mindepth 1 -maxdepth 1 ! -name windows ! -name temp -exec rm -rf {} +
}
command_of() { # TOOL: the command line, run from the current folder
  case "$1" in
  qov-setup) echo "env QOV_MACHINE=$machine windir=C:\\windows QOV_GUI_SCRIPT=$root/tests/windows/answers/run.txt $root/build/qov-setup" ;;
  reredodi) echo "$root/build/tools/reredodi_cli $archive $out" ;;
  bsdtar) echo "bsdtar -xf $archive -C $out" ;;
  unzip) echo "unzip -o -qq $archive -d $out" ;;
  esac
}
files_written() { # TOOL
  if [ "$1" = qov-setup ]; then find "$machine/c/DADOS" -type f | wc -l; else find "$out" -type f | wc -l; fi
}

# The reads of the archive in an strace log: bytes, jumps of more than
# 2 MiB, and the modelled time on a 48x drive.
read_pattern() { # LOG
  awk -v path="$archive" -v runtime="$runtime" -v size="$size" '
    function track(fd, at, n) {
      if (started && (at > last + 2097152 || at + 2097152 < last)) jumps++
      started = 1; last = at + n; bytes += n
    }
    {
      line = $0
      sub(/^[0-9]+ +/, "", line)
      if (line !~ /^(read|pread64|lseek)\(/) next
      if (index(line, "<" path ">") == 0 && index(line, "<" runtime ">") == 0) next
      s = substr(line, index(line, "(") + 1); fd = substr(s, 1, index(s, "<") - 1)
      r = line; sub(/.*\) = /, "", r); ret = r + 0
      if (line ~ /^lseek/) { pos[fd] = ret; next }
      if (ret <= 0) next
      if (line ~ /^pread64/) { o = line; sub(/\) = .*$/, "", o); sub(/.*, /, "", o); at = o + 0 }
      else { at = pos[fd] + 0; pos[fd] = at + ret }
      track(fd, at, ret)
    }
    END { printf "%.3f %d %.1f\n", bytes / size, jumps, bytes / 7.2e6 + 0.08 * jumps }' "$1"
}

echo "load before: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
echo "archive: $((size / 1048576)) MiB compressed, $mib MiB of files, $(unzip -Z1 "$archive" | wc -l) entries"
cat "$archive" >/dev/null # into the page cache for every tool alike

declare -A best mem pattern best_over mem_over
tools=(qov-setup reredodi bsdtar unzip)
for tool in "${tools[@]}"; do
  clean
  (cd "$bin" && strace -f -y -qq -e trace=read,pread64,lseek -o "$work/strace" $(command_of "$tool") >/dev/null 2>&1)
  pattern[$tool]=$(read_pattern "$work/strace")
done
expected=""
for round in $(seq "$rounds"); do
  for tool in "${tools[@]}"; do
    clean
    sync
    (cd "$bin" && /usr/bin/time -f "%e %M" -o "$work/time" $(command_of "$tool") >/dev/null 2>&1)
    read -r seconds kib <"$work/time"
    count=$(files_written "$tool")
    [ "$count" -eq "${expected:-$count}" ] || { echo "$tool wrote $count files, not $expected" >&2; exit 1; }
    expected=$count
    if [ -z "${best[$tool]:-}" ] || awk "BEGIN{exit !($seconds < ${best[$tool]})}"; then best[$tool]=$seconds; fi
    if [ -z "${mem[$tool]:-}" ] || [ "$kib" -gt "${mem[$tool]}" ]; then mem[$tool]=$kib; fi
  done
done
# Over an existing installation: an untimed run first, then the timed one
# replaces every file.
for round in $(seq "$rounds"); do
  for tool in "${tools[@]}"; do
    clean
    (cd "$bin" && $(command_of "$tool") >/dev/null 2>&1)
    sync
    (cd "$bin" && /usr/bin/time -f "%e %M" -o "$work/time" $(command_of "$tool") >/dev/null 2>&1)
    read -r seconds kib <"$work/time"
    count=$(files_written "$tool")
    [ "$count" -eq "$expected" ] || { echo "$tool wrote $count files, not $expected" >&2; exit 1; }
    if [ -z "${best_over[$tool]:-}" ] || awk "BEGIN{exit !($seconds < ${best_over[$tool]})}"; then best_over[$tool]=$seconds; fi
    if [ -z "${mem_over[$tool]:-}" ] || [ "$kib" -gt "${mem_over[$tool]}" ]; then mem_over[$tool]=$kib; fi
  done
done
echo "files written per run, by every tool: $expected; best of $rounds runs"
printf '%-10s %8s %9s %9s %15s %11s %13s\n' tool seconds "/bsdtar" "peak MiB" "read/archive" "jumps>2MiB" "48x CD model"
for tool in "${tools[@]}"; do
  read -r ratio jumps model <<<"${pattern[$tool]}"
  awk -v t="$tool" -v s="${best[$tool]}" -v b="${best[bsdtar]}" -v k="${mem[$tool]}" \
    -v r="$ratio" -v j="$jumps" -v m="$model" \
    'BEGIN{printf "%-10s %8.2f %9.2f %9.1f %15.3f %11d %12.1fs\n", t, s, s / b, k / 1024, r, j, m}'
done
echo "over an existing installation (every file replaced):"
for tool in "${tools[@]}"; do
  awk -v t="$tool" -v s="${best_over[$tool]}" -v b="${best_over[bsdtar]}" -v k="${mem_over[$tool]}" \
    'BEGIN{printf "%-10s %8.2f %9.2f %9.1f\n", t, s, s / b, k / 1024}'
done
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
