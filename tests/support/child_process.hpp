#pragma once
// Runs a piece of a test in a forked child under conditions the test process itself must not
// live in: a full disk (a file-size limit: writes past it fail with EFBIG, as on a full disk
// they fail with ENOSPC) or a read-only directory. The child's standard error is captured.
//
// A read-only directory: a non-root user gets the directory's write bits removed for the
// child's run; root ignores those, so for root the child remounts the directory read-only in
// a mount namespace of its own. When neither can be arranged the child reports it and the
// test skips with that message. The same holds for a small filesystem.
#include <cstdint>
#include <functional>
#include <string>

namespace zem::test {

struct ChildSetup {
  std::int64_t fileSizeLimit = -1;  // bytes a file may grow to (RLIMIT_FSIZE); -1 = none
  std::string readOnlyDir = {};     // made read-only for the child; "" = none
  // A small empty filesystem (a tmpfs of smallFsBytes) mounted over this directory for the
  // child, in a mount namespace of its own (a user namespace too when not root); "" = none.
  std::string smallFsDir = {};
  std::int64_t smallFsBytes = 1 << 20;
};

struct ChildResult {
  bool exited = false;   // returned or called exit (else killed by a signal)
  int code = -1;         // exit code when exited
  int signal = 0;        // the signal that ended it otherwise
  bool skipped = false;  // the setup could not be arranged; skipReason says why
  std::string skipReason;
  std::string stderrText;  // everything the child wrote to standard error
  std::string Describe() const;
};

// Forks, applies the setup in the child, runs body there and exits with its return value
// (an exception from body aborts the child).
ChildResult RunInChild(const ChildSetup& setup, const std::function<int()>& body);

// Lines of text that contain part.
int CountLinesWith(const std::string& text, const std::string& part);

}  // namespace zem::test
