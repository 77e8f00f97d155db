# Shared build helpers: warnings for our own code and one test binary per tests/ folder.
include(GoogleTest)

function(vyra_target_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
endfunction()

# vyra_add_test_dir(NAME <name> LABEL <label> [DIR <dir>] [LIBS <libs...>])
# Builds every .cpp of DIR (default: tests/ beside the caller) into one GoogleTest binary.
function(vyra_add_test_dir)
  cmake_parse_arguments(ARG "" "NAME;LABEL;DIR" "LIBS" ${ARGN})
  if(NOT ARG_DIR)
    set(ARG_DIR ${CMAKE_CURRENT_SOURCE_DIR}/tests)
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${ARG_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${ARG_NAME} ${sources})
  vyra_target_warnings(${ARG_NAME})
  target_link_libraries(${ARG_NAME} PRIVATE vyra ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  gtest_discover_tests(${ARG_NAME}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS ${ARG_LABEL}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
endfunction()
