#pragma once
// Runs a program to its end with its standard output and error captured (for tests that
// drive the real executable).
#include <string>
#include <vector>

namespace zem::test {

struct ProgramRun {
  bool exited = false;  // exited (else killed by a signal, or not started)
  int code = -1;        // its exit code when it exited
  int signal = 0;       // the signal that ended it otherwise
  std::string out, err;
  // "exit code N" or "killed by signal S", then what it wrote to standard error.
  std::string Describe() const;
};

// Whether a program of that name is in a folder on PATH (tests that drive Xvfb or xdotool skip
// without them).
bool OnPath(const std::string& program);

// Runs argv[0] with the arguments after it and the test's environment.
ProgramRun RunProgram(const std::vector<std::string>& argv);

}  // namespace zem::test
