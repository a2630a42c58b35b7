# tessaria_add_test(name SOURCES a.cpp b.cpp [LIBS x y] [APP])
# One GoogleTest executable, discovered test by test at ctest time.
include(GoogleTest)
function(tessaria_add_test name)
  cmake_parse_arguments(T "APP" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock)
  if(T_APP)
    target_link_libraries(${name} PRIVATE tessaria_app_lib)
    set(props ENVIRONMENT QT_QPA_PLATFORM=offscreen)
  else()
    target_link_libraries(${name} PRIVATE tessaria_core GTest::gtest_main)
    set(props ENVIRONMENT ASAN_OPTIONS=detect_leaks=1)
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES ${props}
                       WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
endfunction()

# A test that asks for faces: built after the face finder module, and told whether there is one
# (TESSARIA_HAVE_FACES 1 or 0).
function(tessaria_test_uses_faces target)
  if(TARGET tessaria-faces)
    add_dependencies(${target} tessaria-faces)
    target_compile_definitions(${target} PRIVATE TESSARIA_HAVE_FACES=1)
  else()
    target_compile_definitions(${target} PRIVATE TESSARIA_HAVE_FACES=0)
  endif()
endfunction()
