# vx_module(<name> [DEPS ...] [TEST_DEPS ...] [TEST_ENV ...])
# Builds the folder's portable sources plus this target's platform files (foo_win.cpp or
# foo_posix.cpp) into a static library, and every *_test.cpp into one GoogleTest executable
# <name>_test, registered with ctest (under Wine for the windows target).
function(vx_module name)
  cmake_parse_arguments(M "" "" "DEPS;TEST_DEPS;TEST_ENV;EXCLUDE" ${ARGN})
  file(GLOB all CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  set(srcs "")
  set(tests "")
  foreach(f IN LISTS all)
    get_filename_component(base "${f}" NAME_WE)
    if(base IN_LIST M_EXCLUDE)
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
  if(tests AND VX_TESTS)
    vx_add_test(${name}_test SOURCES ${tests} LIBS ${name} ${M_TEST_DEPS} ENV ${M_TEST_ENV})
  endif()
endfunction()

# vx_add_test(<name> SOURCES ... [LIBS ...] [ENV ...])
function(vx_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;ENV" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} vx_testing GTest::gmock GTest::gtest_main)
  set(env "VX_SOURCE_DIR=${PROJECT_SOURCE_DIR}" "VX_BINARY_DIR=${PROJECT_BINARY_DIR}" ${T_ENV})
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 180
    DISCOVERY_MODE PRE_TEST
    TEST_PREFIX "${VX_PLATFORM}."
    PROPERTIES ENVIRONMENT "${env}" TIMEOUT 300)
endfunction()
