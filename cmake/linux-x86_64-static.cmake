# The static Linux executables for x86-64, built with the machine's own g++: static and
# position-independent, so that they run on any Linux distribution. The processor level is
# the build's SORRELWICK_PORTABLE or SORRELWICK_MARCH, not the building machine's.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static-pie")
