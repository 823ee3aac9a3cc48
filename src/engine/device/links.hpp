#pragma once
// Opening links for the player: a privacy policy in the browser, a new mail in the mail
// application. Only http, https and mailto links are opened; anything else (another scheme,
// no scheme, control characters anywhere in the link, an http(s) link without a host) is
// refused with an error line and nothing is started.
//
// The link goes to the given engine's opener as an argument vector, never through a
// shell: the desktop opener runs the platform's program (xdg-open) with the link as its one
// argument. Each engine starts with a recording opener that opens nothing (tests and
// headless runs); the windowed game chooses the platform opener. Main thread only.
#include <memory>
#include <string>
#include <vector>

namespace zem {
class Engine;
}

namespace zem::Device {

// What starts the platform's link handler. argv[0] is the program, argv[1] the link.
class LinkOpener {
 public:
  virtual ~LinkOpener() = default;
  // Starts the program; false when it could not be started (the reason is logged).
  virtual bool Run(const std::vector<std::string>& argv) = 0;
};

// The desktop opener: posix_spawnp of argv (searched on PATH), standard input and output
// from and to /dev/null, without waiting for the program. Children that have ended are
// reaped on every later Run and when the opener goes; it never blocks on one.
class SpawnLinkOpener : public LinkOpener {
 public:
  ~SpawnLinkOpener() override;
  bool Run(const std::vector<std::string>& argv) override;

 private:
  void Reap();
  std::vector<int> children_;
};

// Keeps every argument vector it is given and starts nothing.
class RecordingLinkOpener : public LinkOpener {
 public:
  bool Run(const std::vector<std::string>& argv) override {
    runs.push_back(argv);
    return true;
  }
  std::vector<std::vector<std::string>> runs;
};

// The program the platform opens links with ("xdg-open").
inline constexpr const char* kLinkProgram = "xdg-open";

// Why url may not be opened, or "" when it may.
std::string LinkRefusal(const std::string& url);

// Opens url through the engine's opener ({kLinkProgram, url}). Returns false with an error
// line when the link is refused or the opener fails.
bool OpenURL(Engine& engine, const std::string& url);

// Chooses the engine's opener (nullptr: a recording one). Returns the opener now in use.
LinkOpener& UseLinkOpener(Engine& engine, std::unique_ptr<LinkOpener> opener);
// The engine's opener when it is a recording one (the start), else nullptr.
RecordingLinkOpener* RecordedLinks(Engine& engine);

}  // namespace zem::Device
