# Runs `phone` on a fresh root and checks its exit status:
#   cmake -DPHONE=... -DROOT=... -DEXPECT=... -DARGS=a;b -P RunPhone.cmake
# (vyra_add_phone_test in cmake/Vyra.cmake writes these calls.)
file(REMOVE_RECURSE ${ROOT})
file(MAKE_DIRECTORY ${ROOT})
execute_process(COMMAND ${PHONE} ${ARGS} --root ${ROOT} RESULT_VARIABLE status)
if(NOT "${status}" STREQUAL "${EXPECT}")
  message(FATAL_ERROR "phone exited with ${status}, expected ${EXPECT}")
endif()
