# Run at build time (cmake -P): writes OUT, a C++ source defining the program's version and the
# git commit of SOURCE_DIR ("unknown" when SOURCE_DIR is not the top of a git checkout, or git
# is missing). The file is rewritten only when its text changes, so an unchanged commit costs no
# rebuild.
#   -DSOURCE_DIR=… -DVERSION=x.y.z -DOUT=…/version.cpp
set(commit unknown)
find_program(GIT git)
if(GIT)
  execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} rev-parse --show-toplevel
    OUTPUT_VARIABLE top RESULT_VARIABLE rc OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  file(REAL_PATH "${SOURCE_DIR}" source)
  if(rc EQUAL 0 AND top)
    file(REAL_PATH "${top}" top)
  endif()
  if(rc EQUAL 0 AND top STREQUAL source)
    execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} rev-parse --short=12 HEAD
      OUTPUT_VARIABLE head RESULT_VARIABLE rc OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(rc EQUAL 0 AND head)
      set(commit ${head})
      execute_process(COMMAND ${GIT} -C ${SOURCE_DIR} status --porcelain --untracked-files=no
        OUTPUT_VARIABLE changes OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
      if(changes)
        string(APPEND commit "-dirty")
      endif()
    endif()
  endif()
endif()

set(text "// Written by cmake/version.cmake at build time.
#include \"app/version.hpp\"

namespace zem::app {

const char* ProgramVersion() { return \"${VERSION}\"; }
const char* BuildCommit() { return \"${commit}\"; }

}  // namespace zem::app
")
if(EXISTS ${OUT})
  file(READ ${OUT} old)
endif()
if(NOT old STREQUAL text)
  file(WRITE ${OUT} "${text}")
endif()
