# Shared build helpers: warnings for our own code and one test binary per tests/ folder.
include(GoogleTest)

function(vyra_target_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror
    # GCC 12 at -O3 reports false positives inside std::string and std::variant.
    $<$<AND:$<CXX_COMPILER_ID:GNU>,$<VERSION_LESS:$<CXX_COMPILER_VERSION>,13>>:-Wno-restrict -Wno-maybe-uninitialized>)
endfunction()

# vyra_add_test_dir(NAME <name> LABEL <label> [DIR <dir>] [FACILITY <platform facility>] [LIBS <libs...>])
# Builds every .cpp of DIR (default: tests/ beside the caller) into one GoogleTest binary.
function(vyra_add_test_dir)
  cmake_parse_arguments(ARG "" "NAME;LABEL;DIR;FACILITY" "LIBS" ${ARGN})
  if(NOT ARG_DIR)
    set(ARG_DIR ${CMAKE_CURRENT_SOURCE_DIR}/tests)
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${ARG_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${ARG_NAME} ${sources})
  vyra_target_warnings(${ARG_NAME})
  # Tests of a platform facility link its object chain; every other test links the shared library.
  set(platform_libs vyra)
  set(facility ${ARG_FACILITY})
  if(NOT facility AND ARG_DIR MATCHES "/platform/([a-z]+)/tests$")
    set(facility ${CMAKE_MATCH_1})
  endif()
  if(facility)
    if(DEFINED VYRA_CHAIN_${facility} AND TARGET vyra_${facility})
      set(platform_libs ${VYRA_CHAIN_${facility}})
    endif()
  endif()
  target_link_libraries(${ARG_NAME} PRIVATE ${platform_libs} ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  gtest_discover_tests(${ARG_NAME}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS ${ARG_LABEL}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
endfunction()
