# After FirstStart.script (PHONE and ROOT set by RunPhone.cmake): the app started again on the same phone starts
# signed in (SecondStart.script).
get_filename_component(here ${CMAKE_CURRENT_LIST_FILE} DIRECTORY)
execute_process(COMMAND ${PHONE} run Plexa --script ${here}/SecondStart.script --root ${ROOT}
  INPUT_FILE /dev/null RESULT_VARIABLE second)
if(NOT "${second}" STREQUAL "0")
  message(FATAL_ERROR "the second start exited with ${second}, expected 0")
endif()
