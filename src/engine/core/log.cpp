/*
 * Carries log lines to the sinks of an engine: standard error, a rotating file, an observer and a
 * captured list. The functions in Log pick the engine, that of the context object or else the
 * current one, and hand the line to its LogSinks, which does the work under one mutex. With no
 * engine to be found, a line goes to a standard error sink of its own, and the settings calls have
 * nothing to act on.
 */
#include "engine/core/log.hpp"

#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include <memory>
#include <mutex>

#include "engine/core/engine.hpp"
#include "engine/core/object.hpp"

namespace zem {
namespace {

spdlog::level::level_enum ToSpd(LogLevel l) {
  switch (l) {
    case LogLevel::Info:
      return spdlog::level::info;
    case LogLevel::Warning:
      return spdlog::level::warn;
    case LogLevel::Error:
      return spdlog::level::err;
  }
  return spdlog::level::info;
}

// "no mesh" with the context "Door" becomes "no mesh (Door)".
std::string Line(std::string_view text, const std::string& context) {
  return context.empty() ? std::string(text) : std::string(text) + " (" + context + ")";
}

// Standard error with no engine at all (a static operation called before any engine exists
// or after the last one is gone). Lives past static destruction: other threads may log.
void WriteFallback(LogLevel level, std::string_view text, const std::string& context) {
  // Created on first use, which the language makes thread-safe for a local static, and not
  // deleted, so a thread that logs during shutdown still finds it.
  static auto* sink = [] {
    auto* s = new spdlog::sinks::stderr_sink_mt();
    s->set_pattern("[%l] %v");
    return s;
  }();
  try {
    sink->log(spdlog::details::log_msg(spdlog::source_loc{}, "zem", ToSpd(level), Line(text, context)));
  } catch (...) {  // standard error closed or full: nothing left to tell
  }
}

}  // namespace

// The mutex guards the other fields; the methods of LogSinks take it before they touch them.
struct LogSinks::Impl {
  mutable std::mutex mutex;
  bool toStderr = true;
  bool capture = true;
  std::vector<LogLine> captured;
  std::shared_ptr<spdlog::sinks::stderr_sink_mt> stderrSink = std::make_shared<spdlog::sinks::stderr_sink_mt>();
  std::shared_ptr<spdlog::sinks::rotating_file_sink_mt> fileSink;
  std::function<void(const LogLine&)> observer;
};

LogSinks::LogSinks() : impl_(std::make_unique<Impl>()) { impl_->stderrSink->set_pattern("[%l] %v"); }
// Defaulted here because destroying impl_ needs the complete Impl.
LogSinks::~LogSinks() = default;

// toConsole sends this line to standard error even when SetStderr has turned that off; the other
// outputs treat it as usual.
void LogSinks::Write(LogLevel level, std::string_view text, std::string context, bool toConsole) {
  Impl& s = *impl_;
  std::lock_guard lock(s.mutex);
  if (s.toStderr || toConsole || s.fileSink) {
    const std::string line = Line(text, context);
    // The message only views the text, so line has to outlive it.
    spdlog::details::log_msg msg(spdlog::source_loc{}, "zem", ToSpd(level), line);
    // A sink that cannot write (a full disk, a closed stream) loses this line only.
    if (s.toStderr || toConsole) try {
        s.stderrSink->log(msg);
      } catch (...) {
      }
    if (s.fileSink) try {
        s.fileSink->log(msg);
        // Flushed after each line, so the file is up to date if the program stops abruptly.
        s.fileSink->flush();
      } catch (...) {
      }
  }
  // The observer runs with the mutex held. It must not log to these sinks or call their setters,
  // since a std::mutex cannot be locked twice by one thread.
  if (s.observer) try {
      s.observer(LogLine{level, std::string(text), context});
    } catch (...) {
    }
  // Comes last because it moves context away, which the steps above still read.
  if (s.capture) s.captured.push_back(LogLine{level, std::string(text), std::move(context)});
}

void LogSinks::SetObserver(std::function<void(const LogLine&)> observer) {
  std::lock_guard lock(impl_->mutex);
  impl_->observer = std::move(observer);
}

void LogSinks::SetStderr(bool on) {
  std::lock_guard lock(impl_->mutex);
  impl_->toStderr = on;
}

// Closes the current file before opening the next, so the same path can be given again. An empty
// path just turns the file off and counts as success; after a failure no file is in use.
bool LogSinks::SetFile(const std::string& path, std::size_t maxBytes) {
  Impl& s = *impl_;
  std::lock_guard lock(s.mutex);
  s.fileSink.reset();
  if (path.empty()) return true;
  try {
    s.fileSink = std::make_shared<spdlog::sinks::rotating_file_sink_mt>(path, maxBytes, kLogFilesKept);
    s.fileSink->set_pattern("%Y-%m-%d %H:%M:%S.%e [%l] %v");
  } catch (...) {
    s.fileSink.reset();
    return false;
  }
  return true;
}

void LogSinks::SetCapture(bool on) {
  std::lock_guard lock(impl_->mutex);
  impl_->capture = on;
}

void LogSinks::ClearCapture() {
  std::lock_guard lock(impl_->mutex);
  impl_->captured.clear();
}

// Returns a copy, so the caller can go through it while other threads keep logging.
std::vector<LogLine> LogSinks::Captured() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->captured;
}

namespace Log {

void Write(LogLevel level, std::string_view text, const Object* context) {
  // The name is copied now, so the stored line does not depend on the object living on.
  std::string ctx = context ? context->name() : std::string();
  // A line about an object goes to that object's engine.
  if (LogSinks* sinks = context ? &context->engine().logSinks() : detail::CurrentLogSinks())
    sinks->Write(level, text, std::move(ctx));
  else
    WriteFallback(level, text, ctx);
}

// Differs from Write only in passing toConsole, which matters when standard error is off.
void Console(LogLevel level, std::string_view text, const Object* context) {
  std::string ctx = context ? context->name() : std::string();
  if (LogSinks* sinks = context ? &context->engine().logSinks() : detail::CurrentLogSinks())
    sinks->Write(level, text, std::move(ctx), true);
  else
    WriteFallback(level, text, ctx);
}

void Info(std::string_view text, const Object* context) { Write(LogLevel::Info, text, context); }
void Warning(std::string_view text, const Object* context) { Write(LogLevel::Warning, text, context); }
void Error(std::string_view text, const Object* context) { Write(LogLevel::Error, text, context); }

void SetStderr(bool on) {
  if (LogSinks* sinks = detail::CurrentLogSinks()) sinks->SetStderr(on);
}

bool SetFile(const std::string& path) {
  LogSinks* sinks = detail::CurrentLogSinks();
  // Without sinks, turning the file off is already true, while a real path cannot be honoured and
  // gives false.
  return sinks ? sinks->SetFile(path) : path.empty();
}

void ClearCapture() {
  if (LogSinks* sinks = detail::CurrentLogSinks()) sinks->ClearCapture();
}

std::vector<LogLine> Captured() {
  LogSinks* sinks = detail::CurrentLogSinks();
  return sinks ? sinks->Captured() : std::vector<LogLine>{};
}

std::vector<std::string> CapturedTexts() {
  std::vector<std::string> out;
  for (auto& l : Captured()) out.push_back(l.text);
  return out;
}

void SetCapture(bool on) {
  if (LogSinks* sinks = detail::CurrentLogSinks()) sinks->SetCapture(on);
}

}  // namespace Log
}  // namespace zem
