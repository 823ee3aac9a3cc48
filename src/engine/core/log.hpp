#pragma once
// The engine log: information, warning and error lines with an optional context object.
// Each engine owns its sinks (Engine::logSinks()): standard error (on by default), a file,
// and an in-memory capture for tests. Log:: writes to the current engine's sinks; with no
// engine it writes to the process-wide fallback sink, standard error, which always exists.
// Safe to call from any thread. Writing never throws: a sink that fails (a full disk) is
// skipped for that line, and the caller carries on.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zem {

class Object;

enum class LogLevel { Info, Warning, Error };

struct LogLine {
  LogLevel level;
  std::string text;     // UTF-8, as written by the caller
  std::string context;  // name of the context object, empty when none
};

// The sinks of one engine. Thread-safe.
class LogSinks {
 public:
  LogSinks();
  ~LogSinks();
  LogSinks(const LogSinks&) = delete;
  LogSinks& operator=(const LogSinks&) = delete;

  // toConsole: the line also goes to standard error when the standard error sink is off.
  void Write(LogLevel level, std::string_view text, std::string context, bool toConsole = false);
  void SetStderr(bool on);
  // Appends every later line to the file at path; "" closes it. False when it cannot open.
  // The file is rotated when a line would take it past maxBytes: "<name>.1.<ext>" holds the
  // lines before, up to kLogFilesKept older files are kept and the oldest goes.
  static constexpr std::size_t kLogFileBytes = 1u << 20;
  static constexpr std::size_t kLogFilesKept = 3;
  [[nodiscard]] bool SetFile(const std::string& path, std::size_t maxBytes = kLogFileBytes);
  void SetCapture(bool on);
  void ClearCapture();
  std::vector<LogLine> Captured() const;
  // Called with every later line, on the writing thread, while the sinks are locked (so in
  // the order the lines were written); it must not log. An empty function removes it.
  void SetObserver(std::function<void(const LogLine&)> observer);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

namespace Log {
void Info(std::string_view text, const Object* context = nullptr);
void Warning(std::string_view text, const Object* context = nullptr);
void Error(std::string_view text, const Object* context = nullptr);
void Write(LogLevel level, std::string_view text, const Object* context = nullptr);
// A line the person running the program must see even when the log goes to a file only
// (progress that will not be saved, a log that cannot be written): every sink gets it as
// usual, and standard error gets it also when its sink is off.
void Console(LogLevel level, std::string_view text, const Object* context = nullptr);

// The operations below act on the current engine's sinks (and do nothing without one).
// Standard error sink on or off (on at start).
void SetStderr(bool on);
// Appends every later line to the file at path (UTF-8). Empty path closes the file sink.
// Returns false when the file cannot be opened.
[[nodiscard]] bool SetFile(const std::string& path);

// In-memory capture for tests: every line since the last ClearCapture.
void ClearCapture();
std::vector<LogLine> Captured();
// Texts of captured lines, in order.
std::vector<std::string> CapturedTexts();
// Capture on or off (on at start; turn off for long runs).
void SetCapture(bool on);
}  // namespace Log

}  // namespace zem
