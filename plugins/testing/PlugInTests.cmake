# vyra_add_plugin_tests(NAME <test binary> BUNDLE <bundle target>)
# The tests/ folder of a plug-in bundle as one GoogleTest binary that loads the built bundle the way the list
# kit does (plugins/testing/PlugInPaneTest.h finds it through VYRA_BUILT_BUNDLES_DIR).
function(vyra_add_plugin_tests)
  cmake_parse_arguments(ARG "" "NAME;BUNDLE" "" ${ARGN})
  vyra_add_test_dir(NAME ${ARG_NAME} LABEL plugins)
  if(TARGET ${ARG_NAME})
    add_dependencies(${ARG_NAME} ${ARG_BUNDLE})
    target_compile_definitions(${ARG_NAME} PRIVATE VYRA_BUILT_BUNDLES_DIR="${CMAKE_BINARY_DIR}/bundles")
  endif()
endfunction()
