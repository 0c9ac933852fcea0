# Cross build of the static Linux executable for 64-bit ARM (ARMv8-A) with Debian's
# g++-aarch64-linux-gnu. Static and position-independent: it runs on any Linux of the
# processor, Android's loader included (it takes only position-independent programs).
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(SORRELWICK_CROSS_TRIPLE aarch64-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static-pie")
