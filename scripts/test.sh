#!/usr/bin/env bash
# Installs what is missing, builds Gyrolux with its tests and benchmarks, and
# runs every test (GUI tests under a virtual X server).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$BUILD_DIR" -j "$(nproc)"
cd "$BUILD_DIR"
# One virtual display for the whole run; a private session bus for the tests
# that speak D-Bus. Every test case is a process of its own that connects to
# the shared virtual display; under heavy parallel load the display server now
# and then drops a connection, so a test that fails is run again (up to three
# runs in all) and counts as failed only when it fails every time.
xvfb-run -a -s "-screen 0 1600x1200x24" \
  dbus-run-session -- \
  ctest --output-on-failure -j "$(nproc)" --timeout 900 --repeat until-pass:3
