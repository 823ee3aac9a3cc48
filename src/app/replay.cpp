/*
 * Writes a run as one JSON object per line and plays such a file back through the same two hooks,
 * the engine's outside time and its input. A header line holds the starting state, event lines
 * carry the frame they belong to, and a final "end" line holds the outcome. Recording goes Open,
 * Begin, Finish; replaying goes Load, CheckData, Begin, and Compare once the run is over. Both
 * Begin methods seed the random numbers and must come at the same point of the start-up, or the
 * two runs draw differently. Recorder and replay share their state by shared_ptr with the hooks
 * they install, so it lasts as long as any holder.
 */
#include "app/replay.hpp"

#include "app/decimals.hpp"
#include "engine/web/redacted_url.hpp"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <optional>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "app/run_timeline.hpp"
#include "engine/core/engine.hpp"
#include "engine/core/enum_names.hpp"
#include "engine/core/file_reader.hpp"
#include "engine/core/outside_time.hpp"
#include "engine/core/random.hpp"
#include "engine/data/scene_loader.hpp"
#include "engine/input/input.hpp"
#include "engine/store/store.hpp"

namespace fs = std::filesystem;
using nlohmann::json;

namespace zem::app {
namespace {

constexpr int kFormat = 1;
// A recording holds a few lines per frame; a long run stays far below this.
constexpr std::uintmax_t kMaxRecordingBytes = 256u << 20;
// Scene, template and settings files whose contents a recording stamps.
constexpr std::uintmax_t kMaxStampedFileBytes = 64u << 20;

// Indent -1 keeps the object on one line, which Load depends on as it reads line by line. Text
// that is not valid UTF-8 gets replacement characters; the library's default would throw in the
// middle of a run.
std::string Dump(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

// The float's 32 bits as a number, so 1.0f gives 1065353216. Comparing these tells 0 from -0 and
// finds a NaN equal to itself, which == on floats does not.
std::uint32_t Bits(float f) {
  std::uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}
float FromBits(std::uint32_t b) {
  float f;
  std::memcpy(&f, &b, sizeof f);
  return f;
}

json StoreJson(const std::vector<StoredValue>& values) {
  json out = json::array();
  for (const StoredValue& v : values) {
    switch (v.kind) {
      case StoredValue::Kind::Int:
        out.push_back({{"k", v.key}, {"i", v.i}});
        break;
      // The bits keep the float exactly (a NaN too); "f" is there for a reader.
      case StoredValue::Kind::Float:
        out.push_back({{"k", v.key}, {"f", std::isfinite(v.f) ? json(v.f) : json(nullptr)}, {"bits", Bits(v.f)}});
        break;
      case StoredValue::Kind::String:
        out.push_back({{"k", v.key}, {"s", v.s}});
        break;
    }
  }
  return out;
}

// The field that is present decides the kind, tried in the order "i", "bits", "s". A float is
// restored from "bits" alone, so an entry with just "f" is dropped, as is one without a text key.
std::vector<StoredValue> StoreFrom(const json& j) {
  std::vector<StoredValue> out;
  if (!j.is_array()) return out;
  for (const json& e : j) {
    if (!e.is_object() || !e.contains("k") || !e["k"].is_string()) continue;
    StoredValue v;
    v.key = e["k"];
    if (e.contains("i") && e["i"].is_number_integer()) {
      v.kind = StoredValue::Kind::Int;
      v.i = e["i"].get<std::int32_t>();
    } else if (e.contains("bits") && e["bits"].is_number_unsigned()) {
      v.kind = StoredValue::Kind::Float;
      v.f = FromBits(e["bits"].get<std::uint32_t>());
    } else if (e.contains("s") && e["s"].is_string()) {
      v.kind = StoredValue::Kind::String;
      v.s = e["s"];
    } else {
      continue;
    }
    out.push_back(std::move(v));
  }
  return out;
}

// A level is a row of six values without names, so the order here must stay the one LevelsFrom
// reads by index.
json LevelsJson(const std::vector<LevelTimes>& levels) {
  json out = json::array();
  for (const LevelTimes& l : levels) out.push_back({l.level, l.templ, l.trash_s, l.move_s, l.wash_s, l.complete});
  return out;
}

// A row that does not have six entries is dropped, and Compare then sees one level fewer. A field
// of the wrong type becomes 0 or false and the row stays.
std::vector<LevelTimes> LevelsFrom(const json& j) {
  std::vector<LevelTimes> out;
  if (!j.is_array()) return out;
  for (const json& e : j) {
    if (!e.is_array() || e.size() != 6) continue;
    LevelTimes l;
    l.level = e[0].is_number() ? e[0].get<int>() : 0;
    l.templ = e[1].is_number() ? e[1].get<int>() : 0;
    l.trash_s = e[2].is_number() ? e[2].get<double>() : 0;
    l.move_s = e[3].is_number() ? e[3].get<double>() : 0;
    l.wash_s = e[4].is_number() ? e[4].get<double>() : 0;
    l.complete = e[5].is_boolean() && e[5].get<bool>();
    out.push_back(l);
  }
  return out;
}

json StampsJson(const std::vector<FileStamp>& stamps) {
  json out = json::array();
  for (const FileStamp& s : stamps) out.push_back({{"name", s.name}, {"path", s.path}, {"hash", s.hash}});
  return out;
}

std::vector<FileStamp> StampsFrom(const json& j) {
  std::vector<FileStamp> out;
  if (!j.is_array()) return out;
  for (const json& e : j)
    if (e.is_object()) out.push_back({e.value("name", ""), e.value("path", ""), e.value("hash", "")});
  return out;
}

// How a recorded input event names its kind (the "in" field of a recording's line).
constexpr EnumName<Input::RawEvent::Kind> kInputNames[] = {
    {Input::RawEvent::Kind::Mouse, "mouse"},          // buttons and position of the mouse
    {Input::RawEvent::Kind::MousePosition, "pos"},    // the position alone
    {Input::RawEvent::Kind::TouchDown, "down"},       // a finger lands
    {Input::RawEvent::Kind::TouchMove, "move"},       // a finger moves
    {Input::RawEvent::Kind::TouchUp, "up"},           // a finger lifts
    {Input::RawEvent::Kind::ClearInjected, "clear"},  // the injected touches end
};

const char* InputName(Input::RawEvent::Kind k) { return NameOf(kInputNames, k, "clear"); }

// False for a kind name the table does not hold; the event is then left untouched and Load drops
// the line.
bool InputFrom(const json& j, Input::RawEvent& e) {
  const std::optional<Input::RawEvent::Kind> kind = ValueOf(kInputNames, j.value("in", ""));
  if (!kind) return false;
  // Starts from a blank event because a line carries just the fields its kind needs: an "up" line
  // has an id but no position, and so comes out at 0, 0.
  e = {};
  e.kind = *kind;
  e.fingerId = j.value("id", 0);
  e.pixel = {j.value("x", 0.0f), j.value("y", 0.0f)};
  if (j.contains("b") && j["b"].is_array() && j["b"].size() == 3) {
    e.left = j["b"][0] == 1;
    e.right = j["b"][1] == 1;
    e.middle = j["b"][2] == 1;
  }
  return true;
}

// Collects the hub actions of the engine's main thread with their frames.
void CollectHub(Engine& engine, std::shared_ptr<std::vector<std::pair<std::int64_t, std::string>>> hub) {
  // Taken when the listener is installed, so this must run on the engine's main thread. Lines
  // logged by other threads are passed over: the vector has no lock, and their order could change
  // from run to run and fail the comparison.
  const std::thread::id main = std::this_thread::get_id();
  LogTap::Listen(engine, [&engine, hub, main](const LogLine& line) {
    if (std::this_thread::get_id() != main) return;
    if (std::string action = HubAction(line.text); !action.empty())
      hub->emplace_back(engine.clock().frameCount, std::move(action));
  });
}

}  // namespace

// Returns 16 hex digits, or "" when the file cannot be read. An empty file still has a hash, the
// starting value cbf29ce484222325, so CheckData can tell it from an unreadable one.
std::string FileHash(const std::string& path) {
  const FileText file = ReadFile(path, kMaxStampedFileBytes);
  if (!file.ok()) return "";
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (char c : file.text) {
    // Without the cast a byte above 127 would be negative where char is signed, and its sign would
    // spread over the upper bits of h.
    h ^= static_cast<unsigned char>(c);
    h *= 0x100000001b3ull;
  }
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
  return hex;
}

// The scene file's stamp comes first, then one for each template kept in a file of its own, named
// as the scene writes it. When the scene cannot be read or parsed, its own stamp is the whole
// result.
std::vector<FileStamp> SceneStamps(const std::string& scenePath) {
  std::vector<FileStamp> out{{"scene", scenePath, FileHash(scenePath)}};
  const FileText file = ReadFile(scenePath, data::kMaxSceneFileBytes);
  // The last two arguments make the parser return a value that is not an object instead of
  // throwing, and let the scene file hold comments.
  json scene = file.ok() ? json::parse(file.text, nullptr, false, true) : json();
  if (!scene.is_object() || !scene.contains("templates") || !scene["templates"].is_object()) return out;
  const fs::path dir = fs::path(scenePath).parent_path();
  for (auto& [name, value] : scene["templates"].items()) {
    if (!value.is_string()) continue;  // a template written inside the scene file
    const std::string file = value.get<std::string>();
    // Template paths are relative to the scene's folder: "../rooms/a.json" named by
    // data/scenes/main.json becomes data/rooms/a.json. This works on the text alone and does not
    // look at the disk.
    const std::string path = (dir / file).lexically_normal().string();
    out.push_back({file, path, FileHash(path)});
  }
  return out;
}

// --- recording -------------------------------------------------------------------------

struct RunRecorder::Writer {
  std::FILE* file = nullptr;
  Engine* engine = nullptr;
  bool dirty = false;
  // Makes the first frame write its delta whatever it is. Without it a first delta of 0 would
  // equal lastDelta's starting value, go unwritten, and be replayed as 1/60 s.
  bool haveDelta = false;
  float lastDelta = 0;
  int screenW = -1, screenH = -1;
  std::shared_ptr<std::vector<std::pair<std::int64_t, std::string>>> hub =
      std::make_shared<std::vector<std::pair<std::int64_t, std::string>>>();

  ~Writer() {
    // Closes the file of a run that never reached Finish. Such a recording has no "end" line, and
    // Load leaves it marked incomplete.
    if (file) std::fclose(file);
  }
  // Does nothing without a file. That matters after Finish, when RecordingTime is still installed
  // and goes on calling this.
  void Line(const json& j) {
    if (!file) return;
    const std::string text = Dump(j) + "\n";
    std::fwrite(text.data(), 1, text.size(), file);
    dirty = true;
  }
  // Hands the buffered lines to the system, where they outlive a killed process. The flag spares
  // frames that wrote nothing the call.
  void Flush() {
    if (file && dirty) std::fflush(file);
    dirty = false;
  }
  std::int64_t frame() const { return engine ? engine->clock().frameCount : 0; }
};

namespace {

// Passes the system's readings on and notes them.
class RecordingTime : public OutsideTime {
 public:
  explicit RecordingTime(std::shared_ptr<RunRecorder::Writer> w) : w_(std::move(w)) {}
  // Notes a delta or a screen size only when it differs from the last one written; the replay
  // keeps the old value until a new one comes. Deltas of 0.016, 0.016 and 0.020 at frames 1 to 3
  // leave lines for frames 1 and 3. The measured value is returned as it came, so recording does
  // not change the run.
  float FrameDelta(std::int64_t frame, float measured) override {
    // What the previous frame wrote is kept before this one starts: a killed run loses at
    // most the frame it was killed in.
    if (!w_->haveDelta || Bits(measured) != Bits(w_->lastDelta)) {
      w_->Line({{"f", frame}, {"dt", measured}});
      w_->haveDelta = true;
      w_->lastDelta = measured;
    }
    const Screen& s = w_->engine->screen;
    if (s.width != w_->screenW || s.height != w_->screenH) {
      w_->Line({{"f", frame}, {"screen", {s.width, s.height}}});
      w_->screenW = s.width;
      w_->screenH = s.height;
    }
    w_->Flush();
    return measured;
  }
  // Every reading gets a line, even when it repeats the last, because the replay hands readings
  // out by their order and not by their frame.
  double Realtime(double measured) override {
    w_->Line({{"f", w_->frame()}, {"rt", measured}});
    return measured;
  }
  LocalDateTime LocalNow(const LocalDateTime& m) override {
    w_->Line({{"f", w_->frame()}, {"local", {m.year, m.month, m.day, m.hour, m.minute, m.second}}});
    return m;
  }

 private:
  std::shared_ptr<RunRecorder::Writer> w_;
};

}  // namespace

RunRecorder::RunRecorder() : w_(std::make_shared<Writer>()) {}
RunRecorder::~RunRecorder() = default;

bool RunRecorder::Open(const std::string& path, std::string* error) {
  w_->file = std::fopen(path.c_str(), "wb");
  if (!w_->file && error) *error = path + ": cannot write the recording";
  return w_->file != nullptr;
}

// Expects the engine's screen and the key-value store in the state the run starts from, since both
// go into the header. Call it on the main thread, before the first frame.
void RunRecorder::Begin(Engine& engine, const RunSetup& setup) {
  w_->engine = &engine;
  Random::Seed(setup.seed);
  json head = {{"zem_recording", kFormat},
               {"scene", setup.scene},
               {"scene_files", StampsJson(setup.sceneFiles)},
               {"settings", StampsJson(setup.settings)},
               {"remote_config_file", setup.remoteConfigFile},
               {"remote_config_url", web::RedactedUrl(setup.remoteConfigUrl)},
               {"remote_config_delay", setup.remoteConfigDelay},
               {"seed", setup.seed},
               {"headless", setup.headless},
               {"screen", {engine.screen.width, engine.screen.height}},
               {"store", StoreJson(Snapshot(KeyValueStore::Default()))}};
  // The header already states this size, so FrameDelta writes a screen line only once the size
  // changes.
  w_->screenW = engine.screen.width;
  w_->screenH = engine.screen.height;
  w_->Line(head);
  w_->Flush();
  // Installed after the header is written: Load takes the first line as the header, and a reading
  // noted earlier would stand in its place.
  OutsideTime::Use(engine, std::make_unique<RecordingTime>(w_));
  engine.System<Input>().SetObserver([w = w_](const Input::RawEvent& e) {
    // An event seen while the clock stands at frame 41 is stamped 42, and FedTime applies it when
    // the delta of frame 42 is asked for, before that delta is returned.
    json j = {{"f", w->frame() + 1}, {"in", InputName(e.kind)}};  // latched at the next frame start
    using K = Input::RawEvent::Kind;
    if (e.kind == K::TouchDown || e.kind == K::TouchMove || e.kind == K::TouchUp) j["id"] = e.fingerId;
    if (e.kind != K::TouchUp && e.kind != K::ClearInjected) {
      j["x"] = e.pixel.x;
      j["y"] = e.pixel.y;
    }
    // Written as 0 or 1, since InputFrom compares with 1.
    if (e.kind == K::Mouse) j["b"] = {int(e.left), int(e.right), int(e.middle)};
    w->Line(j);
  });
  CollectHub(engine, w_->hub);
}

// Writes the outcome that Compare checks a replay against. The store is read here, so whatever the
// run saves later is missing from the recording.
void RunRecorder::Finish(Engine& engine, const std::vector<LevelTimes>& levels) {
  json hub = json::array();
  for (auto& [frame, action] : *w_->hub) hub.push_back({frame, action});
  w_->Line({{"end", "quit"},
            {"frames", engine.clock().frameCount},
            {"hub", hub},
            {"levels", LevelsJson(levels)},
            {"save", StoreJson(Snapshot(KeyValueStore::Default()))}});
  w_->Flush();
  if (w_->file) std::fclose(w_->file);
  // Turns later Line calls into no-ops and keeps the destructor from closing the file a second
  // time.
  w_->file = nullptr;
  engine.System<Input>().SetObserver({});
}

// --- replay ----------------------------------------------------------------------------

struct RunReplay::Feed {
  struct Item {
    // What is tied to a frame. Readings of the real time and the local date are kept in lists of
    // their own, as they are matched by order.
    enum class Kind { Delta, Input, Screen } kind;
    std::int64_t frame = 0;
    float delta = 0;
    Input::RawEvent input;
    int w = 0, h = 0;
  };
  RunSetup setup;
  std::vector<StoredValue> store;
  // Used when the header gives no screen size.
  int screenW = 540, screenH = 960;
  // FedTime stops at the first item of a later frame, so the order in the file is also the order
  // of play.
  std::vector<Item> items;  // in file order
  std::vector<double> realtimes;
  std::vector<LocalDateTime> locals;
  bool complete = false;
  RunOutcome recorded;
  // The highest frame stamped on any event line; it stands in for the frame count when there is no
  // "end" line.
  std::int64_t lastFrame = 0;

  // While replaying.
  Engine* engine = nullptr;
  std::size_t next = 0, nextRealtime = 0, nextLocal = 0;
  // Returned until the first recorded delta is reached.
  float delta = 1.0f / 60.0f;
  // Readings asked for after the recorded ones ran out. Above 0, the replay has read the clock
  // more often than the recorded run did.
  int unrecorded = 0;
  std::shared_ptr<std::vector<std::pair<std::int64_t, std::string>>> hub =
      std::make_shared<std::vector<std::pair<std::int64_t, std::string>>>();
};

namespace {

// Hands back the recorded values: before each frame, that frame's input calls, screen size
// and delta; the readings of the real time and the local date in the order they were made.
class FedTime : public OutsideTime {
 public:
  explicit FedTime(std::shared_ptr<RunReplay::Feed> f) : f_(std::move(f)) {}
  // Applies what is due and returns the delta now in force; the measured one is ignored. With a
  // delta at frame 1, and a touch and a delta at frame 3, frame 1 takes one item, frame 2 takes
  // none and repeats the delta, and frame 3 takes two.
  float FrameDelta(std::int64_t frame, float) override {
    RunReplay::Feed& f = *f_;
    Input& input = f.engine->System<Input>();
    // "<=" rather than "==", so an item stamped with a frame that was never asked for is applied
    // late instead of blocking those behind it.
    while (f.next < f.items.size() && f.items[f.next].frame <= frame) {
      const RunReplay::Feed::Item& it = f.items[f.next++];
      switch (it.kind) {
        case RunReplay::Feed::Item::Kind::Delta:
          f.delta = it.delta;
          break;
        case RunReplay::Feed::Item::Kind::Input:
          input.Apply(it.input);
          break;
        case RunReplay::Feed::Item::Kind::Screen:
          f.engine->screen = {it.w, it.h};
          break;
      }
    }
    return f.delta;
  }
  double Realtime(double measured) override {
    RunReplay::Feed& f = *f_;
    // The next reading in line, whatever frame asks for it: one read more or fewer than in the
    // recorded run shifts all that follow. Past the end the measured value is used and counted.
    if (f.nextRealtime < f.realtimes.size()) return f.realtimes[f.nextRealtime++];
    ++f.unrecorded;
    return measured;
  }
  LocalDateTime LocalNow(const LocalDateTime& measured) override {
    RunReplay::Feed& f = *f_;
    if (f.nextLocal < f.locals.size()) return f.locals[f.nextLocal++];
    ++f.unrecorded;
    return measured;
  }

 private:
  std::shared_ptr<RunReplay::Feed> f_;
};

}  // namespace

RunReplay::RunReplay() : f_(std::make_shared<Feed>()) {}
RunReplay::~RunReplay() = default;

const RunSetup& RunReplay::setup() const { return f_->setup; }
std::int64_t RunReplay::frames() const { return f_->complete ? f_->recorded.frames : f_->lastFrame; }
bool RunReplay::complete() const { return f_->complete; }
int RunReplay::unrecordedReads() const { return f_->unrecorded; }

// Fills the feed as it reads, so after a failure it may be partly filled and should not be played.
// Fields missing from the header get defaults.
bool RunReplay::Load(const std::string& path, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = path + ": " + why;
    return false;
  };
  const FileText file = ReadFile(path, kMaxRecordingBytes);
  if (!file.ok()) return fail(file.failure == FileText::Failure::Missing ? "cannot read the recording" : file.error);
  std::istringstream in(file.text);
  Feed& f = *f_;
  std::string text;
  int lineNo = 0;
  while (std::getline(in, text)) {
    ++lineNo;
    if (text.empty()) continue;
    // Parses without exceptions; a broken line gives a value that is not an object and falls into
    // the check below.
    json j = json::parse(text, nullptr, false);
    if (!j.is_object()) {
      // A killed run may leave half a line at the end; anything else is damage.
      if (in.peek() == EOF) break;
      return fail("line " + std::to_string(lineNo) + " is not a JSON object");
    }
    if (lineNo == 1) {
      if (j.value("zem_recording", 0) != kFormat) return fail("not a zem-cleaner recording (or of another format)");
      f.setup.scene = j.value("scene", "");
      f.setup.sceneFiles = StampsFrom(j.value("scene_files", json::array()));
      f.setup.settings = StampsFrom(j.value("settings", json::array()));
      f.setup.remoteConfigFile = j.value("remote_config_file", "");
      f.setup.remoteConfigUrl = j.value("remote_config_url", "");
      f.setup.remoteConfigDelay = j.value("remote_config_delay", 1.5f);
      f.setup.seed = j.value("seed", 12345u);
      f.setup.headless = j.value("headless", true);
      if (j.contains("screen") && j["screen"].is_array() && j["screen"].size() == 2) {
        f.screenW = j["screen"][0].get<int>();
        f.screenH = j["screen"][1].get<int>();
      }
      f.store = StoreFrom(j.value("store", json::array()));
      continue;
    }
    // Tested before the event fields, and reading stops here, so anything after the "end" line is
    // ignored.
    if (j.contains("end")) {
      f.complete = true;
      f.recorded.frames = j.value("frames", std::int64_t(0));
      if (j.contains("hub") && j["hub"].is_array())
        for (const json& h : j["hub"])
          if (h.is_array() && h.size() == 2 && h[0].is_number_integer() && h[1].is_string())
            f.recorded.hub.emplace_back(h[0].get<std::int64_t>(), h[1].get<std::string>());
      f.recorded.levels = LevelsFrom(j.value("levels", json::array()));
      f.recorded.save = StoreFrom(j.value("save", json::array()));
      break;
    }
    const std::int64_t frame = j.value("f", std::int64_t(0));
    // Counts every event line, also the clock readings and lines of a kind not known here.
    f.lastFrame = std::max(f.lastFrame, frame);
    Feed::Item item;
    item.frame = frame;
    // The field that is present tells what the line is. One that fits no branch, or whose value
    // has the wrong type or length for it, adds nothing and loading goes on.
    if (j.contains("dt") && j["dt"].is_number()) {
      item.kind = Feed::Item::Kind::Delta;
      item.delta = j["dt"].get<float>();
      f.items.push_back(item);
    } else if (j.contains("in")) {
      item.kind = Feed::Item::Kind::Input;
      if (InputFrom(j, item.input)) f.items.push_back(item);
    } else if (j.contains("screen") && j["screen"].is_array() && j["screen"].size() == 2) {
      item.kind = Feed::Item::Kind::Screen;
      item.w = j["screen"][0].get<int>();
      item.h = j["screen"][1].get<int>();
      f.items.push_back(item);
    } else if (j.contains("rt") && j["rt"].is_number()) {
      f.realtimes.push_back(j["rt"].get<double>());
    } else if (j.contains("local") && j["local"].is_array() && j["local"].size() == 6) {
      const json& l = j["local"];
      f.locals.push_back(
          {l[0].get<int>(), l[1].get<int>(), l[2].get<int>(), l[3].get<int>(), l[4].get<int>(), l[5].get<int>()});
    }
  }
  if (lineNo == 0) return fail("the recording is empty");
  return true;
}

// Returns the first difference found, or "" when the files match. scenePath, when given, replaces
// the recorded scene path; the settings files are always looked for where the recording says.
std::string RunReplay::CheckData(const std::string& scenePath) const {
  const Feed& f = *f_;
  const std::string scene = scenePath.empty() ? f.setup.scene : scenePath;
  const std::vector<FileStamp> now = SceneStamps(scene);
  auto describe = [](const std::string& what, const FileStamp& rec, const std::string& hash) {
    if (hash.empty()) return what + " differs from the recording: " + rec.path + " cannot be read";
    return what + " differs from the recording: " + rec.path + " has changed (recorded hash " + rec.hash + ", now " +
           hash + ")";
  };
  for (const FileStamp& rec : f.setup.sceneFiles) {
    // Paired by name and not by path, so the same scene may lie in another folder than it did when
    // recorded.
    auto it = std::find_if(now.begin(), now.end(), [&](const FileStamp& s) { return s.name == rec.name; });
    if (it == now.end()) return "the scene differs from the recording: it no longer names " + rec.name;
    if (it->hash != rec.hash) return describe("the scene", FileStamp{rec.name, it->path, rec.hash}, it->hash);
  }
  // The reverse direction: the loop above goes through the recorded names and cannot notice one
  // that was added.
  for (const FileStamp& s : now)
    if (std::none_of(f.setup.sceneFiles.begin(), f.setup.sceneFiles.end(),
                     [&](const FileStamp& rec) { return rec.name == s.name; }))
      return "the scene differs from the recording: it now also names " + s.name;
  for (const FileStamp& rec : f.setup.settings) {
    const std::string hash = FileHash(rec.path);
    // Two empty hashes are equal, so a settings file that could not be read then and cannot be
    // read now is no difference.
    if (hash != rec.hash) return describe("the settings (" + rec.name + ")", rec, hash);
  }
  return "";
}

// Sets up the state RunRecorder::Begin saw: store, seed and screen size. It must run before the
// game reads any of them, and on the main thread.
void RunReplay::Begin(Engine& engine) {
  Feed& f = *f_;
  // Needed before the first frame, since FedTime reaches the input and the screen through this
  // pointer.
  f.engine = &engine;
  Restore(KeyValueStore::Default(), f.store);
  Random::Seed(f.setup.seed);
  engine.screen = {f.screenW, f.screenH};
  engine.System<Input>().SetHeld(true);
  OutsideTime::Use(engine, std::make_unique<FedTime>(f_));
  CollectHub(engine, f.hub);
}

// Checks hub actions, levels, save data and then the frame count, and describes the first
// difference, or returns "" when there is none. Call it after the last frame, before anything else
// writes to the store.
std::string RunReplay::Compare(Engine& engine, const std::vector<LevelTimes>& levels) const {
  const Feed& f = *f_;
  if (!f.complete) return "the recording has no end (the run did not quit in order): nothing to compare with";
  const RunOutcome& rec = f.recorded;
  std::ostringstream why;
  const auto& hub = *f.hub;
  // Runs to the longer list so that a surplus on either side shows. With five actions recorded and
  // the first four replayed alike, the message is about action 5 and says "replayed none". Both
  // the text and the frame must agree.
  for (std::size_t i = 0; i < std::max(hub.size(), rec.hub.size()); ++i) {
    if (i < hub.size() && i < rec.hub.size() && hub[i] == rec.hub[i]) continue;
    why << "hub action " << i + 1 << ": recorded ";
    if (i < rec.hub.size())
      why << rec.hub[i].second << " at frame " << rec.hub[i].first;
    else
      why << "none";
    why << ", replayed ";
    if (i < hub.size())
      why << hub[i].second << " at frame " << hub[i].first;
    else
      why << "none";
    return why.str();
  }
  for (std::size_t i = 0; i < std::max(levels.size(), rec.levels.size()); ++i) {
    // A different number of levels is noticed only past the end of the shorter list, so a
    // difference inside an earlier level is reported first.
    if (i >= levels.size() || i >= rec.levels.size())
      return "the replay played " + std::to_string(levels.size()) + " levels, the recording " +
             std::to_string(rec.levels.size());
    const LevelTimes &a = rec.levels[i], &b = levels[i];
    const std::pair<const char*, double LevelTimes::*> stages[] = {
        {"trash", &LevelTimes::trash_s}, {"move", &LevelTimes::move_s}, {"wash", &LevelTimes::wash_s}};
    // The times are compared exactly, which works because the JSON text gives a finite double back
    // unchanged. A tiny difference may therefore show the same four decimals on both sides of the
    // message.
    for (auto [name, field] : stages)
      if (a.*field != b.*field)
        return "level " + std::to_string(a.level) + ": " + name + " took " + Decimals(b.*field, 4) + " s, recorded " +
               Decimals(a.*field, 4) + " s";
    if (a.templ != b.templ || a.complete != b.complete)
      return "level " + std::to_string(a.level) + " played another template or did not end the same way";
  }
  const std::vector<StoredValue> save = Snapshot(KeyValueStore::Default());
  for (const StoredValue& r : rec.save) {
    auto it = std::find_if(save.begin(), save.end(), [&](const StoredValue& v) { return v.key == r.key; });
    if (it == save.end()) return "the final save data lacks " + r.key;
    if (!(*it == r)) return "the final save data differs at " + r.key;
  }
  // Every recorded key was found above, so a different size means extra keys in the replay.
  if (save.size() != rec.save.size()) return "the final save data holds keys the recording's does not";
  if (engine.clock().frameCount != rec.frames)
    return "the replay ran " + std::to_string(engine.clock().frameCount) + " frames, the recording " +
           std::to_string(rec.frames);
  return "";
}

}  // namespace zem::app
