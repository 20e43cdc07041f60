# Small helpers shared by the layer folders.

# Layer boundaries. The headers of one layer folder reach the compiler only through an include
# tree of their own in the build folder: links to the folder's headers (not its subfolders')
# under their usual "layer/Name.h" names. A layer's sources see their own tree and the trees of
# the layers they link, nothing else, so an include across a boundary the link graph does not
# allow (a lang/ header from engine/, a Qt header below batch/) fails to compile. The trees are
# not passed on to what links a layer: tests see the whole source root.

# tw_layer_tree(TARGET DIR OUT): makes the tree of DIR, named after the layer's target (rebuilt
# at every configure, so that a header removed from the folder leaves no link behind), and
# returns its root in OUT.
function(tw_layer_tree target dir out)
  file(RELATIVE_PATH _rel ${CMAKE_SOURCE_DIR} ${dir})
  set(_root ${CMAKE_BINARY_DIR}/layer-include/${target})
  file(GLOB _hdrs CONFIGURE_DEPENDS ${dir}/*.h)
  file(REMOVE_RECURSE ${_root})
  file(MAKE_DIRECTORY ${_root}/${_rel})
  foreach(_h ${_hdrs})
    get_filename_component(_name ${_h} NAME)
    file(CREATE_LINK ${_h} ${_root}/${_rel}/${_name} SYMBOLIC)
  endforeach()
  set(${out} ${_root} PARENT_SCOPE)
endfunction()

# tw_layer_includes(TARGET DIR LINKS...): TARGET's sources see DIR's tree (none when DIR is
# empty) and the trees every layer in LINKS sees. Records them for the layers linking TARGET.
function(tw_layer_includes target dir)
  set(_trees "")
  if(dir)
    tw_layer_tree(${target} ${dir} _own)
    list(APPEND _trees ${_own})
  endif()
  foreach(_dep ${ARGN})
    if(TARGET ${_dep})
      get_target_property(_dep_trees ${_dep} TW_LAYER_TREES)
      if(_dep_trees)
        list(APPEND _trees ${_dep_trees})
      endif()
    endif()
  endforeach()
  list(REMOVE_DUPLICATES _trees)
  set_target_properties(${target} PROPERTIES TW_LAYER_TREES "${_trees}")
  get_target_property(_type ${target} TYPE)
  if(NOT _type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} PRIVATE ${_trees})
  endif()
endfunction()

# tw_glob_library(NAME DIR [QT] [LINKS libs...])
# Builds a static library from every .cpp directly in DIR (not recursive). A folder
# without sources yields an INTERFACE library so that dependants still link.
function(tw_glob_library name dir)
  cmake_parse_arguments(ARG "QT" "" "LINKS" ${ARGN})
  file(GLOB _srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  file(GLOB _hdrs CONFIGURE_DEPENDS ${dir}/*.h)
  file(GLOB _uis CONFIGURE_DEPENDS ${dir}/*.ui)
  file(GLOB _qrcs CONFIGURE_DEPENDS ${dir}/*.qrc)
  if(_srcs)
    add_library(${name} STATIC ${_srcs} ${_hdrs} ${_uis} ${_qrcs})
    target_link_libraries(${name} PUBLIC ${ARG_LINKS})
    if(ARG_QT)
      set_target_properties(${name} PROPERTIES AUTOMOC ON AUTOUIC ON AUTORCC ON)
    endif()
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${ARG_LINKS})
  endif()
  tw_layer_includes(${name} ${dir} ${ARG_LINKS})
endfunction()

# tw_add_gtest(NAME SOURCES files... LIBS libs... [QT])
# One test program, its cases registered with CTest one by one.
function(tw_add_gtest name)
  cmake_parse_arguments(ARG "QT" "" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_SOURCES OR (ARG_QT AND NOT TW_GUI))
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    TW_FIXTURES="${TW_FIXTURES}" TW_SHARED_FIXTURES="${TW_SHARED_FIXTURES}"
    TW_BINARY_DIR="${CMAKE_BINARY_DIR}")
  if(ARG_QT)
    set_target_properties(${name} PROPERTIES AUTOMOC ON AUTOUIC ON AUTORCC ON)
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
