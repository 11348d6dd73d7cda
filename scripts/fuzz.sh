#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) and fuzzes one of them.
#
#   bash scripts/fuzz.sh TARGET SECONDS [libFuzzer options...]
#   bash scripts/fuzz.sh list
#
# TARGET is a target of fuzz/CMakeLists.txt (fuzz_vmr, fuzz_open_fmr, ...).
# The run starts from a copy of the target's seeds (fuzz/corpus/TARGET) and
# reproducers (fuzz/reproducers/TARGET) in build-fuzz/corpus/TARGET, which it
# grows; a crash, hang (-timeout, 30 s) or allocation beyond -rss_limit_mb
# (2048) is written to build-fuzz/crashes/TARGET/. Replay a file with
#   build-fuzz/fuzz/TARGET FILE
# and, once mended, keep it as a reproducer: fuzz/reproducers/TARGET/NAME.
# More options go to libFuzzer (-jobs=N, -workers=N, -max_len=N, ...).
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR=$(realpath -m "${FUZZ_BUILD_DIR:-build-fuzz}")
if [ "${1:-}" = "list" ]; then
  sed -n 's/^gy_fuzz_target(\([a-z_]*\) .*/\1/p' fuzz/CMakeLists.txt
  exit 0
fi
if [ $# -lt 2 ]; then
  echo "usage: bash scripts/fuzz.sh TARGET SECONDS [libFuzzer options...]   (bash scripts/fuzz.sh list)" >&2
  exit 2
fi
TARGET=$1
SECONDS_TO_RUN=$2
shift 2
if ! grep -q "^gy_fuzz_target(${TARGET} " fuzz/CMakeLists.txt; then
  echo "fuzz.sh: no target ${TARGET}; the targets:" >&2
  bash "$0" list >&2
  exit 2
fi

# clang and its runtime libraries (libFuzzer is in libclang-rt-14-dev) come
# with the project's packages, as the sanitizer build needs them too.
bash scripts/install-deps.sh

# The project's one compiler cache.
# shellcheck source=scripts/build-settings.sh
source scripts/build-settings.sh
if [ ! -f "$BUILD_DIR/CMakeCache.txt" ]; then
  CC=clang CXX=clang++ cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DGY_FUZZ=ON -DGY_BUILD_TESTS=OFF -DGY_BUILD_BENCH=OFF
fi
cmake --build "$BUILD_DIR" -j "${FUZZ_BUILD_JOBS:-3}" --target "$TARGET"

# Absolute folders: the targets that open documents change the current folder.
CORPUS="$BUILD_DIR/corpus/$TARGET"
CRASHES="$BUILD_DIR/crashes/$TARGET"
mkdir -p "$CORPUS" "$CRASHES"
for seeds in "fuzz/corpus/$TARGET" "fuzz/reproducers/$TARGET"; do
  if [ -d "$seeds" ]; then cp -n "$seeds"/* "$CORPUS"/ 2>/dev/null || true; fi
done
case "$TARGET" in
  fuzz_fmr_header) DICT=fmr ;;
  fuzz_open_fmr) DICT=open_fmr ;;
  fuzz_amr | fuzz_open_amr) DICT=amr ;;
  fuzz_bmp | fuzz_open_bmp) DICT=bmp ;;
  fuzz_settings) DICT=settings ;;
  *) DICT="" ;;
esac
DICT_OPTION=()
if [ -n "$DICT" ]; then DICT_OPTION=(-dict="$PWD/fuzz/dict/$DICT.dict"); fi

# Leak reports stay off: Qt keeps allocations of its own until exit. A single
# allocation beyond -rss_limit_mb counts as a fault (libFuzzer's malloc limit).
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export QT_QPA_PLATFORM=offscreen
exec "$BUILD_DIR/fuzz/$TARGET" "$CORPUS" "${DICT_OPTION[@]}" \
  -max_total_time="$SECONDS_TO_RUN" -rss_limit_mb=2048 -timeout=30 -max_len=131072 \
  -artifact_prefix="$CRASHES/" -print_final_stats=1 "$@"
