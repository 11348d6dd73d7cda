# Helpers for the project's two kinds of libraries.
#
# gy_core_library(name SOURCES...)  a library that must build and link without
#   Qt: the standard library, Eigen and Threads only.
# gy_qt_library(name SOURCES...)    a library of Qt code (documents, views, dialogs).
#
# The libraries form one order (see docs/ARCHITECTURE.md): each links only the
# libraries before it, so a call from a lower library into a higher one fails
# to link. A lower library reaches a higher one only through the hooks and the
# registry it declares itself.

# Precompiled headers (GY_PCH) for Qt code and for the tests: the standard and
# Qt headers most dialogs, views and tests include, and the test framework.
# A file still includes what it uses; the precompiled set only saves parsing
# the same headers again for every file.
set(GY_PCH_STD <algorithm> <cstdint> <functional> <map> <memory> <string> <vector>)
set(GY_PCH_QT ${GY_PCH_STD} <QtCore/QString> <QtCore/QObject> <QtGui/QImage> <QtGui/QPainter>
    <QtWidgets/QApplication> <QtWidgets/QWidget> <QtWidgets/QDialog> <QtWidgets/QLabel>
    <QtWidgets/QLineEdit> <QtWidgets/QPushButton> <QtWidgets/QCheckBox>)

function(gy_precompile name)
  if(GY_PCH)
    target_precompile_headers(${name} PRIVATE ${ARGN})
  endif()
endfunction()

# A library's sources are compiled in batches of 32 (the tests' in batches of
# 16, CMAKE_UNITY_BUILD_BATCH_SIZE): the libraries instantiate the same Eigen
# and standard templates in many files, which a batch generates once, and
# batches of 32 compiled them in a fifth less time than batches of 16. A test
# batch gains nothing from it (most of its time goes to its own cases).
set(GY_LIBRARY_UNITY_BATCH 32)

function(gy_core_library name)
  add_library(${name} STATIC ${ARGN})
  set_target_properties(${name} PROPERTIES UNITY_BUILD_BATCH_SIZE ${GY_LIBRARY_UNITY_BATCH})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC Eigen3::Eigen Threads::Threads)
endfunction()

function(gy_qt_library name)
  add_library(${name} STATIC ${ARGN})
  set_target_properties(${name} PROPERTIES UNITY_BUILD_BATCH_SIZE ${GY_LIBRARY_UNITY_BATCH})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC Qt6::Core Qt6::Gui Qt6::Widgets Eigen3::Eigen Threads::Threads)
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  gy_precompile(${name} ${GY_PCH_QT})
endfunction()

# The code of the test programs and the fuzz replay programs (not the
# libraries they test) is compiled with light optimisation: it makes up about
# half of what is compiled and little of the time the tests run. GCC's -Og
# compiles a test batch in about three quarters of the time of -O1, and the
# Qt-free tests ran as fast with either (170 and 183 s on two cores). Under the
# sanitizers it is not optimised at all: instrumented test code takes twice
# as long to compile at -O1 as at -O0, while the libraries it calls keep the
# build's optimisation.
function(gy_test_code_options target)
  if(GY_SANITIZE)
    target_compile_options(${target} PRIVATE -O0)
  else()
    target_compile_options(${target} PRIVATE -Og)
  endif()
endfunction()

# gy_optimised_test_sources(SOURCES...)
#   Test files whose own loops do most of the work of their cases (millions of
#   numbers formatted, read back and compared one by one) are compiled with the
#   libraries' optimisation under the sanitizers as well: unoptimised and
#   instrumented, such a loop took many times as long as the code it tests.
#   The files are compiled on their own, outside the unity batches. Call it
#   in the folder that lists the files.
function(gy_optimised_test_sources)
  if(GY_SANITIZE)
    set_source_files_properties(${ARGN} PROPERTIES COMPILE_OPTIONS -O1)
  endif()
endfunction()
