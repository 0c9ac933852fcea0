# The root Makefile, as OpenBench's workers run it, from a copy of the sources: with g++ and
# with clang++ (skipped when it is missing). Slow: each is a whole profile-guided build.
find_package(Python3 COMPONENTS Interpreter REQUIRED)
foreach(compiler g++ clang++)
  add_test(NAME make_build.${compiler}
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/make_build_check.py
      --source ${CMAKE_SOURCE_DIR} --work ${CMAKE_CURRENT_BINARY_DIR}/make-build-${compiler}
      --engine $<TARGET_FILE:sorrelwick> --cxx ${compiler})
  set_tests_properties(make_build.${compiler} PROPERTIES
    LABELS "slow;make" SKIP_RETURN_CODE 77 TIMEOUT 900
    ENVIRONMENT "PYTHONDONTWRITEBYTECODE=1")
endforeach()
