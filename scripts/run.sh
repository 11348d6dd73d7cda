#!/usr/bin/env bash
# Installs what is missing, builds Gyrolux and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
# shellcheck source=scripts/build-settings.sh
source scripts/build-settings.sh
# shellcheck disable=SC2119  # the normal build: no argument
gy_configure
cmake --build "$BUILD_DIR" -j "$(nproc)" --target gyrolux
exec "$BUILD_DIR/shell/gyrolux" "$@"
