#pragma once
// Recording a run and playing it back exactly (--record FILE, --replay FILE).
//
// A recording is one small file of JSON lines. The first line says what the run started
// from: the scene file and its template files, the settings files (the remote
// configuration), each with a hash; the remote-configuration source and delay; the random
// seed; the screen size; every value of the save data. Then, each tagged with the frame it
// belongs to, what the run took from outside:
//   {"f":1,"dt":0.0166666675}                    the real frame delta, whenever it changes
//   {"f":7,"in":"down","id":0,"x":270,"y":480}   an input call ("mouse", "pos", "down",
//                                                "move", "up", "clear"), before that frame
//   {"f":7,"screen":[540,960]}                   the screen size, whenever it changes
//   {"f":3,"local":[2026,3,1,10,4,59]}           a reading of the local date and time
//   {"f":3,"rt":1.25}                            a reading of the real time since start
// and a last line, written when the run ends in order, with the frame count and what the run
// did: its hub actions with their frames, its stage times and its final save data. A killed
// run's recording has no last line; it replays up to its last noted frame.
//
// Everything a run reads from the real clock or the local date comes through the engine's
// outside-time source (engine/core/outside_time.hpp): the recorder's source notes the
// values, the replay's hands them back in order. Input comes from the input's observer and
// goes back through a held input (engine/input/input.hpp), so a window's own mouse cannot
// disturb a replay. Random draws come from the engine's generator, seeded from the file.
// The replay runs the same number of frames and then compares what it did with the last
// line. Not recorded: answers of web requests (a remote configuration fetched from a URL
// arrives when the network says), so such a run may not replay exactly.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/level_timer.hpp"
#include "engine/store/store_snapshot.hpp"

namespace zem {
class Engine;
}

namespace zem::app {

// A data file of the run and the hash of its bytes.
struct FileStamp {
  std::string name;  // "scene", "levels/level1.json", "remote_config"
  std::string path;
  std::string hash;  // FNV-1a 64 as 16 hex digits; "" when the file cannot be read
  bool operator==(const FileStamp&) const = default;
};

// FNV-1a 64 of the file's bytes as 16 hex digits, or "" when it cannot be read.
std::string FileHash(const std::string& path);
// The scene file and the template files it names, each with its hash.
std::vector<FileStamp> SceneStamps(const std::string& scenePath);

// What a recording starts from, besides the save data.
struct RunSetup {
  std::string scene;
  std::vector<FileStamp> sceneFiles;
  std::vector<FileStamp> settings;
  std::string remoteConfigFile, remoteConfigUrl;
  float remoteConfigDelay = 1.5f;
  std::uint32_t seed = 12345;
  bool headless = true;
};

// What a run did, as its recording's last line keeps it.
struct RunOutcome {
  std::int64_t frames = 0;
  std::vector<std::pair<std::int64_t, std::string>> hub;  // frame, "module:action"
  std::vector<LevelTimes> levels;
  std::vector<StoredValue> save;
};

class RunRecorder {
 public:
  RunRecorder();
  ~RunRecorder();
  // Creates the file. False with a message when it cannot be written.
  bool Open(const std::string& path, std::string* error);
  // Writes the first line and starts noting: call once the engine's store is open and before
  // the scene loads (SessionOptions::beforeScene). Seeds the engine's generator.
  void Begin(Engine& engine, const RunSetup& setup);
  // Writes the last line; call after the engine's quit notifications ran.
  void Finish(Engine& engine, const std::vector<LevelTimes>& levels);

  struct Writer;

 private:
  std::shared_ptr<Writer> w_;
};

class RunReplay {
 public:
  RunReplay();
  ~RunReplay();
  // Reads a recording. False with a message when it is not one.
  bool Load(const std::string& path, std::string* error);
  const RunSetup& setup() const;
  // Frames to run: the recorded count, or for a recording without its last line the last
  // frame it noted.
  std::int64_t frames() const;
  bool complete() const;  // the recording has its last line
  // "" when the scene (scenePath, or the recorded one when empty) and the settings are the
  // recorded ones, else one line saying what differs.
  std::string CheckData(const std::string& scenePath) const;
  // Puts the recorded save data back, seeds the generator, holds the input and starts
  // feeding the recorded values: call where RunRecorder::Begin was called.
  void Begin(Engine& engine);
  // "" when the run did what the recording's last line says, else the first difference.
  std::string Compare(Engine& engine, const std::vector<LevelTimes>& levels) const;
  // Recorded values the run asked for beyond those in the file (a sign it went another way).
  int unrecordedReads() const;

  struct Feed;

 private:
  std::shared_ptr<Feed> f_;
};

}  // namespace zem::app
