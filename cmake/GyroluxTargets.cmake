# Helpers for the project's two kinds of libraries.
#
# gy_core_library(name SOURCES...)  a library that must build and link without
#   Qt: the standard library, Eigen and Threads only.
# gy_qt_library(name SOURCES...)    a library of Qt code (documents, views, dialogs).
#
# The Qt libraries of the subsystems reference one another in both directions
# (the document asks its view to repaint, the view reads the document), as the
# shared data model requires; CMake repeats static libraries on the link line for
# such cycles.

function(gy_core_library name)
  add_library(${name} STATIC ${ARGN})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC Eigen3::Eigen Threads::Threads)
  set_target_properties(${name} PROPERTIES LINK_INTERFACE_MULTIPLICITY 4)
endfunction()

function(gy_qt_library name)
  add_library(${name} STATIC ${ARGN})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC Qt6::Core Qt6::Gui Qt6::Widgets Eigen3::Eigen Threads::Threads)
  set_target_properties(${name} PROPERTIES AUTOMOC ON LINK_INTERFACE_MULTIPLICITY 4)
endfunction()

# All Qt libraries of the program, in the order the linker wants them; test
# programs of Qt folders and the executable link this.
set(GY_ALL_QT_LIBS gy_app gy_scripting gy_surface gy_statistics gy_preprocessing
    gy_volume gy_view2d gy_document gy_resources gy_platform CACHE INTERNAL "")
