# Small helpers shared by the layer folders.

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
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_LINKS})
    if(ARG_QT)
      set_target_properties(${name} PROPERTIES AUTOMOC ON AUTOUIC ON AUTORCC ON)
    endif()
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_LINKS})
  endif()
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
