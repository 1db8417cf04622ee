# Sourced by the Windows scripts: the Debian packages the Windows build, the
# CD image and the Wine suite need, on top of the Linux build's list.
# The program is 32-bit: Wine runs it in a 64-bit prefix with wine32 from
# the i386 architecture (multiarch).
QOV_WINDOWS_BUILD_PACKAGES=(
  g++-mingw-w64-i686 libz-mingw-w64-dev googletest xorriso
)
QOV_WINE_PACKAGES=(
  wine wine64 wine32:i386 xvfb x11-utils imagemagick xdotool python3
)

source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/ensure_packages.sh"

# wine32 comes from i386: on a fresh amd64 machine the architecture is added
# first (ensure_packages then updates the lists, as a package is missing).
ensure_i386_architecture() {
  [ "$(dpkg --print-architecture)" = i386 ] && return 0
  dpkg --print-foreign-architectures | grep -qx i386 && return 0
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  echo "Adding the i386 architecture (for wine32)"
  $sudo dpkg --add-architecture i386 && $sudo apt-get update -qq
}

ensure_windows_build_packages() {
  ensure_packages "${QOV_WINDOWS_BUILD_PACKAGES[@]}"
}

ensure_windows_packages() {
  ensure_i386_architecture && ensure_packages "${QOV_WINDOWS_BUILD_PACKAGES[@]}" "${QOV_WINE_PACKAGES[@]}"
}
