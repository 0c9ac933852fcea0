# Cross build of the static Linux executable for 32-bit ARM with hard floating point (ARMv7-A,
# Debian's armhf) with g++-arm-linux-gnueabihf. Static, but not position-independent: the
# toolchain has no start file for a static position-independent program (rcrt1.o).
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(SORRELWICK_CROSS_TRIPLE arm-linux-gnueabihf)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
