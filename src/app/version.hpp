#pragma once
// What `zem-cleaner --version` prints, filled in when the program is built: the version from
// the project's CMakeLists.txt and the git commit of the source tree (12 hex digits, with
// "-dirty" when tracked files had changes; "unknown" for a build outside a git checkout).

namespace zem::app {

const char* ProgramVersion();  // "0.1.0"
const char* BuildCommit();     // "62cc77b1a2b3", "62cc77b1a2b3-dirty" or "unknown"

}  // namespace zem::app
