# The engine built with make and a compiler alone, as OpenBench's workers build it:
#   make -j [EXE=sorrelwick] [CXX=g++|clang++] [ARCH=native] [PGO=yes] [SYZYGY=yes]
#   EXE   the program made in this folder (default sorrelwick)
#   CXX   g++ 11 or later, or clang++ (profile-guided when llvm-profdata and clang's profile
#         runtime are there, else unprofiled, with a note)
#   ARCH  the processor the code is for: native (the building machine, the default), x86-64
#         (the portable baseline), x86-64-v2, x86-64-v3, ...; ARCH= leaves -march out
#   PGO   yes (the default) or no
#   SYZYGY yes (the default: probed when the fathom source is there, see below) or no
# It makes the CMake build's Release engine: the source folders and the warning and
# optimisation flags come from sources.mk, which CMake reads too, and link-time optimisation
# and the profile-guided steps (instrumented engine, cmake/pgo_workload.txt, optimised engine)
# mirror cmake/optimise.cmake and cmake/pgo.cmake. A test builds both and compares their bench
# totals. Objects go to build-make/; `make clean` removes them and the program.

include sources.mk

EXE ?= sorrelwick
ARCH ?= native
PGO ?= yes
OBJDIR := build-make

SOURCES := $(filter-out $(SORRELWICK_MAIN),$(sort $(wildcard $(addsuffix /*.cpp,$(SORRELWICK_SOURCE_DIRS))))) \
  $(sort $(wildcard $(SORRELWICK_PLATFORM_DIR)/*_posix.cpp)) $(SORRELWICK_MAIN)
FLAGS := -std=c++20 $(SORRELWICK_OPTIMISE) $(SORRELWICK_WARNINGS) -I$(CURDIR) $(if $(ARCH),-march=$(ARCH))
LIBS := -pthread -ldl

# has_header: "yes" when the compiler finds <$(1)>.
has_header = $(shell printf '\043include <%s>\n' '$(1)' | $(CXX) -x c++ -fsyntax-only - >/dev/null 2>&1 && echo yes)
# has_library: "yes" when a program links with -l$(1).
has_library = $(shell echo 'int main() {}' | $(CXX) -x c++ - -o /dev/null -l$(1) >/dev/null 2>&1 && echo yes)
# Optional libraries, one block each: a header check, then a define and the library.
# Syzygy tablebases through the checked probing library, made from the fathom source package
# that the CMake build fetches into fathom/ (tools/tablebases/fetch-fathom fathom, as root
# once), or from FATHOM_SOURCE=DIR; SYZYGY=no leaves them out.
SYZYGY ?= yes
FATHOM_SOURCE ?= $(patsubst %/src/tbprobe.c,%,$(firstword $(wildcard fathom/fathom-*/src/tbprobe.c)))
FATHOM_OBJECT :=
ifeq ($(SYZYGY)$(if $(FATHOM_SOURCE),yes),yesyes)
  FATHOM_DIR := $(OBJDIR)/fathom-checked
  ifneq ($(filter-out clean,$(or $(MAKECMDGOALS),all)),)
    $(if $(shell python3 tools/tablebases/fathom-checked $(FATHOM_SOURCE) $(FATHOM_DIR) && echo ok),,\
      $(error tools/tablebases/fathom-checked failed on $(FATHOM_SOURCE)))
  endif
  FLAGS += -DSORRELWICK_SYZYGY -isystem $(abspath $(FATHOM_DIR))
  FATHOM_OBJECT := $(FATHOM_DIR)/tbprobe.o
else
  $(info Syzygy tablebases: not built in (SYZYGY=no, or no fathom source: tools/tablebases/fetch-fathom fathom))
endif

VERSION_MAJOR := $(firstword $(subst ., ,$(shell $(CXX) -dumpversion 2>/dev/null)))
USE_PGO := $(filter yes,$(PGO))
ifneq ($(findstring clang,$(shell $(CXX) --version 2>/dev/null)),)
  LTO_COMPILE := -flto=thin
  LTO_LINK := -flto=thin
  PROFDATA ?= $(firstword $(shell for tool in llvm-profdata-$(VERSION_MAJOR) llvm-profdata; do command -v $$tool; done))
  ifneq ($(USE_PGO),)
    ifeq ($(PROFDATA),)
      $(info Profile-guided build: off (clang needs llvm-profdata, from Debian's llvm package))
      USE_PGO :=
    else ifeq ($(shell echo 'int main() {}' | $(CXX) -x c++ -fprofile-generate - -o /dev/null >/dev/null 2>&1 && echo yes),)
      $(info Profile-guided build: off (clang lacks its profile runtime, Debian's libclang-rt-$(VERSION_MAJOR)-dev))
      USE_PGO :=
    endif
  endif
  GEN_FLAGS = -fprofile-generate=$(PROFILE) -fprofile-update=atomic
  USE_FLAGS = -fprofile-use=$(PROFILE)/engine.profdata
  MERGE_PROFILE = $(PROFDATA) merge -o $(PROFILE)/engine.profdata $(PROFILE)/*.profraw
else
  # g++ 12 reports false overlaps inside std::string (-Wrestrict); keep them visible, not fatal.
  FLAGS += -Wno-error=restrict
  LTO_COMPILE := -flto=auto -fno-fat-lto-objects
  LTO_LINK := -flto=auto
  ifneq ($(USE_PGO),)
    ifneq ($(shell test '$(VERSION_MAJOR)' -ge 11 2>/dev/null && echo yes),yes)
      $(info Profile-guided build: off (needs g++ 11 or later))
      USE_PGO :=
    endif
  endif
  # Each build strips its own folder from the profile's file names, so that an object of the
  # optimised build finds the data of its instrumented counterpart.
  GEN_FLAGS = -fprofile-generate=$(PROFILE) -fprofile-prefix-path=$(CURDIR)/$(GEN) -fprofile-update=atomic
  USE_FLAGS = -fprofile-use=$(PROFILE) -fprofile-prefix-path=$(CURDIR)/$(ENGINE) \
    -fprofile-partial-training -fprofile-correction
  MERGE_PROFILE =
endif

GEN := $(OBJDIR)/instrumented
ENGINE := $(OBJDIR)/engine
PROFILE := $(CURDIR)/$(OBJDIR)/profile
STAMP := $(OBJDIR)/profile.stamp
GEN_OBJECTS := $(patsubst %.cpp,$(GEN)/%.o,$(SOURCES) cmake/pgo_exit.cpp)
ENGINE_OBJECTS := $(patsubst %.cpp,$(ENGINE)/%.o,$(SOURCES))
ifeq ($(USE_PGO),)
  USE_FLAGS :=
  STAMP :=
endif

# A change of compiler, flags or profiling rebuilds everything: the objects depend on this file,
# rewritten only when its text changes.
CONFIG := $(OBJDIR)/config
CONFIG_TEXT := $(CXX) $(FLAGS) $(CXXFLAGS) $(LTO_COMPILE) pgo=$(USE_PGO)
ifneq ($(filter-out clean,$(or $(MAKECMDGOALS),all)),)
  $(shell mkdir -p $(OBJDIR) && [ "$$(cat $(CONFIG) 2>/dev/null)" = '$(CONFIG_TEXT)' ] || echo '$(CONFIG_TEXT)' > $(CONFIG))
endif

.PHONY: all clean
all: $(EXE)

# "+": link-time optimisation may take its jobs from make.
$(EXE): $(ENGINE_OBJECTS) $(FATHOM_OBJECT)
	+$(CXX) $(FLAGS) $(CXXFLAGS) $(LTO_LINK) $(LDFLAGS) -o $@ $^ $(LIBS)

# g++ keys a file's profile to the object's name as the command line gives it: both builds
# compile inside their own folder ($(1)), with the same relative object names.
compile = mkdir -p $(@D) && cd $(1) && \
  $(CXX) $(FLAGS) $(CXXFLAGS) $(2) -MMD -MP -MT $@ -c -o $*.o $(CURDIR)/$<

$(ENGINE)/%.o: %.cpp $(CONFIG) $(STAMP)
	$(call compile,$(ENGINE),$(LTO_COMPILE) $(USE_FLAGS))

# The instrumented engine skips link-time optimisation, which does not change its profile.
$(GEN)/%.o: %.cpp $(CONFIG)
	$(call compile,$(GEN),$(GEN_FLAGS))

# The engine leaves through _Exit, which skips the profile dump: the wrap writes it first.
$(GEN)/sorrelwick: $(GEN_OBJECTS) $(FATHOM_OBJECT)
	$(CXX) $(FLAGS) $(CXXFLAGS) $(GEN_FLAGS) $(LDFLAGS) -Wl,--wrap=_Exit -o $@ $^ $(LIBS)

$(OBJDIR)/profile.stamp: $(GEN)/sorrelwick cmake/pgo_workload.txt
	rm -rf $(PROFILE) $@
	mkdir -p $(PROFILE)
	$(GEN)/sorrelwick < cmake/pgo_workload.txt > $(OBJDIR)/workload.log
	@grep -Eq '^[0-9]+ nodes [0-9]+ nps$$' $(OBJDIR)/workload.log || \
	  { echo "the instrumented engine failed its workload (see $(OBJDIR)/workload.log)" >&2; exit 1; }
	$(MERGE_PROFILE)
	touch $@

# The library's own C, outside the profile and not held to the engine's warnings.
$(FATHOM_OBJECT): $(FATHOM_DIR)/tbprobe.c $(FATHOM_DIR)/fathom-checks.c
	$(CC) -std=gnu99 -O2 -DNDEBUG -w $(if $(ARCH),-march=$(ARCH)) -c -o $@ $<

clean:
	rm -rf $(OBJDIR) $(EXE)

-include $(GEN_OBJECTS:.o=.d) $(ENGINE_OBJECTS:.o=.d)
