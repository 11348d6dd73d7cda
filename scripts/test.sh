#!/usr/bin/env bash
# Installs what is missing, builds Gyrolux with its tests and benchmarks, and
# runs every test (GUI tests under a virtual X server).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo ${GY_CMAKE_ARGS:-}
cmake --build "$BUILD_DIR" -j "$(nproc)"
cd "$BUILD_DIR"
jobs=$(nproc)

# The Qt-free tests (labels ending in -core) run once: a failure is a failure.
ctest --output-on-failure -j "$jobs" --timeout 900 -L -core

# The Qt tests run under one virtual display with a private session bus. Each
# test case is a process of its own that connects to the shared display; under
# heavy parallel load the display server now and then refuses a connection, so
# a failed Qt test is run again (three runs in all) and counts as failed only
# when it fails every time. Every retry is listed.
status=0
xvfb-run -a -s "-screen 0 1600x1200x24" \
  dbus-run-session -- \
  ctest --output-on-failure -j "$jobs" --timeout 900 -LE -core || status=$?
if [ "$status" -ne 0 ]; then
  for attempt in 2 3; do
    echo "test.sh: run $attempt of the failed Qt tests:"
    sed 's/^[0-9]*:/  /' Testing/Temporary/LastTestsFailed.log
    status=0
    xvfb-run -a -s "-screen 0 1600x1200x24" \
      dbus-run-session -- \
      ctest --output-on-failure --timeout 900 --rerun-failed || status=$?
    [ "$status" -eq 0 ] && break
  done
fi
exit "$status"
