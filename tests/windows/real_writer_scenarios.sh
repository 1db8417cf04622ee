# Archives of real writers through both builds, sourced by run_wine_suite.sh
# after the extraction scenarios (it uses extraction_play, forget_installations,
# pass, fail, the CD in $cd_dir and the two C: drives $wine_c and $linux/c).
#
# Forms that are easy to get wrong: zip -9 and 7-Zip -mx9 of files ending
# around the 256 KiB inflate buffer, a self-extractor made by joining a
# program and an archive (offsets not adjusted), bsdtar writing "./" and
# padding its output to a pipe, Python's zipfile with ZIP64 records. Each
# archive takes the place of the CD's run-time and is installed by both
# builds: both must extract it, and the files on both C: drives must be the
# tree's bytes.

writer_tree() { # FOLDER: the tree the writers archive
  mkdir -p "$1/QOVEXEMF/DADOS" "$1/QOVEXEMF/VAZIA"
  python3 - "$1/QOVEXEMF" <<'EOF'
import sys
root = sys.argv[1]
def low_entropy(size, seed):
    text = b""
    while len(text) < size:
        text += b"registo %d valor 0000\r\n" % (seed % 5)
        seed += 1
    return text[:size]
for seed, size in enumerate((262143, 262145, 524289, 786690)):
    with open("%s/DADOS/F%d.DAT" % (root, size), "wb") as f:
        f.write(low_entropy(size, seed))
with open(root + "/LEIA.TXT", "wb") as f:
    f.write(b"Leia-me\r\n")
open(root + "/VAZIO.TXT", "wb").close()
EOF
}

# Python's zipfile, deflated at level 4, every file with ZIP64 records.
python_writer() { # ARCHIVE
  python3 - "$1" <<'EOF'
import os, sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED, compresslevel=4) as z:
    for folder, dirs, files in sorted(os.walk(".")):
        for d in sorted(dirs):
            z.write(os.path.join(folder, d)[2:])
        for f in sorted(files):
            name = os.path.join(folder, f)[2:]
            with open(name, "rb") as source, z.open(name, "w", force_zip64=True) as entry:
                entry.write(source.read())
EOF
}

run_real_writer_scenarios() {
  echo "== extraction: archives of real writers"
  local runtime=$cd_dir/runtimes/qovexemf.ex@ saved=$work/qovexemf.ex@.writers
  local tree=$work/writers-tree archive=$work/writer.zip
  cp "$runtime" "$saved"
  rm -rf "$tree"
  writer_tree "$tree"
  local label command c wrong
  while IFS='|' read -r label command; do
    forget_installations
    rm -f "$archive" "$archive.part.zip"
    if ! (cd "$tree" && A=$archive && eval "$command") >/dev/null 2>&1; then
      fail "writer-$label: the writer failed: $command"
      continue
    fi
    cp "$archive" "$runtime"
    extraction_play "writer-$label" ""
    for c in "$wine_c" "$linux/c"; do
      wrong=$(cd "$tree" && find . -type f | while read -r f; do
        cmp -s "$f" "$c/$f" || echo "$f"
      done)
      [ -z "$wrong" ] || fail "writer-$label: files differ from the tree on $c: $wrong"
    done
  done <<'LIST'
zip -9|zip -qr -9 "$A" .
cat program archive|zip -qr "$A.part.zip" . && head -c 70000 /bin/sh >"$A" && cat "$A.part.zip" >>"$A"
7z -mx9|7z a -tzip -mx9 "$A" .
bsdtar . to a pipe|bsdtar --format zip -cf - . | cat >"$A"
python level 4 ZIP64|python_writer "$A"
LIST
  cp "$saved" "$runtime"
}
