#include "program_run.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>

extern char** environ;

namespace zem::test {
namespace {

// What a file descriptor holds from its start (a temporary file's).
std::string ReadBack(int fd) {
  std::string text;
  char buf[4096];
  ::lseek(fd, 0, SEEK_SET);
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) text.append(buf, std::size_t(n));
  return text;
}

}  // namespace

bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  const std::string dirs = path ? path : "";
  for (std::size_t at = 0; at <= dirs.size();) {
    const std::size_t end = std::min(dirs.find(':', at), dirs.size());
    std::error_code ec;
    const std::filesystem::path candidate = std::filesystem::path(dirs.substr(at, end - at)) / program;
    if (!candidate.parent_path().empty() && std::filesystem::exists(candidate, ec)) return true;
    at = end + 1;
  }
  return false;
}

std::string ProgramRun::Describe() const {
  std::ostringstream s;
  if (exited)
    s << "exit code " << code;
  else if (signal)
    s << "killed by signal " << signal << " (" << strsignal(signal) << ")";
  else
    s << "not started";
  s << "; standard error:\n" << err;
  return s.str();
}

ProgramRun RunProgram(const std::vector<std::string>& argv) {
  ProgramRun run;
  FILE* out = std::tmpfile();
  FILE* err = std::tmpfile();
  if (!out || !err) {
    if (out) std::fclose(out);
    if (err) std::fclose(err);
    run.err = "no temporary file for the output";
    return run;
  }
  std::vector<std::string> args = argv;
  std::vector<char*> cargs;
  for (std::string& a : args) cargs.push_back(a.data());
  cargs.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fileno(out), STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, fileno(err), STDERR_FILENO);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, cargs[0], &actions, nullptr, cargs.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned == 0) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    run.exited = WIFEXITED(status);
    run.code = run.exited ? WEXITSTATUS(status) : -1;
    run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    run.out = ReadBack(fileno(out));
    run.err = ReadBack(fileno(err));
  } else {
    run.err = std::string("cannot start ") + argv[0] + ": " + std::strerror(spawned);
  }
  std::fclose(out);
  std::fclose(err);
  return run;
}

}  // namespace zem::test
