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
# (CI's sanitizer pass does): a test that depends on the fonts installed fails
# there. scripts/build-settings.sh says how the build is configured.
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

if [ "${GY_TEST_FONTS:-}" = "alternative" ]; then
  fonts="$BUILD_DIR/fontconfig"
  mkdir -p "$fonts/cache"
  cat > "$fonts/fonts.conf" <<CONF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <dir>/usr/share/fonts/truetype/liberation2</dir>
  <dir>/usr/share/fonts/truetype/noto</dir>
  <include ignore_missing="yes">/etc/fonts/conf.d</include>
  <cachedir>$fonts/cache</cachedir>
</fontconfig>
CONF
  export FONTCONFIG_FILE="$fonts/fonts.conf"
  # The set must take: "Arial" a Liberation face and no DejaVu face at all.
  if ! fc-match Arial | grep -q "Liberation" || fc-list | grep -q "DejaVu"; then
    echo "test.sh: the alternative font set did not take effect" >&2
    exit 1
  fi
  echo "test.sh: Qt tests with the alternative font set ($(fc-match monospace), $(fc-match Arial))"
fi

cd "$BUILD_DIR"
jobs=$(nproc)

# The Qt-free tests (labels ending in -core).
ctest --output-on-failure -j "$jobs" --timeout 900 -L -core
phase "core tests"

# The Qt tests on Qt's offscreen platform (set by CTest for each of them), in
# a private session bus: no display server is involved, and a failure is a
# failure.
status=0
dbus-run-session -- \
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
