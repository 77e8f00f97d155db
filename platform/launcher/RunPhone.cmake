# Runs `phone` on a fresh root and checks its exit status:
#   cmake -DPHONE=... -DROOT=... -DEXPECT=... -DARGS=a;b [-DCOPY=dir;dir -DCOPY_TO=<device folder>] -P RunPhone.cmake
# COPY puts folders (such as bundles built for the tests) on the fresh root before the run.
file(REMOVE_RECURSE ${ROOT})
file(MAKE_DIRECTORY ${ROOT})
if(COPY)
  file(MAKE_DIRECTORY ${ROOT}/${COPY_TO})
  file(COPY ${COPY} DESTINATION ${ROOT}/${COPY_TO})
endif()
execute_process(COMMAND ${PHONE} ${ARGS} --root ${ROOT} RESULT_VARIABLE status)
if(NOT "${status}" STREQUAL "${EXPECT}")
  message(FATAL_ERROR "phone exited with ${status}, expected ${EXPECT}")
endif()
