#!/usr/bin/env bash
# Installs every Debian package that building, running and testing Bilvaro needs.
# Idempotent: only packages that are missing are installed.
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential cmake ninja-build ccache pkg-config python3 git lld
  # the test build's compiler: it builds the sanitizer tree in about 60 % of GCC's time
  clang
  # Qt 6 and its plug-ins
  qt6-base-dev qt6-base-dev-tools qt6-httpserver-dev qt6-websockets-dev qt6-image-formats-plugins
  qt6-qpa-plugins libgl-dev libxkbcommon-dev
  # Qt's own German texts (file dialogs, text context menus)
  qt6-translations-l10n
  # libraries
  libsqlite3-dev sqlite3 nlohmann-json3-dev libquazip1-qt6-dev libzxing-dev
  libmpv-dev libphonenumber-dev qtkeychain-qt6-dev libhunspell-dev libvips-dev
  # spell check dictionaries of the page texts
  hunspell-de-de hunspell-en-us
  qt6-pdf-dev qt6-multimedia-dev libqpdf-dev
  # the admin overview's activity chart
  qt6-charts-dev libqt6opengl6-dev
  # external programs
  ffmpeg
  # the cinema music build plays its MIDI scores with FluidSynth and the General MIDI font
  fluidsynth fluid-soundfont-gm
  # tests and benchmarks
  libgtest-dev libgmock-dev googletest libbenchmark-dev xvfb xauth tzdata
  # a test that hangs prints every thread's stack before it ends
  gdb
  # the contact sheet (scripts/screens.sh) runs the window under a window manager
  openbox
  # the e-book checker of the EPUB tests
  epubcheck
  # the browser engine that renders the fixed-layout e-book pages in the EPUB tests
  chromium
  fonts-dejavu-core
  fonts-noto-color-emoji
  # the icon font of the designer and other views
  fonts-material-design-icons-iconfont
  # fonts embedded in EPUB exports
  fonts-comic-neue fonts-sil-andika fonts-paratype fonts-courier-prime
  # the archive benchmark compares against zip
  zip
  # the backend schema check runs a throwaway PostgreSQL cluster
  postgresql-15
  # print PDF: writer, bar codes, font conversion, checks and the benchmark reference
  libcairo2-dev libharfbuzz-dev libfreetype-dev libqrencode-dev python3-fonttools python3-brotli
  qpdf poppler-utils img2pdf libvips-tools
  # printing from the PDF preview: the CUPS client library
  libcups2-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  SUDO="sudo"
fi
export DEBIAN_FRONTEND=noninteractive

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all packages present"
else
  echo "install-deps: installing ${missing[*]}"
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Print fonts that Debian does not package, from the npm registry (TTF of
# @expo-google-fonts, WOFF of @fontsource that the build converts to TTF).
# The build reads them from BILVARO_PRINT_FONT_DIR (cmake/PrintFonts.cmake).
PRINT_FONT_DIR="${BILVARO_PRINT_FONT_DIR:-/usr/local/share/bilvaro-fonts}"
PRINT_FONT_PACKAGES=(
  @expo-google-fonts/nunito @expo-google-fonts/patrick-hand @expo-google-fonts/indie-flower
  @expo-google-fonts/gochi-hand @expo-google-fonts/special-elite
  @fontsource/short-stack @fontsource/architects-daughter
)
missing_fonts=()
for p in "${PRINT_FONT_PACKAGES[@]}"; do
  [ -d "$PRINT_FONT_DIR/node_modules/$p" ] || missing_fonts+=("$p")
done
if [ ${#missing_fonts[@]} -eq 0 ]; then
  echo "install-deps: print fonts present"
else
  if ! command -v npm >/dev/null 2>&1; then
    $SUDO apt-get install -y -qq --no-install-recommends npm
  fi
  $SUDO mkdir -p "$PRINT_FONT_DIR"
  $SUDO npm install --no-audit --no-fund --prefix "$PRINT_FONT_DIR" "${PRINT_FONT_PACKAGES[@]}"
fi
