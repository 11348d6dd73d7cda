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

function(gy_core_library name)
  add_library(${name} STATIC ${ARGN})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC Eigen3::Eigen Threads::Threads)
endfunction()

function(gy_qt_library name)
  add_library(${name} STATIC ${ARGN})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC Qt6::Core Qt6::Gui Qt6::Widgets Eigen3::Eigen Threads::Threads)
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
endfunction()
