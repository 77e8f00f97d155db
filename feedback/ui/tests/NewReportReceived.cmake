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
string(JSON members LENGTH "${body}" answers)
set(got)
math(EXPR last "${members} - 1")
foreach(i RANGE ${last})
  string(JSON name MEMBER "${body}" answers ${i})
  string(JSON question GET "${body}" answers ${name} question_id)
  string(JSON values LENGTH "${body}" answers ${name} values)
  set(joined)
  if(values GREATER 0)
    math(EXPR end "${values} - 1")
    foreach(v RANGE ${end})
      string(JSON value GET "${body}" answers ${name} values ${v})
      if(joined)
        string(APPEND joined "|")
      endif()
      string(APPEND joined "${value}")
    endforeach()
  endif()
  list(APPEND got "${question}=${joined}")
endforeach()
list(SORT got)
if(NOT "${got}" STREQUAL "${expected}")
  message(FATAL_ERROR "the portal holds the answers\n  ${got}\nnot\n  ${expected}")
endif()

file(GLOB uploads ${received}/upload-*.tar.gz)
if(NOT uploads)
  message(FATAL_ERROR "the portal received no archive")
endif()
file(REMOVE_RECURSE ${received}/archive)
file(ARCHIVE_EXTRACT INPUT ${uploads} DESTINATION ${received}/archive)
file(GLOB_RECURSE screenshots ${received}/archive/*Screenshot*.png)
if(NOT screenshots)
  message(FATAL_ERROR "the archive holds no screenshot")
endif()

file(READ ${received}/requests.txt requests)
string(REGEX MATCH "PUT /sp/feedback/forms/101/form_responses/[0-9]+\\.json" completed "${requests}")
if(NOT completed)
  message(FATAL_ERROR "the response was not marked complete:\n${requests}")
endif()
