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

# Stand-ins in `target` for the functions of the shared library file `library`, which is then
# opened on the first call of one of them (scripts/lazy-stubs); `name` names the generated file.
function(tessaria_lazy_library target name library)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/lazy/${name}.S)
  add_custom_command(OUTPUT ${out}
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/lazy
                     COMMAND python3 ${PROJECT_SOURCE_DIR}/scripts/lazy-stubs --library ${library} --name ${name}
                             --out ${out}
                     DEPENDS ${PROJECT_SOURCE_DIR}/scripts/lazy-stubs ${library}
                     COMMENT "Stand-ins for ${name}" VERBATIM)
  target_sources(${target} PRIVATE ${out})
endfunction()

# The compile-time half of an imported library target whose functions have stand-ins.
function(tessaria_lazy_usage target visibility imported)
  target_include_directories(${target} SYSTEM ${visibility} $<TARGET_PROPERTY:${imported},INTERFACE_INCLUDE_DIRECTORIES>)
  target_compile_definitions(${target} ${visibility} $<TARGET_PROPERTY:${imported},INTERFACE_COMPILE_DEFINITIONS>)
  target_compile_options(${target} ${visibility} $<TARGET_PROPERTY:${imported},INTERFACE_COMPILE_OPTIONS>)
endfunction()
