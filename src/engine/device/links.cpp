/*
 * Checks a link and hands it to the engine's opener. OpenURL asks LinkRefusal first, and an
 * accepted link goes on as one element of an argument vector; a refused one is logged in printable
 * form and never reaches the opener. The spawning opener starts the program without waiting,
 * remembers its process id and collects ended children later through Reap.
 */
#include "engine/device/links.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "engine/core/engine_seam.hpp"
#include "engine/core/log.hpp"

extern char** environ;

namespace zem::Device {
namespace {

using OpenerSeam = EngineSeam<LinkOpener, RecordingLinkOpener>;

// The link as a log line may show it: control bytes written as \xNN, at most 200 bytes.
std::string Printable(const std::string& url) {
  std::string out;
  for (unsigned char c : url) {
    if (out.size() >= 200) {
      out += "...";
      break;
    }
    if (c < 0x20 || c == 0x7f) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    } else {
      out += char(c);
    }
  }
  return out;
}

// The text before the first colon in lower case, so "HTTPS" and "https" are treated alike; empty
// when there is no colon.
std::string LowerScheme(const std::string& url) {
  const auto colon = url.find(':');
  if (colon == std::string::npos) return {};
  std::string scheme = url.substr(0, colon);
  // Taken as unsigned char because tolower is undefined for negative values other than EOF.
  std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
  return scheme;
}

}  // namespace

std::string LinkRefusal(const std::string& url) {
  if (url.empty()) return "the link is empty";
  for (unsigned char c : url)
    if (c < 0x20 || c == 0x7f) return "the link holds a control character";
  const std::string scheme = LowerScheme(url);
  // Lowering keeps the length, so the scheme's size plus one skips exactly the scheme and its
  // colon in the original text.
  const std::string rest = scheme.empty() ? std::string() : url.substr(scheme.size() + 1);
  if (scheme == "http" || scheme == "https") {
    if (rest.rfind("//", 0) != 0) return "an " + scheme + " link must start with " + scheme + "://";
    // The host runs from index 2 to the first delimiter: for "//host/a" that is found at 6, giving
    // 4 characters. With no delimiter the count is huge and substr stops at the end; for "///a" it
    // is 0, and the link is refused.
    const std::string host = rest.substr(2, rest.find_first_of("/?#", 2) - 2);
    if (host.empty()) return "the link names no host";
    return "";
  }
  if (scheme == "mailto") return rest.empty() ? "the mail link names no address" : "";
  return "only http, https and mailto links are opened";
}

bool OpenURL(Engine& engine, const std::string& url) {
  if (std::string why = LinkRefusal(url); !why.empty()) {
    Log::Error("OpenURL: refused \"" + Printable(url) + "\": " + why);
    return false;
  }
  return OpenerSeam::Of(engine).Run({kLinkProgram, url});
}

LinkOpener& UseLinkOpener(Engine& engine, std::unique_ptr<LinkOpener> opener) {
  return OpenerSeam::Use(engine, std::move(opener));
}

RecordingLinkOpener* RecordedLinks(Engine& engine) {
  return dynamic_cast<RecordingLinkOpener*>(&OpenerSeam::Of(engine));
}

SpawnLinkOpener::~SpawnLinkOpener() { Reap(); }

void SpawnLinkOpener::Reap() {
  // With WNOHANG, waitpid returns 0 for a child still running, which stays listed. ECHILD means
  // there is no such child left to wait for, so its id is dropped as well instead of being asked
  // about forever.
  std::erase_if(children_, [](int pid) {
    int status = 0;
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    return r == pid || (r < 0 && errno == ECHILD);
  });
}

bool SpawnLinkOpener::Run(const std::vector<std::string>& argv) {
  Reap();
  if (argv.empty()) return false;
  // These pointers borrow the strings of argv, which outlive the spawn call; the list must end in
  // a null pointer.
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Standard error is not redirected, so the program's messages still go where this process's do.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int rc = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp returns the error number itself, which is why strerror gets rc and not errno.
  if (rc != 0) {
    Log::Error(std::string("OpenURL: cannot start ") + argv[0] + ": " + std::strerror(rc));
    return false;
  }
  // Remembered so that a later Reap can collect it; without that an ended child would stay a
  // zombie while this process runs. True means started, and says nothing about how the program
  // ends.
  children_.push_back(pid);
  return true;
}

}  // namespace zem::Device
