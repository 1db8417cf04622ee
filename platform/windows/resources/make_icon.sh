#!/usr/bin/env bash
# Draws qov-setup.ico (16, 32 and 48 pixels): a blue disc with an orange
# arrow, the installer's own picture. Run by hand with ImageMagick when the
# picture changes; the build uses the committed .ico.
set -euo pipefail
cd "$(dirname "$0")"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for s in 16 32 48; do
  convert -size 480x480 xc:none \
    -fill '#1f4e8c' -draw 'circle 240,240 240,20' \
    -fill '#9cc3ea' -draw 'circle 240,240 240,70' \
    -fill '#1f4e8c' -draw 'circle 240,240 240,110' \
    -fill '#ffffff' -draw 'circle 240,240 240,200' \
    -fill '#f2a900' -draw 'polygon 300,300 460,300 380,460' \
    -resize "${s}x$s" -depth 8 "png32:$tmp/i$s.png"
done
convert "$tmp/i16.png" "$tmp/i32.png" "$tmp/i48.png" qov-setup.ico
