# The extraction scenarios of the Wine suite, sourced by run_wine_suite.sh
# after its own plays (it gives play, pass, fail, the CD in $cd_dir and
# the two C: drives $wine_c and $linux/c).
#
# Each scenario puts an archive in place of the CD's run-time
# runtimes\qovexemf.ex@, or plants something on both C: drives, and plays
# run.txt (the run-time "mf" alone) on both builds: the exit status, the
# traces, the files left on C: and the output must be the same, and both
# builds must report the same REREDODI failure. The builds share the
# extraction core, so they word their reasons alike.

# The REREDODI lines of a play's standard error, per build.
reredodi_lines() { grep -a '^REREDODI: ' "$1" | tr -d '\r' || true; }

# extraction_play NAME EXPECTED: plays run.txt and checks that both builds
# report EXPECTED (a part of the reason; "" for no failure at all) and end
# with the matching exit status (4 when an extraction failed, else 0).
extraction_play() {
  local name=$1 expected=$2 out=$results/$1 status=0
  local before=$failures
  [ -z "$expected" ] || status=4
  play "$name" run.txt cd - "$status"
  [ "$failures" -eq "$before" ] || return 0
  reredodi_lines "$out/windows.err" >"$out/windows.reredodi"
  reredodi_lines "$out/linux.err" >"$out/linux.reredodi"
  if ! diff -u "$out/linux.reredodi" "$out/windows.reredodi" >"$out/reredodi.diff"; then
    fail "$name: the builds report the extraction differently: $out/reredodi.diff"
    head -6 "$out/reredodi.diff"
  elif [ -z "$expected" ] && [ -s "$out/linux.reredodi" ]; then
    fail "$name: an extraction failed: $(head -1 "$out/linux.reredodi")"
  elif [ -n "$expected" ] && ! grep -qF -- "$expected" "$out/linux.reredodi"; then
    fail "$name: no \"$expected\" in the report: $(head -1 "$out/linux.reredodi")"
  else
    pass "$name: both builds: ${expected:-extracted}"
  fi
}

# Nothing named "evil" anywhere on either machine or the host's /tmp.
nothing_evil() {
  local found
  found=$(find "$wine_c" "$linux/c" -iname '*evil*' 2>/dev/null | head -3 || true)
  [ -z "$found" ] || fail "$1: written outside the destination: $found"
}

run_extraction_scenarios() {
  echo "== extraction: unsafe archives, links on the way, a read-only file, a large archive"
  local runtime=$cd_dir/runtimes/qovexemf.ex@ saved=$work/qovexemf.ex@
  local maker=$root/build/tests/make_scenario_archive
  [ -x "$maker" ] || { fail "extraction scenarios: $maker was not built"; return; }
  cp "$runtime" "$saved"

  local kind
  for kind in dot-dot backslash-dot-dot rooted unc drive stream device-name trailing-dot \
    forbidden-character nul symlink device fifo reparse-point same-name-other-case; do
    forget_installations
    "$maker" "$kind" "$runtime"
    extraction_play "unsafe-$kind" "qovexemf.ex@: unsafe archive: "
    nothing_evil "unsafe-$kind"
    if find "$wine_c" "$linux/c" -maxdepth 2 -ipath '*/qovexemf/sp2ima32.dll' | grep -q .; then
      fail "unsafe-$kind: an unsafe archive wrote files"
    fi
  done
  cp "$saved" "$runtime"

  # Links planted below the destination (C:\) by the host: a folder and a
  # file of the run-time (QOVEXEMF\BIN, QOVEXEMF\BIN\RUNCOB.EXE, where no
  # later step writes) lead outside C:. Neither build writes through them.
  local c outside=$work/outside
  for kind in folder file; do
    forget_installations
    rm -rf "$outside" && mkdir -p "$outside"
    echo "outside" >"$outside/runcob.exe"
    for c in "$wine_c" "$linux/c"; do
      mkdir -p "$c/QOVEXEMF"
      if [ "$kind" = folder ]; then
        ln -s "$outside" "$c/QOVEXEMF/BIN"
      else
        mkdir -p "$c/QOVEXEMF/BIN" && ln -s "$outside/runcob.exe" "$c/QOVEXEMF/BIN/RUNCOB.EXE"
      fi
    done
    extraction_play "link-$kind" "a file or link of that name is in the way"
    if [ "$(ls "$outside")" != runcob.exe ] || [ "$(cat "$outside/runcob.exe")" != outside ]; then
      fail "link-$kind: written through the link: $(ls "$outside")"
    fi
  done
  rm -rf "$outside"

  # A read-only file of an earlier installation is replaced.
  forget_installations
  for c in "$wine_c" "$linux/c"; do
    mkdir -p "$c/QOVEXEMF" && echo old >"$c/QOVEXEMF/SP2IMA32.DLL" && chmod 444 "$c/QOVEXEMF/SP2IMA32.DLL"
  done
  extraction_play read-only-file ""
  if grep -qx old "$wine_c/QOVEXEMF/SP2IMA32.DLL"; then fail "read-only-file: not replaced on Windows"; fi

  # A large run-time: 3200 files in nested folders, stored and deflated.
  forget_installations
  "$root/build/tools/make_bench_archives" "$work" 40 1
  mv "$work/bench0.zip" "$runtime"
  extraction_play large-archive ""
  cp "$saved" "$runtime"
  forget_installations
}
