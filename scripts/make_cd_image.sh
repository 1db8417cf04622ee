#!/usr/bin/env bash
# Builds the demo installation CD as an image a Windows PC can mount or burn:
#
#   scripts/make_cd_image.sh        -> build/qov-demo-cd.iso
#
# ISO 9660 with Joliet (the long, mixed-case names Windows shows) and Rock
# Ridge (read-only permissions), written by xorriso. It holds the demo CD's
# tree (build/demo-cd, from the Linux build), the 32-bit Windows program as
# AUTORUN\BIN\SETUP.EXE, the demo controls as real 32-bit DLLs
# (AUTORUN\BIN\comdlg32.ocx, mvzipunz.ocx: tools/demo_control), and an
# AUTORUN.INF at the root that starts SETUP.EXE and gives the CD its icon.
# Installs what it needs when missing, builds build/ and build-windows/.
set -euo pipefail
cd "$(dirname "$0")/.."
source tests/windows/windows_packages.sh
ensure_windows_build_packages

jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs" --target demo_cd
cmake -S . -B build-windows --no-warn-unused-cli \
  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build-windows -j "$jobs" --target qov-setup qov-demo-control

tree=build/cd-image
rm -rf "$tree"
cp -r build/demo-cd "$tree"
bin=$tree/AUTORUN/BIN
find "$bin" -maxdepth 1 \( -iname setup.exe -o -iname comdlg32.ocx -o -iname mvzipunz.ocx \) -delete
cp build-windows/qov-setup.exe "$bin/SETUP.EXE"
cp build-windows/tools/demo_control/qov-demo-control.dll "$bin/comdlg32.ocx"
cp build-windows/tools/demo_control/qov-demo-control.dll "$bin/mvzipunz.ocx"
printf '%s\r\n' '[autorun]' 'open=AUTORUN\BIN\SETUP.EXE' 'icon=AUTORUN\BIN\SETUP.EXE,0' \
  'label=QOV Demo' >"$tree/AUTORUN.INF"

iso=build/qov-demo-cd.iso
rm -f "$iso"
xorriso -as mkisofs -quiet -iso-level 3 -J -joliet-long -r -V QOV_DEMO -o "$iso" "$tree"
echo "$iso: $(du -k "$iso" | cut -f1) KiB"
