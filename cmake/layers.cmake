# The layers of the program, one library each, and the rule that a layer
# includes only its own headers and those of the layers it may use.
#
# Includes are written from the source root ("ui/screens.h"). A layer does not
# get the source root as its include directory: it gets a folder of its own in
# the build tree, layers/<library>/, that holds a link to each of its headers
# at the same relative path (layers/qov_ui/ui/screens.h). A library sees its
# own folder and, through target_link_libraries, those of the libraries it
# depends on; a header of any other layer is simply not found, so an include
# across the rule fails to build.
#
# A layer is given as patterns of file names relative to the source root
# (folder/*, folder/name_*); its .cc files are compiled and its .h files
# linked into its folder, except tests (*_test.cc). New files in a folder are
# picked up at the next build (CONFIGURE_DEPENDS).

set(QOV_LAYER_ROOT ${CMAKE_BINARY_DIR}/layers)

# The source files of the patterns, without those matching EXCLUDE (a regular
# expression on the path relative to the source root) and without tests.
function(qov_layer_files out)
  cmake_parse_arguments(L "" "EXCLUDE" "FILES" ${ARGN})
  list(TRANSFORM L_FILES PREPEND ${CMAKE_SOURCE_DIR}/)
  file(GLOB files CONFIGURE_DEPENDS ${L_FILES})
  list(FILTER files INCLUDE REGEX "\\.(cc|h)$")
  list(FILTER files EXCLUDE REGEX "_test\\.cc$")
  if(L_EXCLUDE)
    list(FILTER files EXCLUDE REGEX "^${CMAKE_SOURCE_DIR}/(${L_EXCLUDE})")
  endif()
  set(${out} ${files} PARENT_SCOPE)
endfunction()

# Links each header into the layer's own include folder, made afresh so that
# a header moved elsewhere is no longer found here.
function(qov_stage_headers name)
  set(root ${QOV_LAYER_ROOT}/${name})
  file(REMOVE_RECURSE ${root})
  file(MAKE_DIRECTORY ${root})
  foreach(header ${ARGN})
    file(RELATIVE_PATH relative ${CMAKE_SOURCE_DIR} ${header})
    get_filename_component(folder ${root}/${relative} DIRECTORY)
    file(MAKE_DIRECTORY ${folder})
    file(CREATE_LINK ${header} ${root}/${relative} SYMBOLIC)
  endforeach()
endfunction()

# qov_layer(NAME FILES patterns... [EXCLUDE regex] [DEPENDS libraries...])
# A static library of the layer's .cc files (an interface library when it has
# none) whose include directory is its own folder. DEPENDS are the libraries
# the layer may use; what they may use comes with them.
function(qov_layer name)
  cmake_parse_arguments(L "" "EXCLUDE" "FILES;DEPENDS" ${ARGN})
  qov_layer_files(files FILES ${L_FILES} EXCLUDE "${L_EXCLUDE}")
  set(sources ${files})
  list(FILTER sources INCLUDE REGEX "\\.cc$")
  set(headers ${files})
  list(FILTER headers INCLUDE REGEX "\\.h$")
  qov_stage_headers(${name} ${headers})

  if(sources)
    add_library(${name} STATIC ${sources} ${headers})
    target_include_directories(${name} PUBLIC ${QOV_LAYER_ROOT}/${name})
    target_link_libraries(${name} PUBLIC ${L_DEPENDS})
  else()
    add_library(${name} INTERFACE ${headers})
    target_include_directories(${name} INTERFACE ${QOV_LAYER_ROOT}/${name})
    target_link_libraries(${name} INTERFACE ${L_DEPENDS})
  endif()
  # The include folders the layer compiles with, for the checks below.
  set(roots ${QOV_LAYER_ROOT}/${name})
  foreach(dependency ${L_DEPENDS})
    get_property(more GLOBAL PROPERTY QOV_LAYER_ROOTS_${dependency})
    list(APPEND roots ${more})
  endforeach()
  list(REMOVE_DUPLICATES roots)
  set_property(GLOBAL PROPERTY QOV_LAYER_ROOTS_${name} ${roots})
endfunction()

# qov_layer_check(LAYER HEADER FOUND|NOT_FOUND): a test that compiles a file
# holding only `#include "HEADER"` with the layer's include folders and
# expects the header to be found or not. The pairs of checks show that the
# rule holds (not found from the layer) and that the check itself could fail
# (found from a layer that may use it).
function(qov_layer_check layer header expect)
  get_property(roots GLOBAL PROPERTY QOV_LAYER_ROOTS_${layer})
  string(MAKE_C_IDENTIFIER "${layer}_${header}" probe)
  set(source ${CMAKE_BINARY_DIR}/layer-checks/${probe}.cc)
  file(WRITE ${source} "#include \"${header}\"\n")
  set(flags -std=c++20 -fsyntax-only)
  foreach(root ${roots})
    list(APPEND flags -I${root})
  endforeach()
  if(expect STREQUAL "FOUND")
    set(test_name "layers.${layer}.may_include.${header}")
  else()
    set(test_name "layers.${layer}.cannot_include.${header}")
  endif()
  add_test(NAME ${test_name} COMMAND ${CMAKE_CXX_COMPILER} ${flags} ${source})
  if(NOT expect STREQUAL "FOUND")
    get_filename_component(leaf ${header} NAME)
    string(REPLACE "." "\\." leaf ${leaf})
    # GCC: "...: No such file or directory"; clang: "... file not found".
    set_tests_properties(${test_name} PROPERTIES
      PASS_REGULAR_EXPRESSION "${leaf}.*(No such file|not found)")
  endif()
endfunction()
