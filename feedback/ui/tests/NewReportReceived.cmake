# After NewReport.script (ROOT set by RunPhone.cmake): the test portal, ended with the run, left under the root
# what it received. It holds the report's answers of each kind, the archive with the picked image, and the
# response marked complete.
set(received ${ROOT}/var/tmp/portal-test-server)
file(GLOB answer_files ${received}/answers-*.json)
list(LENGTH answer_files count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "the portal holds answers of ${count} responses, not of one: ${answer_files}")
endif()
file(READ ${answer_files} body)
# Question id, then its values joined with "|".
set(expected
  "1001=Maps freezes on launch"
  "1002=Open Maps, wait a second: it stops answering."
  "1003=Maps"
  "1004=sometimes"
  "1005=phone|watch"
  "1006=Screenshot_01.png")
include(${CMAKE_CURRENT_LIST_DIR}/ReceivedReport.cmake)
