# Shared build helpers: warnings and precompiled headers for our own code, one test binary per tests/ folder.
include(GoogleTest)

# Precompiled headers (GCC): the standard headers and the platform's basic types that nearly every file of ours
# includes are parsed once per build instead of once per file; test binaries add GoogleTest and the test kit.
# GCC takes a precompiled header only in a compile with the code-generation flags it was made with (a library's
# -fPIC, a program's -fPIE), so each kind has one donor target and every target of that kind reuses its header.
# clang (the fuzz preset) builds without.
set(VYRA_PRECOMPILED_HEADERS
  <algorithm> <atomic> <chrono> <cstdint> <filesystem> <functional> <map> <memory> <mutex> <optional> <set>
  <string> <string_view> <unordered_map> <utility> <variant> <vector>
  ${PROJECT_SOURCE_DIR}/platform/foundation/Value.h ${PROJECT_SOURCE_DIR}/platform/foundation/Error.h
  ${PROJECT_SOURCE_DIR}/platform/foundation/Result.h ${PROJECT_SOURCE_DIR}/platform/foundation/Object.h)
set(VYRA_TEST_PRECOMPILED_HEADERS ${VYRA_PRECOMPILED_HEADERS}
  <gtest/gtest.h>
  ${PROJECT_SOURCE_DIR}/platform/foundation/ContainerPaths.h ${PROJECT_SOURCE_DIR}/platform/runtime/TaskEnvironment.h
  ${PROJECT_SOURCE_DIR}/platform/ui/View.h)
# Test binaries carry line tables only (-g1): their stacks and failure lines stay readable, and the compiler
# writes no description of every type and variable of the big test files, a third of their compile time.
set(VYRA_TEST_DEBUG_INFO $<$<CONFIG:RelWithDebInfo,Debug>:-g1>)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND NOT VYRA_FUZZ)
  set(VYRA_PRECOMPILE ON)
else()
  set(VYRA_PRECOMPILE OFF)
endif()
# ccache caches a compile that uses a precompiled header only with these sloppinesses.
if(VYRA_PRECOMPILE AND CMAKE_CXX_COMPILER_LAUNCHER MATCHES "ccache$")
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env
    CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime ${CMAKE_CXX_COMPILER_LAUNCHER})
endif()

# vyra_precompile_headers(<target> LIBRARY|TEST)
# Gives <target> the precompiled header of its kind, made once by the kind's donor: vyra_pch_library (position-
# independent library code) or vyra_pch_test (a test program's code).
function(vyra_precompile_headers target kind)
  if(NOT VYRA_PRECOMPILE)
    return()
  endif()
  if(kind STREQUAL "TEST")
    set(donor vyra_pch_test)
  else()
    set(donor vyra_pch_library)
  endif()
  if(NOT TARGET ${donor})
    add_library(${donor} OBJECT ${PROJECT_SOURCE_DIR}/cmake/PrecompiledHeaders.cpp)
    vyra_target_warnings(${donor})
    # The include folder every target of ours has (the platform's libraries add only include folders of their own,
    # which leave the header valid), and GoogleTest's definitions for tests.
    target_include_directories(${donor} PRIVATE ${PROJECT_SOURCE_DIR})
    if(kind STREQUAL "TEST")
      # A program's code: -fPIE, as CMake compiles the test binaries.
      set_target_properties(${donor} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
      target_compile_options(${donor} PRIVATE -fPIE ${VYRA_TEST_DEBUG_INFO})
      target_link_libraries(${donor} PRIVATE GTest::gtest GTest::gmock)
      target_precompile_headers(${donor} PRIVATE ${VYRA_TEST_PRECOMPILED_HEADERS})
    else()
      target_precompile_headers(${donor} PRIVATE ${VYRA_PRECOMPILED_HEADERS})
    endif()
  endif()
  if(NOT target STREQUAL donor)
    target_precompile_headers(${target} REUSE_FROM ${donor})
  endif()
endfunction()

function(vyra_target_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror
    # GCC 12 at -O3 reports false positives inside std::string and std::variant; with the standard headers
    # precompiled it inlines differently and reports them at -O2 too (copies in std::string's operator+).
    $<$<AND:$<CXX_COMPILER_ID:GNU>,$<VERSION_LESS:$<CXX_COMPILER_VERSION>,13>>:-Wno-restrict -Wno-maybe-uninitialized>
    $<$<AND:$<BOOL:${VYRA_PRECOMPILE}>,$<VERSION_LESS:$<CXX_COMPILER_VERSION>,13>>:-Wno-array-bounds
      -Wno-stringop-overflow -Wno-stringop-overread>)
  # Every library of our own code also takes the shared precompiled header (test binaries take theirs in
  # vyra_add_test_dir).
  get_target_property(type ${target} TYPE)
  if(type MATCHES "^(OBJECT|STATIC|SHARED|MODULE)_LIBRARY$" AND NOT target MATCHES "^vyra_pch_")
    vyra_precompile_headers(${target} LIBRARY)
  endif()
endfunction()

# vyra_exclude_sources(<list variable> <base folder> <regex>)
# Drops the sources whose path below <base folder> matches <regex>; the folders the checkout itself sits in
# (a clone in a folder named "tests") never count.
function(vyra_exclude_sources variable base regex)
  set(kept "")
  foreach(path ${${variable}})
    file(RELATIVE_PATH relative ${base} ${path})
    if(NOT relative MATCHES "${regex}")
      list(APPEND kept ${path})
    endif()
  endforeach()
  set(${variable} ${kept} PARENT_SCOPE)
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
  target_compile_options(${ARG_NAME} PRIVATE ${VYRA_TEST_DEBUG_INFO})
  vyra_precompile_headers(${ARG_NAME} TEST)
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

# vyra_copy_resources(TARGET <target> SOURCE <dir> DESTINATION <dir>)
# Copies every file under SOURCE to the same place under DESTINATION whenever it changes; <target> depends on
# the copies (through a target <target>_resources).
function(vyra_copy_resources)
  cmake_parse_arguments(ARG "" "TARGET;SOURCE;DESTINATION" "" ${ARGN})
  file(GLOB_RECURSE resources CONFIGURE_DEPENDS ${ARG_SOURCE}/*)
  set(outputs "")
  foreach(resource ${resources})
    file(RELATIVE_PATH relative ${ARG_SOURCE} ${resource})
    add_custom_command(OUTPUT ${ARG_DESTINATION}/${relative}
      COMMAND ${CMAKE_COMMAND} -E copy_if_different ${resource} ${ARG_DESTINATION}/${relative}
      DEPENDS ${resource})
    list(APPEND outputs ${ARG_DESTINATION}/${relative})
  endforeach()
  if(outputs)
    add_custom_target(${ARG_TARGET}_resources DEPENDS ${outputs})
    add_dependencies(${ARG_TARGET} ${ARG_TARGET}_resources)
  endif()
endfunction()

# vyra_add_phone_test(NAME <name> PROGRAM <program> [SCRIPT <file>] [SCREENS] [EXPECT <exit status>]
#                     [LABEL <label>] [AFTER <cmake script>])
# Runs `phone run PROGRAM [--script SCRIPT]` on a fresh root (<binary dir>/<name>-root) and checks its exit
# status (default 0); with SCREENS the PNG of each screen is kept in <binary dir>/<name>-screens. AFTER is a
# CMake script run next (with ROOT set) that checks what the run left on the root.
function(vyra_add_phone_test)
  cmake_parse_arguments(ARG "SCREENS" "NAME;PROGRAM;SCRIPT;EXPECT;LABEL;AFTER" "" ${ARGN})
  if(NOT TARGET phone)
    return()
  endif()
  set(arguments run ${ARG_PROGRAM})
  if(ARG_SCRIPT)
    list(APPEND arguments --script ${ARG_SCRIPT})
  endif()
  if(ARG_SCREENS)
    list(APPEND arguments --screens ${CMAKE_CURRENT_BINARY_DIR}/${ARG_NAME}-screens)
  endif()
  if(NOT DEFINED ARG_EXPECT)
    set(ARG_EXPECT 0)
  endif()
  add_test(NAME ${ARG_NAME}
    COMMAND ${CMAKE_COMMAND} -DPHONE=$<TARGET_FILE:phone> -DROOT=${CMAKE_CURRENT_BINARY_DIR}/${ARG_NAME}-root
      -DEXPECT=${ARG_EXPECT} "-DARGS=${arguments}" -DAFTER=${ARG_AFTER}
      -P ${PROJECT_SOURCE_DIR}/platform/launcher/RunPhone.cmake)
  if(ARG_LABEL)
    set_tests_properties(${ARG_NAME} PROPERTIES LABELS ${ARG_LABEL})
  endif()
endfunction()

# vyra_write_bundle_info(<file> <identifier> <more entries> <principal class> <version> <executable>)
# A bundle's info property list; <more entries> (key and value lines, or empty) follow the identifier.
function(vyra_write_bundle_info file identifier entries principal version executable)
  file(CONFIGURE OUTPUT ${file} @ONLY CONTENT
"<?xml version=\"1.0\" encoding=\"UTF-8\"?>
<!DOCTYPE plist PUBLIC \"-//Vyra//DTD PLIST 1.0//EN\" \"http://www.vyra.local/DTDs/PropertyList-1.0.dtd\">
<plist version=\"1.0\">
<dict>
  <key>BundleIdentifier</key>
  <string>@identifier@</string>
@entries@  <key>PrincipalClass</key>
  <string>@principal@</string>
  <key>BundleVersion</key>
  <string>@version@</string>
  <key>Executable</key>
  <string>@executable@</string>
</dict>
</plist>
")
endfunction()

# vyra_add_settings_bundle(NAME <Name> IDENTIFIER <id> PRINCIPAL_CLASS <class> SOURCES <cpp...>
#                          [DISPLAY_NAME <text>] [VERSION <v>] [RESOURCES <dir>] [INSTALL_PATH <device folder>]
#                          [OUTPUT_DIR <dir>] [LIBS <libs...>])
# Builds the whole bundle folder <OUTPUT_DIR>/<Name>.bundle/ (default OUTPUT_DIR: <build>/bundles): its info
# property list, its shared library <Name>.so linked with vyra (the host's singletons are the bundle's) and the
# files of RESOURCES. With INSTALL_PATH (a device folder such as
# "/System/Library/VeskPreferenceBundles/Applications/") the folder is installed under <prefix>/root/ at that
# path, and <build>/installed-bundles/<Name>.bundle-install records it for the launcher
# ("bundle=<build folder>", "bundlePath=<device path>"). Every bundle is also described in
# <build>/built-bundles/<Name>.bundle-build, so a launcher script can install it by name ("install-bundle").
function(vyra_add_settings_bundle)
  cmake_parse_arguments(ARG ""
    "NAME;IDENTIFIER;PRINCIPAL_CLASS;DISPLAY_NAME;VERSION;RESOURCES;INSTALL_PATH;OUTPUT_DIR" "SOURCES;LIBS" ${ARGN})
  foreach(required NAME IDENTIFIER PRINCIPAL_CLASS SOURCES)
    if(NOT ARG_${required})
      message(FATAL_ERROR "vyra_add_settings_bundle: ${required} is required")
    endif()
  endforeach()
  if(NOT ARG_OUTPUT_DIR)
    set(ARG_OUTPUT_DIR ${CMAKE_BINARY_DIR}/bundles)
  endif()
  if(NOT ARG_VERSION)
    set(ARG_VERSION 1.0)
  endif()
  set(bundle_dir ${ARG_OUTPUT_DIR}/${ARG_NAME}.bundle)

  add_library(${ARG_NAME} MODULE ${ARG_SOURCES})
  vyra_target_warnings(${ARG_NAME})
  target_link_libraries(${ARG_NAME} PRIVATE vyra ${ARG_LIBS})
  # The folder is the bundle: the library sits in it under a fixed name, whatever the build configuration.
  set_target_properties(${ARG_NAME} PROPERTIES
    PREFIX "" SUFFIX ".so" OUTPUT_NAME ${ARG_NAME}
    LIBRARY_OUTPUT_DIRECTORY "${bundle_dir}$<0:>")

  set(display_entry "")
  if(ARG_DISPLAY_NAME)
    set(display_entry "  <key>BundleDisplayName</key>\n  <string>${ARG_DISPLAY_NAME}</string>\n")
  endif()
  vyra_write_bundle_info(${bundle_dir}/Info.plist "${ARG_IDENTIFIER}" "${display_entry}" "${ARG_PRINCIPAL_CLASS}"
    "${ARG_VERSION}" "${ARG_NAME}.so")

  if(ARG_RESOURCES)
    vyra_copy_resources(TARGET ${ARG_NAME} SOURCE ${ARG_RESOURCES} DESTINATION ${bundle_dir})
  endif()

  # Every built bundle is described for the launcher's "install-bundle" script line.
  file(WRITE ${CMAKE_BINARY_DIR}/built-bundles/${ARG_NAME}.bundle-build "bundle=${bundle_dir}\n")

  if(ARG_INSTALL_PATH)
    string(REGEX REPLACE "/+$" "" install_folder "${ARG_INSTALL_PATH}")
    install(DIRECTORY ${bundle_dir} DESTINATION root${install_folder} USE_SOURCE_PERMISSIONS)
    file(WRITE ${CMAKE_BINARY_DIR}/installed-bundles/${ARG_NAME}.bundle-install
      "bundle=${bundle_dir}\nbundlePath=${install_folder}/${ARG_NAME}.bundle\n")
  endif()
endfunction()

# vyra_add_extension_bundle(NAME <Name> IDENTIFIER <id> EXTENSION_POINT <point> PRINCIPAL_CLASS <class>
#                           SOURCES <cpp...> [DATA_CONTAINER <app identifier>] [VERSION <v>] [OUTPUT_DIR <dir>]
#                           [LIBS <libs...>] [NO_INSTALL])
# Builds the app extension folder <OUTPUT_DIR>/<Name>.extension/ (default OUTPUT_DIR: <build>/extensions): its
# info property list and its executable <Name>, whose main hands its arguments to ExtensionRuntime's extension
# main and whose sources declare the principal class with VYRA_BUNDLE_CLASSES. The folder is installed under
# <prefix>/root/ in the extensions' folder, and <build>/installed-bundles/<Name>.extension.bundle-install records
# it for the launcher as a bundle's record does (not with NO_INSTALL: an extension that only tests start, or a
# launcher script installs with "install-bundle <Name>.extension").
function(vyra_add_extension_bundle)
  cmake_parse_arguments(ARG "NO_INSTALL"
    "NAME;IDENTIFIER;EXTENSION_POINT;PRINCIPAL_CLASS;DATA_CONTAINER;VERSION;OUTPUT_DIR" "SOURCES;LIBS" ${ARGN})
  foreach(required NAME IDENTIFIER EXTENSION_POINT PRINCIPAL_CLASS SOURCES)
    if(NOT ARG_${required})
      message(FATAL_ERROR "vyra_add_extension_bundle: ${required} is required")
    endif()
  endforeach()
  if(NOT ARG_OUTPUT_DIR)
    set(ARG_OUTPUT_DIR ${CMAKE_BINARY_DIR}/extensions)
  endif()
  if(NOT ARG_VERSION)
    set(ARG_VERSION 1.0)
  endif()
  set(bundle_dir ${ARG_OUTPUT_DIR}/${ARG_NAME}.extension)

  add_executable(${ARG_NAME} ${ARG_SOURCES})
  vyra_target_warnings(${ARG_NAME})
  target_link_libraries(${ARG_NAME} PRIVATE vyra ${ARG_LIBS})
  # Exported, so the extension main finds the principal class's factory in the executable itself.
  set_target_properties(${ARG_NAME} PROPERTIES ENABLE_EXPORTS ON
    RUNTIME_OUTPUT_DIRECTORY "${bundle_dir}$<0:>")

  set(container_entry "")
  if(ARG_DATA_CONTAINER)
    set(container_entry "  <key>DataContainerIdentifier</key>\n  <string>${ARG_DATA_CONTAINER}</string>\n")
  endif()
  vyra_write_bundle_info(${bundle_dir}/Info.plist "${ARG_IDENTIFIER}"
    "  <key>ExtensionPointIdentifier</key>\n  <string>${ARG_EXTENSION_POINT}</string>\n${container_entry}"
    "${ARG_PRINCIPAL_CLASS}" "${ARG_VERSION}" "${ARG_NAME}")
  # Described for the launcher's "install-bundle" script line, as every built bundle is.
  file(WRITE ${CMAKE_BINARY_DIR}/built-bundles/${ARG_NAME}.extension.bundle-build "bundle=${bundle_dir}\n")

  if(ARG_NO_INSTALL)
    return()
  endif()
  set(install_folder "/System/Library/VyraExtensions")
  install(DIRECTORY ${bundle_dir} DESTINATION root${install_folder} USE_SOURCE_PERMISSIONS)
  file(WRITE ${CMAKE_BINARY_DIR}/installed-bundles/${ARG_NAME}.extension.bundle-install
    "bundle=${bundle_dir}\nbundlePath=${install_folder}/${ARG_NAME}.extension\n")
endfunction()

# vyra_install_device_folder(NAME <name> SOURCE <dir> DEVICE_PATH <device folder>)
# A folder of device files that is no bundle (help documents and the like): installed under <prefix>/root at
# DEVICE_PATH and, like an installed bundle, copied by the launcher onto the root of every run.
function(vyra_install_device_folder)
  cmake_parse_arguments(ARG "" "NAME;SOURCE;DEVICE_PATH" "" ${ARGN})
  string(REGEX REPLACE "/+$" "" device_path "${ARG_DEVICE_PATH}")
  install(DIRECTORY ${ARG_SOURCE}/ DESTINATION root${device_path})
  file(WRITE ${CMAKE_BINARY_DIR}/installed-bundles/${ARG_NAME}.bundle-install
    "bundle=${ARG_SOURCE}\nbundlePath=${device_path}\n")
endfunction()

# vyra_add_plugin_bundle(NAME <Name> IDENTIFIER <id> PRINCIPAL_CLASS <class> ENTRY <file.cpp> LABEL <label>
#                        [DISPLAY_NAME <text>] [INSTALL_PATH <device folder>])
# A settings plug-in whose code is a static library <Name>_core (every .cpp beside the caller but ENTRY, the
# file that declares the bundle's classes) shared by the bundle and by the tests in tests/, which also compile
# ENTRY (to make the classes by name) and find the built bundle folder in VYRA_BUNDLE_UNDER_TEST_DIR (the folder
# of every built bundle in VYRA_BUILT_BUNDLES_DIR).
function(vyra_add_plugin_bundle)
  cmake_parse_arguments(ARG "" "NAME;IDENTIFIER;PRINCIPAL_CLASS;ENTRY;LABEL;DISPLAY_NAME;INSTALL_PATH" "" ${ARGN})
  file(GLOB core_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(REMOVE_ITEM core_sources ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_ENTRY})
  add_library(${ARG_NAME}_core STATIC ${core_sources})
  vyra_target_warnings(${ARG_NAME}_core)
  set_target_properties(${ARG_NAME}_core PROPERTIES POSITION_INDEPENDENT_CODE ON)
  target_include_directories(${ARG_NAME}_core PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${ARG_NAME}_core PUBLIC vyra)
  set(optional "")
  if(ARG_DISPLAY_NAME)
    list(APPEND optional DISPLAY_NAME "${ARG_DISPLAY_NAME}")
  endif()
  if(ARG_INSTALL_PATH)
    list(APPEND optional INSTALL_PATH "${ARG_INSTALL_PATH}")
  endif()
  vyra_add_settings_bundle(NAME ${ARG_NAME} IDENTIFIER ${ARG_IDENTIFIER} PRINCIPAL_CLASS ${ARG_PRINCIPAL_CLASS}
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_ENTRY} RESOURCES ${CMAKE_CURRENT_SOURCE_DIR}/Resources
    LIBS ${ARG_NAME}_core ${optional})
  vyra_add_test_dir(NAME ${ARG_NAME}_tests LABEL ${ARG_LABEL} LIBS ${ARG_NAME}_core)
  if(TARGET ${ARG_NAME}_tests)
    add_dependencies(${ARG_NAME}_tests ${ARG_NAME})
    target_sources(${ARG_NAME}_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_ENTRY})
    target_compile_definitions(${ARG_NAME}_tests PRIVATE
      VYRA_BUNDLE_UNDER_TEST_DIR="${CMAKE_BINARY_DIR}/bundles/${ARG_NAME}.bundle"
      VYRA_BUILT_BUNDLES_DIR="${CMAKE_BINARY_DIR}/bundles")
  endif()
endfunction()

# vyra_add_app(NAME <Name> MAIN <main.cpp> CORE <static library> RESOURCES <dir>)
# Builds the app's executable on its core library (whole archive: classes register themselves by name), copies
# RESOURCES into the bundle folder <build>/<Name>.app, and writes <build>/programs/<Name>.program, through which
# `phone run <Name>` finds the executable and installs the bundle at /Applications/<Name>.app.
function(vyra_add_app)
  cmake_parse_arguments(ARG "" "NAME;MAIN;CORE;RESOURCES" "" ${ARGN})
  set(bundle_dir ${CMAKE_CURRENT_BINARY_DIR}/${ARG_NAME}.app)
  file(GLOB_RECURSE resources CONFIGURE_DEPENDS ${ARG_RESOURCES}/*)
  set(outputs "")
  foreach(resource ${resources})
    file(RELATIVE_PATH relative ${ARG_RESOURCES} ${resource})
    set(output ${bundle_dir}/${relative})
    add_custom_command(OUTPUT ${output}
      COMMAND ${CMAKE_COMMAND} -E copy_if_different ${resource} ${output}
      DEPENDS ${resource})
    list(APPEND outputs ${output})
  endforeach()
  add_custom_target(${ARG_NAME}_bundle DEPENDS ${outputs})
  add_executable(${ARG_NAME} ${ARG_MAIN})
  vyra_target_warnings(${ARG_NAME})
  target_link_libraries(${ARG_NAME} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${ARG_CORE}>")
  set_target_properties(${ARG_NAME} PROPERTIES ENABLE_EXPORTS ON)
  add_dependencies(${ARG_NAME} ${ARG_NAME}_bundle)
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/programs/${ARG_NAME}.program
    CONTENT "executable=$<TARGET_FILE:${ARG_NAME}>\nbundle=${bundle_dir}\nbundlePath=/Applications/${ARG_NAME}.app\n")
endfunction()

# vyra_add_program(NAME <Name> MAIN <main.cpp> LIBS <libs...> [BUNDLE_IDENTIFIER <id>])
# An executable of its own without a bundle (a daemon, a test app): writes <build>/programs/<Name>.program, through
# which `phone run <Name>` starts it in its own process. With BUNDLE_IDENTIFIER the launcher starts it as an app
# of that identifier (marked in its environment).
function(vyra_add_program)
  cmake_parse_arguments(ARG "" "NAME;MAIN;BUNDLE_IDENTIFIER" "LIBS" ${ARGN})
  add_executable(${ARG_NAME} ${ARG_MAIN})
  vyra_target_warnings(${ARG_NAME})
  target_link_libraries(${ARG_NAME} PRIVATE ${ARG_LIBS})
  set(identifier_entry "")
  if(ARG_BUNDLE_IDENTIFIER)
    set(identifier_entry "bundleIdentifier=${ARG_BUNDLE_IDENTIFIER}\n")
  endif()
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/programs/${ARG_NAME}.program
    CONTENT "executable=$<TARGET_FILE:${ARG_NAME}>\n${identifier_entry}")
endfunction()

# vyra_depend_on_installed_bundles(<target>)
# For a test that runs programs through the launcher, which installs every bundle the build installs on the device
# before it starts one: <target> depends on all of them, known once every folder is configured.
function(vyra_depend_on_installed_bundles target)
  cmake_language(EVAL CODE
    "cmake_language(DEFER DIRECTORY \"${PROJECT_SOURCE_DIR}\" CALL _vyra_depend_on_installed_bundles \"${target}\")")
endfunction()
function(_vyra_depend_on_installed_bundles target)
  file(GLOB installed ${CMAKE_BINARY_DIR}/installed-bundles/*.bundle-install)
  foreach(description ${installed})
    get_filename_component(bundle ${description} NAME_WE)
    if(TARGET ${bundle})
      add_dependencies(${target} ${bundle})
    endif()
  endforeach()
endfunction()

# vyra_add_test_server(NAME <name> TARGET <executable target>), or vyra_add_test_server(<name> <target>)
# A test-only server program that a launcher script starts with "test-server <name> FIXTURE": writes
# <build>/programs/<name>.test-server, naming TARGET's executable.
function(vyra_add_test_server)
  if(ARGV0 STREQUAL "NAME")
    cmake_parse_arguments(ARG "" "NAME;TARGET" "" ${ARGN})
  else()
    set(ARG_NAME ${ARGV0})
    set(ARG_TARGET ${ARGV1})
  endif()
  if(NOT ARG_NAME OR NOT TARGET ${ARG_TARGET})
    message(FATAL_ERROR "vyra_add_test_server: a name and an executable target, not \"${ARGN}\"")
  endif()
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/programs/${ARG_NAME}.test-server
    CONTENT "executable=$<TARGET_FILE:${ARG_TARGET}>\n")
endfunction()

# vyra_add_fuzz_target(NAME <Name> LABEL <label> [DIR <dir>] [LIBS <libs...>])
# The fuzz target <Name>Fuzz.cpp of DIR (default: fuzz/ beside the caller): a libFuzzer program in the `fuzz`
# preset (VYRA_FUZZ), a program that replays its inputs in every other build; in both it lands in <build>/fuzz/,
# where `./fuzz` finds it. The test fuzz_replay_<Name> runs it over the committed <dir>/corpus/<Name>/ and
# <dir>/reproducers/<Name>/, so a mended fault stays mended.
function(vyra_add_fuzz_target)
  cmake_parse_arguments(ARG "" "NAME;LABEL;DIR" "LIBS" ${ARGN})
  if(NOT ARG_DIR)
    set(ARG_DIR ${CMAKE_CURRENT_SOURCE_DIR}/fuzz)
  endif()
  set(target ${ARG_NAME}Fuzz)
  add_executable(${target} ${ARG_DIR}/${target}.cpp)
  vyra_target_warnings(${target})
  target_link_libraries(${target} PRIVATE ${ARG_LIBS})
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  if(VYRA_FUZZ)
    target_link_options(${target} PRIVATE -fsanitize=fuzzer)
    # Runs each input once and fuzzes nothing.
    set(replay_options -runs=0)
  else()
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/platform/foundation/fuzz/ReplayMain.cpp)
    set(replay_options "")
  endif()
  set(inputs ${ARG_DIR}/corpus/${ARG_NAME})
  if(EXISTS ${ARG_DIR}/reproducers/${ARG_NAME})
    list(APPEND inputs ${ARG_DIR}/reproducers/${ARG_NAME})
  endif()
  add_test(NAME fuzz_replay_${ARG_NAME} COMMAND ${target} ${replay_options} ${inputs})
  set_tests_properties(fuzz_replay_${ARG_NAME} PROPERTIES LABELS "fuzz;${ARG_LABEL}")
endfunction()
