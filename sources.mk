# The engine's source folders and its everyday compile flags, read by the Makefile and by the
# CMake builds (cmake/sources.cmake). CMake reads only lines of the form "NAME := words":
# keep every line that way.

# Every .cpp file of these folders is the engine, but for the program's entry point.
SORRELWICK_SOURCE_DIRS := board shell search eval book review
SORRELWICK_MAIN := shell/main.cpp
# The operating-system layer: one file per system and service, platform/<name>_<system>.cpp.
SORRELWICK_PLATFORM_DIR := platform

SORRELWICK_WARNINGS := -Wall -Wextra -Wshadow -Werror
SORRELWICK_OPTIMISE := -O3 -DNDEBUG
