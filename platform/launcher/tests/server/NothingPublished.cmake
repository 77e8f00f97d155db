# After a run that started a test server: it published (the resolve file is there) and took it all back (no
# anchor, no resolve line).
if(NOT EXISTS ${ROOT}/etc/vyra/hosts)
  message(FATAL_ERROR "the test server published no resolve file under ${ROOT}")
endif()
file(READ ${ROOT}/etc/vyra/hosts lines)
if(NOT lines STREQUAL "")
  message(FATAL_ERROR "resolve lines left after the run: ${lines}")
endif()
file(GLOB anchors ${ROOT}/etc/vyra/anchors/*.pem)
if(anchors)
  message(FATAL_ERROR "anchors left after the run: ${anchors}")
endif()
