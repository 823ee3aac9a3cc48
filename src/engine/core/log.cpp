#include "engine/core/log.hpp"

#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include <memory>
#include <mutex>

#include "engine/core/object.hpp"

namespace zem::Log {
namespace {

struct State {
  std::mutex mutex;
  bool toStderr = true;
  bool capture = true;
  std::vector<LogLine> captured;
  std::shared_ptr<spdlog::sinks::stderr_sink_mt> stderrSink = std::make_shared<spdlog::sinks::stderr_sink_mt>();
  std::shared_ptr<spdlog::sinks::basic_file_sink_mt> fileSink;
  State() { stderrSink->set_pattern("[%l] %v"); }
};

State& S() {
  static State* s = new State();  // lives past static destruction: other threads may still log
  return *s;
}

spdlog::level::level_enum ToSpd(LogLevel l) {
  switch (l) {
    case LogLevel::Info: return spdlog::level::info;
    case LogLevel::Warning: return spdlog::level::warn;
    case LogLevel::Error: return spdlog::level::err;
  }
  return spdlog::level::info;
}

}  // namespace

void Write(LogLevel level, std::string_view text, const Object* context) {
  State& s = S();
  std::string ctx = context ? context->name() : std::string();
  std::string line = ctx.empty() ? std::string(text) : std::string(text) + " (" + ctx + ")";
  std::lock_guard lock(s.mutex);
  spdlog::details::log_msg msg(spdlog::source_loc{}, "zem", ToSpd(level), line);
  if (s.toStderr) s.stderrSink->log(msg);
  if (s.fileSink) {
    s.fileSink->log(msg);
    s.fileSink->flush();
  }
  if (s.capture) s.captured.push_back(LogLine{level, std::string(text), std::move(ctx)});
}

void Info(std::string_view text, const Object* context) { Write(LogLevel::Info, text, context); }
void Warning(std::string_view text, const Object* context) { Write(LogLevel::Warning, text, context); }
void Error(std::string_view text, const Object* context) { Write(LogLevel::Error, text, context); }

void SetStderr(bool on) {
  std::lock_guard lock(S().mutex);
  S().toStderr = on;
}

bool SetFile(const std::string& path) {
  State& s = S();
  std::lock_guard lock(s.mutex);
  s.fileSink.reset();
  if (path.empty()) return true;
  try {
    s.fileSink = std::make_shared<spdlog::sinks::basic_file_sink_mt>(path, false);
    s.fileSink->set_pattern("%Y-%m-%d %H:%M:%S.%e [%l] %v");
  } catch (const std::exception&) {
    s.fileSink.reset();
    return false;
  }
  return true;
}

void ClearCapture() {
  std::lock_guard lock(S().mutex);
  S().captured.clear();
}

std::vector<LogLine> Captured() {
  std::lock_guard lock(S().mutex);
  return S().captured;
}

std::vector<std::string> CapturedTexts() {
  std::lock_guard lock(S().mutex);
  std::vector<std::string> out;
  out.reserve(S().captured.size());
  for (auto& l : S().captured) out.push_back(l.text);
  return out;
}

void SetCapture(bool on) {
  std::lock_guard lock(S().mutex);
  S().capture = on;
}

}  // namespace zem::Log
