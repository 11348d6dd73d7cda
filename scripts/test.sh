#!/usr/bin/env bash
# Installs what is missing, builds Gyrolux with its tests and benchmarks, and
# runs every test (GUI tests under a virtual X server).
#
#   bash scripts/test.sh              the normal build (build/)
#   bash scripts/test.sh --sanitize   the whole project with AddressSanitizer and
#                                     UndefinedBehaviorSanitizer (build-asan/,
#                                     no benchmarks) and every test under them,
#                                     the fuzz targets' replays included
#
# GY_TEST_FONTS=alternative runs the Qt tests with a font configuration that
# offers only the Liberation and Noto Mono fonts instead of the machine's own
# (CI's sanitizer pass does), GY_TEST_FONTS=urw one that offers only the URW
# base-35 fonts (Nimbus, C059, ...): a test that depends on the fonts
# installed fails there.
# GY_TEST_LOCALE runs every test under that locale (LC_ALL), e.g.
# tr_TR.UTF-8 (CI's normal pass) or de_DE.UTF-8: a test, or a part of the
# program, that depends on the user's locale (the decimal comma, the Turkish
# "i" and "I") fails there. scripts/install-deps.sh generates these locales.
# GY_TEST_OFFSCREEN_DISPLAY says which display the Qt tests on the offscreen
# platform see: "virtual" a virtual X server in DISPLAY (as from a desktop
# terminal; CI's normal pass), "none" no DISPLAY or WAYLAND_DISPLAY at all
# (CI's sanitizer pass); unset, the environment's. A test that needs no
# display passes either way.
# scripts/build-settings.sh says how the build is configured.
set -euo pipefail
cd "$(dirname "$0")/.."
phase_start=$(date +%s)
phase() {
  local now
  now=$(date +%s)
  echo "test.sh: $1 in $((now - phase_start)) s"
  phase_start=$now
}

bash scripts/install-deps.sh
phase "install"

# shellcheck source=scripts/build-settings.sh
source scripts/build-settings.sh
if [ "${1:-}" = "--sanitize" ]; then
  gy_configure --sanitize
  # Leak detection stays off: Qt keeps allocations of its own until the
  # process ends (platform plugins, fonts, the event dispatcher, the offscreen
  # platform's screens), which LeakSanitizer would report in every Qt test.
  # Every other report ends the test that caused it.
  export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1}
  export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
else
  gy_configure
fi
cmake --build "$BUILD_DIR" -j "$(nproc)"
phase "build"
BUILD_DIR=$(realpath "$BUILD_DIR")

# A font set of one family of fonts in place of the machine's: its folders,
# and the family that "Arial" must then be.
font_set() {
  local name=$1 arial=$2
  shift 2
  local fonts="$BUILD_DIR/fontconfig-$name" dir
  mkdir -p "$fonts/cache"
  {
    echo '<?xml version="1.0"?>'
    echo '<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">'
    echo '<fontconfig>'
    for dir in "$@"; do echo "  <dir>$dir</dir>"; done
    echo '  <include ignore_missing="yes">/etc/fonts/conf.d</include>'
    echo "  <cachedir>$fonts/cache</cachedir>"
    echo '</fontconfig>'
  } > "$fonts/fonts.conf"
  export FONTCONFIG_FILE="$fonts/fonts.conf"
  # The set must take: "Arial" a face of the set and no DejaVu face at all.
  if ! fc-match Arial | grep -q "$arial" || fc-list | grep -q "DejaVu"; then
    echo "test.sh: the $name font set did not take effect" >&2
    exit 1
  fi
  echo "test.sh: Qt tests with the $name font set ($(fc-match monospace), $(fc-match Arial))"
}
case "${GY_TEST_FONTS:-}" in
  alternative)
    font_set alternative Liberation /usr/share/fonts/truetype/liberation2 /usr/share/fonts/truetype/noto ;;
  urw) font_set urw Nimbus /usr/share/fonts/opentype/urw-base35 ;;
  "") ;;
  *) echo "test.sh: GY_TEST_FONTS is alternative, urw or unset" >&2; exit 1 ;;
esac

case "${GY_TEST_LOCALE:-}" in
  "") ;;
  *)
    # locale complains on standard error about a locale it can not set.
    if [ -n "$(LC_ALL=$GY_TEST_LOCALE locale 2>&1 > /dev/null)" ]; then
      echo "test.sh: the locale $GY_TEST_LOCALE is not generated (scripts/install-deps.sh generates tr_TR.UTF-8, de_DE.UTF-8 and fr_FR.UTF-8)" >&2
      exit 1
    fi
    export LC_ALL=$GY_TEST_LOCALE
    echo "test.sh: tests under the locale $LC_ALL" ;;
esac

cd "$BUILD_DIR"
jobs=$(nproc)

# The Qt-free tests (labels ending in -core).
ctest --output-on-failure -j "$jobs" --timeout 900 -L -core
phase "core tests"

# The Qt tests on Qt's offscreen platform (set by CTest for each of them), in
# a private session bus: they draw on no display server, and a failure is a
# failure. GY_TEST_OFFSCREEN_DISPLAY (above) sets the display they see.
offscreen_display=()
case "${GY_TEST_OFFSCREEN_DISPLAY:-}" in
  virtual) offscreen_display=(xvfb-run -a -s "-screen 0 1600x1200x24 -noreset") ;;
  none) offscreen_display=(env -u DISPLAY -u WAYLAND_DISPLAY) ;;
  "") ;;
  *) echo "test.sh: GY_TEST_OFFSCREEN_DISPLAY is virtual, none or unset" >&2; exit 1 ;;
esac
status=0
"${offscreen_display[@]}" dbus-run-session -- \
  ctest --output-on-failure -j "$jobs" --timeout 900 -LE '(-core|-display)$' || status=$?
phase "Qt tests"

# The few tests that need a window system (test suites named "...OnDisplay",
# label <folder>-display: OpenGL drawing, real message boxes, window-manager
# behaviour) on one virtual X server that keeps running between its clients
# (-noreset). A display test that fails is run again once, and each such
# retry is listed: a display server that refuses a connection must not hide
# a real fault elsewhere, and a real fault fails twice.
display=0
run_display() {
  xvfb-run -a -s "-screen 0 1600x1200x24 -noreset" \
    dbus-run-session -- \
    ctest --output-on-failure -j "$jobs" --timeout 900 "$@"
}
run_display -L -display || display=$?
if [ "$display" -ne 0 ]; then
  echo "test.sh: second run of the failed display tests:"
  sed 's/^[0-9]*:/  /' Testing/Temporary/LastTestsFailed.log
  display=0
  run_display --rerun-failed || display=$?
fi
if [ "$display" -ne 0 ]; then status=$display; fi
phase "display tests"
exit "$status"
