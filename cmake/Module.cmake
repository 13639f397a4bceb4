# vx_module(<name> [DEPS ...] [TEST_DEPS ...] [TEST_ENV ...] [LOCK <resource>] [RECURSE]
#           [EXCLUDE <file base> ...] [APART <test file base> ...])
# Builds the folder's portable sources plus this target's platform files (foo_win.cpp or
# foo_posix.cpp) into a static library, and every *_test.cpp into one GoogleTest executable
# <name>_test, registered with ctest (under Wine for the windows target). RECURSE takes the
# sources of subfolders too. Tests named in APART are left out of <name>_test: each becomes a
# program of its own through vx_module_test.
function(vx_module name)
  cmake_parse_arguments(M "RECURSE" "LOCK" "DEPS;TEST_DEPS;TEST_ENV;EXCLUDE;APART" ${ARGN})
  if(M_RECURSE)
    file(GLOB_RECURSE all CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  else()
    file(GLOB all CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  endif()
  set(srcs "")
  set(tests "")
  foreach(f IN LISTS all)
    get_filename_component(base "${f}" NAME_WE)
    if(base IN_LIST M_EXCLUDE OR base IN_LIST M_APART)
      continue()
    endif()
    if(base MATCHES "_test$")
      list(APPEND tests "${f}")
    elseif(base MATCHES "_${VX_OTHER_PLATFORM}$")
      continue()
    else()
      list(APPEND srcs "${f}")
    endif()
  endforeach()
  # Tests of the other platform's files are left out too.
  list(FILTER tests EXCLUDE REGEX "_${VX_OTHER_PLATFORM}_test\\.cpp$")
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_link_libraries(${name} PUBLIC ${M_DEPS})
    target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}")
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${M_DEPS})
  endif()
  # What vx_module_test needs to build a program apart.
  set_property(GLOBAL PROPERTY ${name}_SOURCES "${srcs}")
  set_property(GLOBAL PROPERTY ${name}_DEPS "${M_DEPS}")
  set_property(GLOBAL PROPERTY ${name}_TEST_DEPS "${M_TEST_DEPS}")
  set_property(GLOBAL PROPERTY ${name}_LOCK "${M_LOCK}")
  if(tests AND VX_TESTS)
    vx_add_test(${name}_test SOURCES ${tests} LIBS ${name} ${M_TEST_DEPS} ENV ${M_TEST_ENV}
                LOCK "${M_LOCK}")
  endif()
endfunction()

# vx_module_test(<module> <test file base> [OWN_COPY [NO_VPTR]] [PROCESS_ENV NAME=value])
# The folder's test <test file base>.cpp, named in vx_module's APART, as a GoogleTest program of
# its own, <test file base> with the module's name in front of it ("vx_server" and
# "server_posix_test" give vx_server_posix_test). It links the module and its test
# dependencies; with OWN_COPY it compiles the module's sources itself instead, so that they can
# be built with options of the test's own: NO_VPTR leaves out UBSan's vptr check, which probes
# memory through a pipe and so fails in a process that has run out of descriptors (every other
# check stays on). Nothing when tests are off or the file belongs to the other platform.
function(vx_module_test module base)
  cmake_parse_arguments(T "OWN_COPY;NO_VPTR" "PROCESS_ENV" "" ${ARGN})
  if(NOT VX_TESTS OR base MATCHES "_${VX_OTHER_PLATFORM}_test$")
    return()
  endif()
  string(REGEX REPLACE "^vx_" "" short "${module}")
  string(REGEX REPLACE "^${short}_" "" rest "${base}")
  set(target "${module}_${rest}")
  get_property(test_deps GLOBAL PROPERTY ${module}_TEST_DEPS)
  get_property(lock GLOBAL PROPERTY ${module}_LOCK)
  set(sources "${CMAKE_CURRENT_SOURCE_DIR}/${base}.cpp")
  if(T_OWN_COPY)
    get_property(module_sources GLOBAL PROPERTY ${module}_SOURCES)
    get_property(libs GLOBAL PROPERTY ${module}_DEPS)
    list(APPEND sources ${module_sources})
  else()
    set(libs ${module})
  endif()
  vx_add_test(${target} SOURCES ${sources} LIBS ${libs} ${test_deps}
              PROCESS_ENV "${T_PROCESS_ENV}" LOCK "${lock}")
  target_include_directories(${target} PRIVATE "${PROJECT_SOURCE_DIR}")
  if(T_NO_VPTR AND VX_SANITIZE)
    target_compile_options(${target} PRIVATE -fno-sanitize=vptr)
  endif()
endfunction()

# vx_wine_path(<out> <path>): the path as a program under Wine sees it (Z: maps the root).
function(vx_wine_path out path)
  if(WIN32 AND path MATCHES "^/")
    string(REPLACE "/" "\\" path "${path}")
    set(path "Z:${path}")
  endif()
  set(${out} "${path}" PARENT_SCOPE)
endfunction()

# vx_wine_session(<fixture> <prefix>): under Wine, the tests that require <fixture> (see
# VX_WINE_TEST_PROPERTIES) run in one Wine session of <prefix>, which a setup test starts
# before the first of them and a cleanup test ends after the last (see wine-run.sh).
function(vx_wine_session fixture prefix)
  if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
    return()
  endif()
  add_test(NAME ${VX_PLATFORM}.${fixture}.start
           COMMAND bash ${CMAKE_CROSSCOMPILING_EMULATOR} --start-session ${prefix})
  add_test(NAME ${VX_PLATFORM}.${fixture}.end
           COMMAND bash ${CMAKE_CROSSCOMPILING_EMULATOR} --end-session ${prefix})
  set_tests_properties(${VX_PLATFORM}.${fixture}.start PROPERTIES FIXTURES_SETUP ${fixture}
                       TIMEOUT 300)
  set_tests_properties(${VX_PLATFORM}.${fixture}.end PROPERTIES FIXTURES_CLEANUP ${fixture}
                       TIMEOUT 60)
endfunction()

# Test properties that every test run through the emulator carries: the build prefix's Wine
# session. Empty on native targets.
set(VX_WINE_TEST_PROPERTIES "")
if(CMAKE_CROSSCOMPILING_EMULATOR)
  set(VX_WINE_TEST_PROPERTIES FIXTURES_REQUIRED wine_session)
endif()

# vx_add_test(<name> SOURCES ... [LIBS ...] [ENV NAME=value ...] [PROCESS_ENV NAME=value]
#             [LOCK <resource>] [WINE_SESSION <fixture>])
# The test's environment is written beside the executable as <name>.env and applied by the
# shared test main before any test runs, so it reaches the tests the same way under Wine.
# PROCESS_ENV (one variable) is set by ctest itself, for what must be in place before main.
# LOCK names a ctest RESOURCE_LOCK, so that tests sharing something never run side by side.
# WINE_SESSION names the fixture of a Wine prefix other than the build's (vx_wine_session).
function(vx_add_test name)
  cmake_parse_arguments(T "" "PROCESS_ENV;LOCK;WINE_SESSION" "SOURCES;LIBS;ENV" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} vx_testing_main GTest::gmock)
  vx_wine_path(src "${PROJECT_SOURCE_DIR}")
  vx_wine_path(bin "${PROJECT_BINARY_DIR}")
  set(lines "VX_SOURCE_DIR=${src}\nVX_BINARY_DIR=${bin}\n")
  foreach(kv IN LISTS T_ENV)
    string(APPEND lines "${kv}\n")
  endforeach()
  file(GENERATE OUTPUT "$<TARGET_FILE_DIR:${name}>/${name}.env" CONTENT "${lines}")
  set(process_env "")
  if(T_PROCESS_ENV)
    set(process_env ENVIRONMENT "${T_PROCESS_ENV}")
  endif()
  if(T_LOCK)
    list(APPEND process_env RESOURCE_LOCK "${T_LOCK}")
  endif()
  if(T_WINE_SESSION AND CMAKE_CROSSCOMPILING_EMULATOR)
    list(APPEND process_env FIXTURES_REQUIRED ${T_WINE_SESSION})
  else()
    list(APPEND process_env ${VX_WINE_TEST_PROPERTIES})
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 180
    DISCOVERY_MODE PRE_TEST
    TEST_PREFIX "${VX_PLATFORM}."
    PROPERTIES TIMEOUT 300 ${process_env})
endfunction()
