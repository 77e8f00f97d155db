# Runs `phone` on a fresh root and checks its exit status:
#   cmake -DPHONE=... -DROOT=... -DEXPECT=... -DARGS=a;b [-DAFTER=check.cmake] -P RunPhone.cmake
# (vyra_add_phone_test in cmake/Vyra.cmake writes these calls.)
file(REMOVE_RECURSE ${ROOT})
file(MAKE_DIRECTORY ${ROOT})
# Without a script the launcher reads its lines from standard input: a test gives it none.
execute_process(COMMAND ${PHONE} ${ARGS} --root ${ROOT} INPUT_FILE /dev/null RESULT_VARIABLE status)
if(NOT "${status}" STREQUAL "${EXPECT}")
  message(FATAL_ERROR "phone exited with ${status}, expected ${EXPECT}")
endif()
if(AFTER)
  include(${AFTER})
endif()
