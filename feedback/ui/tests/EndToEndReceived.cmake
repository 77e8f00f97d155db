# After EndToEnd.script (ROOT set by RunPhone.cmake): the test portal, ended with the run, left under the root
# what it received. The submitted report holds its answers of each kind, the conditional one and the note of the
# diagnostic that gathered nothing; its file question was opted out; the archive holds the picked image and the
# response was marked complete. The cancelled second report was saved as a draft there,
# then deleted when swiped away, never completed.
set(received ${ROOT}/var/tmp/portal-test-server)
set(answer_files ${received}/answers-1.json)
if(NOT EXISTS ${answer_files})
  message(FATAL_ERROR "the portal holds no answers of the submitted report")
endif()
file(READ ${answer_files} body)
set(expected
  "1001=Maps freezes on launch"
  "1002=Open Maps, wait a second: it stops answering."
  "1003=Maps"
  "1004=always"
  "1005=phone|watch"
  "1006=Screenshot_01.png"
  "1007=The Maps logs diagnostic found no files to gather."
  "1008=Open Maps")
include(${CMAKE_CURRENT_LIST_DIR}/ReceivedReport.cmake)

# The file question's opt-out went to its answer.
file(GLOB opt_outs ${received}/answer-*.json)
if(NOT opt_outs)
  message(FATAL_ERROR "the portal received no opt-out:\n${requests}")
endif()
file(READ ${opt_outs} opt_out)
string(JSON ignored GET "${opt_out}" ignore_required)
if(NOT ignored)
  message(FATAL_ERROR "the file question was not opted out: ${opt_out}")
endif()
if(NOT requests MATCHES "PUT /sp/feedback/questions/1006/answers/[0-9]+\\.json")
  message(FATAL_ERROR "the opt-out did not go to the file question's answer:\n${requests}")
endif()

# The second report: saved as a draft with its title, deleted once swiped away, never completed.
file(READ ${received}/answers-2.json draft)
if(NOT draft MATCHES "Compass drifts")
  message(FATAL_ERROR "the draft was saved without its title: ${draft}")
endif()
if(NOT requests MATCHES "DELETE /sp/feedback/form_responses/2\\.json")
  message(FATAL_ERROR "the swiped draft was not deleted at the portal:\n${requests}")
endif()
if(requests MATCHES "PUT /sp/feedback/forms/101/form_responses/2\\.json")
  message(FATAL_ERROR "the cancelled report was completed:\n${requests}")
endif()
