# shellcheck shell=bash
# Sourced by scripts/run.sh and scripts/test.sh: the one place that says how
# build/ (and build-asan/) are configured, so that either command leaves the
# other's build usable and compiles only what changed, and both share one
# compiler cache with CI (.ci/run runs scripts/test.sh). scripts/fuzz.sh
# takes the compiler cache from here too.
#
#   gy_configure [--sanitize]   configures $BUILD_DIR (set by it) with Ninja
#
# GY_DEBUG_INFO sets the debug information (-g1 by default: line tables, which
# name file and line in a backtrace or a sanitizer report at a few per cent
# of compile time; -g for a debugger session costs some 40 % more). Extra
# CMake options go in GY_CMAKE_ARGS.

# One compiler cache for every build of the project on this machine: the
# README's commands and CI alike. Paths below the checkout are hashed relative
# to it, so that another clone of the same sources can reuse the results.
export CCACHE_DIR=${CCACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/gyrolux-ccache}
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-8G}
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
export CCACHE_NOHASHDIR=1

gy_configure() {
  local optimisation=-O2
  local args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
  if [ "${1:-}" = "--sanitize" ]; then
    BUILD_DIR=${BUILD_DIR:-build-asan}
    # The sanitizer build is clang's: instrumented, it compiles in half the
    # time GCC takes, and its UndefinedBehaviorSanitizer also checks float
    # conversions that overflow and pointer arithmetic that wraps. -O1 keeps
    # the tests' run within CI's time; the benchmarks measure nothing under a
    # sanitizer and are not built.
    optimisation=-O1
    args+=(-DCMAKE_C_COMPILER="${GY_SANITIZE_CC:-clang}" -DCMAKE_CXX_COMPILER="${GY_SANITIZE_CXX:-clang++}"
           -DGY_SANITIZE=ON -DGY_BUILD_BENCH=OFF)
  else
    BUILD_DIR=${BUILD_DIR:-build}
    # Tests and benchmarks are configured for the program's build too (they
    # are built only when asked for), so that scripts/run.sh and
    # scripts/test.sh configure build/ alike.
    args+=(-DGY_BUILD_TESTS=ON -DGY_BUILD_BENCH=ON)
  fi
  local flags="$optimisation ${GY_DEBUG_INFO--g1} -DNDEBUG"
  args+=("-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=$flags" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=$flags")
  # shellcheck disable=SC2086  # GY_CMAKE_ARGS may hold several options
  cmake -S . -B "$BUILD_DIR" -G Ninja "${args[@]}" ${GY_CMAKE_ARGS:-}
}
