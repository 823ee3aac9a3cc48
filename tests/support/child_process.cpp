#include "child_process.hpp"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <sstream>

namespace zem::test {
namespace {

constexpr int kSkipCode = 77;
constexpr const char* kSkipTag = "child setup: ";

[[noreturn]] void Skip(const std::string& why) {
  std::fprintf(stderr, "%s%s\n", kSkipTag, why.c_str());
  std::fflush(stderr);
  _exit(kSkipCode);
}

// True when creating a file in dir fails as it does in a read-only directory.
bool RefusesWrites(const std::string& dir) {
  const std::string probe = dir + "/.write-probe";
  int fd = ::open(probe.c_str(), O_CREAT | O_WRONLY, 0644);
  if (fd < 0) return errno == EACCES || errno == EROFS || errno == EPERM;
  ::close(fd);
  ::unlink(probe.c_str());
  return false;
}

void MakeReadOnly(const std::string& dir) {
  if (::geteuid() != 0) {
    if (::chmod(dir.c_str(), 0555) != 0) Skip("cannot chmod " + dir + ": " + std::strerror(errno));
  } else {
    if (::unshare(CLONE_NEWNS) != 0)
      Skip(std::string("running as root and no mount namespace (unshare: ") + std::strerror(errno) +
           "), so no directory can be made read-only");
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount(dir.c_str(), dir.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
        ::mount(nullptr, dir.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
      Skip("cannot remount " + dir + " read-only: " + std::strerror(errno));
  }
  if (!RefusesWrites(dir)) Skip(dir + " still takes new files after being made read-only");
}

void WriteProcFile(const char* path, const std::string& text) {
  int fd = ::open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0 || ::write(fd, text.data(), text.size()) != ssize_t(text.size()))
    Skip(std::string("cannot write ") + path + ": " + std::strerror(errno));
  ::close(fd);
}

void MountSmallFs(const std::string& dir, std::int64_t bytes) {
  if (::geteuid() != 0) {
    const uid_t uid = ::getuid();
    const gid_t gid = ::getgid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
      Skip(std::string("no user and mount namespace (unshare: ") + std::strerror(errno) +
           "), so no small filesystem can be mounted");
    WriteProcFile("/proc/self/setgroups", "deny");
    WriteProcFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1");
    WriteProcFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
  } else if (::unshare(CLONE_NEWNS) != 0) {
    Skip(std::string("running as root and no mount namespace (unshare: ") + std::strerror(errno) +
         "), so no small filesystem can be mounted");
  }
  const std::string options = "size=" + std::to_string(bytes);
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      ::mount("tmpfs", dir.c_str(), "tmpfs", 0, options.c_str()) != 0)
    Skip("cannot mount a tmpfs over " + dir + ": " + std::strerror(errno));
}

}  // namespace

std::string ChildResult::Describe() const {
  std::ostringstream s;
  if (exited)
    s << "exit code " << code;
  else
    s << "killed by signal " << signal << " (" << strsignal(signal) << ")";
  s << "; standard error:\n" << stderrText;
  return s.str();
}

ChildResult RunInChild(const ChildSetup& setup, const std::function<int()>& body) {
  ChildResult result;
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) {
    result.stderrText = "pipe failed";
    return result;
  }
  std::fflush(nullptr);
  pid_t pid = ::fork();
  if (pid < 0) {
    result.stderrText = "fork failed";
    return result;
  }
  if (pid == 0) {
    ::close(pipeFds[0]);
    ::dup2(pipeFds[1], STDERR_FILENO);
    ::close(pipeFds[1]);
    if (!setup.readOnlyDir.empty()) MakeReadOnly(setup.readOnlyDir);
    if (!setup.smallFsDir.empty()) MountSmallFs(setup.smallFsDir, setup.smallFsBytes);
    if (setup.fileSizeLimit >= 0) {
      // Without this the kernel ends the process at the first write past the limit; with it
      // the write fails, as a write to a full disk does.
      ::signal(SIGXFSZ, SIG_IGN);
      rlimit limit{rlim_t(setup.fileSizeLimit), rlim_t(setup.fileSizeLimit)};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) Skip(std::string("setrlimit: ") + std::strerror(errno));
    }
    // An exception leaving the body ends the child as it would end the game (and must not
    // reach the test framework, which would carry on with the next test in the child).
    int code = 0;
    try {
      code = body();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "uncaught exception: %s\n", e.what());
      std::abort();
    } catch (...) {
      std::fprintf(stderr, "uncaught exception\n");
      std::abort();
    }
    std::fflush(nullptr);
    _exit(code);
  }
  ::close(pipeFds[1]);
  char buf[4096];
  for (ssize_t n; (n = ::read(pipeFds[0], buf, sizeof buf)) != 0;) {
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    result.stderrText.append(buf, std::size_t(n));
  }
  ::close(pipeFds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (::geteuid() != 0 && !setup.readOnlyDir.empty()) ::chmod(setup.readOnlyDir.c_str(), 0755);
  result.exited = WIFEXITED(status);
  result.code = result.exited ? WEXITSTATUS(status) : -1;
  result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  if (result.exited && result.code == kSkipCode) {
    auto at = result.stderrText.find(kSkipTag);
    if (at != std::string::npos) {
      result.skipped = true;
      result.skipReason = result.stderrText.substr(at + std::strlen(kSkipTag));
    }
  }
  return result;
}

int CountLinesWith(const std::string& text, const std::string& part) {
  std::istringstream in(text);
  int n = 0;
  for (std::string line; std::getline(in, line);) n += line.find(part) != std::string::npos;
  return n;
}

}  // namespace zem::test
