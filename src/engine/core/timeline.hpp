#pragma once
// The run's timeline: one JSON object per line for each thing that happened, stamped with
// the frame number, the game time and the real time:
//
//   {"frame":120,"game":1.983333,"real":0.041302,"kind":"hub","text":"main:start_trash"}
//   {"frame":121,"game":2.000000,"real":0.041377,"kind":"analytics","event":{"kind":"progression",...}}
//   {"frame":121,"game":2.000000,"real":0.041390,"kind":"log","level":"info","text":"..."}
//
// Kinds in use: "hub" (a hub action, "module:action"), "analytics" (an analytics event as
// the stand-in keeps it), "ad" (an ad notification), "consent" (a tracking or consent
// decision), "log" (an engine log line: "level", "text", and "context" when there is one),
// "shipping" (the event sender's outcomes). Other code may add kinds of its own.
//
// frame is the engine's frame count (0 before the first frame; lines written between two
// frames carry the earlier one) and game its game time at that frame's start, so both repeat
// exactly in a replayed run. real is seconds of the wall clock since the timeline opened: a
// diagnostic, deliberately not the run's outside-time source, and the one field that differs
// between a run and its replay.
//
// Each engine has its own timeline, off until opened. Note() is safe from any thread and does
// nothing while the current engine's timeline is off; it never logs (the log feeds it).
// Lines are flushed as they are written, so a killed run keeps what it noted.
#include <string>
#include <string_view>
#include <vector>

namespace zem {

class Engine;

class Timeline {
 public:
  // A line of `kind` with a "text" field.
  static void Note(std::string_view kind, std::string_view text);
  // A line of `kind` with further fields: `fields` is the inside of a JSON object
  // ("\"level\":\"info\",\"text\":\"x\""), written after the stamp and the kind. The caller
  // makes it valid JSON (AppendJsonString in json_text.hpp helps).
  static void NoteFields(std::string_view kind, std::string_view fields);

  // Writes the engine's timeline to path (replacing the file) from now on. False with a
  // message when the file cannot be opened; the timeline then stays as it was.
  [[nodiscard]] static bool Open(Engine& engine, const std::string& path, std::string* error = nullptr);
  // Keeps the engine's lines in memory as well (tests read them with Lines). Turns the
  // timeline on without a file.
  static void Capture(Engine& engine);
  // The lines kept by Capture, in order.
  static std::vector<std::string> Lines(Engine& engine);
  // Whether the current engine's timeline is on.
  static bool IsOn();
  // Whether a line could not be written to the file since it opened (a full disk).
  static bool WriteFailed(Engine& engine);
};

}  // namespace zem
