#!/usr/bin/env bash
# Installs the Debian packages Gyrolux needs to build, run and test.
# Idempotent: packages already present are skipped; apt-get runs only when
# something is missing.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config
  # the linkers the build prefers (mold, else lld) to the default one
  mold lld
  # clang and its sanitizer runtimes build the sanitizer pass (scripts/test.sh --sanitize)
  clang libclang-rt-14-dev
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev
  # Qt's platform interface: whether the display platform shows OpenGL widgets
  qt6-base-private-dev
  # whether the X display runs a window manager (nobody answers a box without one)
  libxcb1-dev
  qt6-declarative-dev
  libgl-dev libglu1-mesa-dev mesa-utils libgl1-mesa-dri
  libeigen3-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  # the locales the tests run under (below)
  locales
  xvfb xauth dbus dbus-x11 dbus-bin libglib2.0-bin
  python3
  libfftw3-dev
  dcmtk libdcmtk-dev
  shared-mime-info desktop-file-utils xdg-utils libfile-mimeinfo-perl
  ffmpeg
  admesh
  # a FUSE file system (bindfs, mounted and unmounted with fuse3's tools) for
  # the rows of the recovery tests that run on a FUSE mount as the superuser
  bindfs fuse3
  # a real T1 template (Colin27, ch2better) for the tests of the cortex
  # reconstruction and inflation (tests/surface/RealCortexMesh.h)
  mricron-data
  # The tests' own fonts (DejaVu, loaded by path), the second font set that
  # CI runs the Qt tests with (Liberation and Noto Mono) and a third one for
  # scripts/test.sh (URW base 35: GY_TEST_FONTS=urw).
  fontconfig fonts-dejavu-core fonts-liberation2 fonts-noto-mono fonts-urw-base35
)

# The Python modules that the project's scripts import (the tests' reference
# scripts, the benchmarks' references, the fuzz seeds, the guide's data), each
# as module:Debian package for /usr/bin/python3. This is the one table: the
# test layers.PythonImports (scripts/check_python_imports.py) reads it and fails
# when a script imports a module that is neither in the standard library, nor
# one of the project's own, nor in this table.
PYTHON_MODULES=(
  numpy:python3-numpy
  scipy:python3-scipy
  PIL:python3-pil
  nibabel:python3-nibabel
  pydicom:python3-pydicom
  vtkmodules:python3-vtk9
  skimage:python3-skimage
  pygments:python3-pygments
  statsmodels:python3-statsmodels
  sklearn:python3-sklearn
  ezdxf:python3-ezdxf
)
for entry in "${PYTHON_MODULES[@]}"; do
  PACKAGES+=("${entry#*:}")
done

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all packages present"
else
  echo "install-deps: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# The locales the tests run under (scripts/test.sh, GY_TEST_LOCALE): Turkish,
# whose "i" and "I" are not each other's case, and German and French, whose
# decimal separator is a comma. Generated only when missing.
LOCALES=(tr_TR.UTF-8 de_DE.UTF-8 fr_FR.UTF-8)
locales_missing=()
for l in "${LOCALES[@]}"; do
  # locale -a spells "tr_TR.UTF-8" as "tr_TR.utf8".
  if ! locale -a 2>/dev/null | grep -qix "${l%.UTF-8}.utf8"; then
    locales_missing+=("$l")
  fi
done
if [ ${#locales_missing[@]} -ne 0 ]; then
  echo "install-deps: generating the locales ${locales_missing[*]}"
  for l in "${locales_missing[@]}"; do
    # Uncomment the locale's line in /etc/locale.gen, or add it.
    if grep -qx "# *$l UTF-8" /etc/locale.gen; then
      $SUDO sed -i "s/^# *$l UTF-8\$/$l UTF-8/" /etc/locale.gen
    elif ! grep -qx "$l UTF-8" /etc/locale.gen; then
      echo "$l UTF-8" | $SUDO tee -a /etc/locale.gen > /dev/null
    fi
  done
  $SUDO locale-gen
fi
