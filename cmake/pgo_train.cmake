# Run by the profile-guided build (cmake -P): the instrumented ENGINE plays WORKLOAD and
# leaves its profile in PROFILE_DIR; STAMP marks a profile that is complete. EMULATOR, when
# set, runs a cross-built ENGINE (wine64).
file(GLOB old_profile ${PROFILE_DIR}/*.gcda)
if(old_profile)
  file(REMOVE ${old_profile})
endif()
file(REMOVE ${STAMP})
if(EMULATOR)
  set(ENV{WINEDEBUG} -all)
endif()
execute_process(COMMAND ${EMULATOR} ${ENGINE} INPUT_FILE ${WORKLOAD} RESULT_VARIABLE status OUTPUT_VARIABLE output
  ERROR_VARIABLE errors)
if(NOT status EQUAL 0 OR NOT output MATCHES "\n[0-9]+ nodes [0-9]+ nps\n")
  message(FATAL_ERROR "the instrumented engine failed its workload (status ${status}):\n${errors}")
endif()
file(GLOB profile ${PROFILE_DIR}/*.gcda)
if(NOT profile)
  message(FATAL_ERROR "the instrumented engine left no profile in ${PROFILE_DIR}")
endif()
file(TOUCH ${STAMP})
