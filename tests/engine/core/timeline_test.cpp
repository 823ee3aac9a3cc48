// The run's timeline (stamped JSON lines, from any thread, fed by the log through its
// observer) and the outside-time source that every real-time reading of a run goes through.
#include "engine/core/timeline.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/engine.hpp"
#include "engine/core/log.hpp"
#include "engine/core/outside_time.hpp"
#include "scene_test.hpp"

namespace zem::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// The line without its real-time field, which differs from run to run.
std::string WithoutReal(const std::string& line) {
  // Cuts from the comma before the field up to the next comma, which is kept:
  // {"game":1,"real":2.5,"kind":"ad"} becomes {"game":1,"kind":"ad"}. The search starts at at + 1
  // to get past the first comma. It needs another field after "real", since substr throws when no
  // second comma is found.
  const auto at = line.find(",\"real\":");
  if (at == std::string::npos) return line;
  return line.substr(0, at) + line.substr(line.find(',', at + 1));
}

class TimelineTest : public SceneTest {};

TEST_F(TimelineTest, LinesCarryTheFrameAndItsGameTimeAndNothingIsNotedWhileOff) {
  Timeline::Note("hub", "main:start_trash");  // off: dropped
  EXPECT_FALSE(Timeline::IsOn());
  Timeline::Capture(*engine);
  EXPECT_TRUE(Timeline::IsOn());
  Timeline::Note("hub", "before the first frame");
  // Three frames of 0.25 s bring the game time to 0.75, which the next note carries together with
  // frame 3.
  engine->RunFrames(3, 0.25f);
  Timeline::Note("hub", "between frames");
  struct Noter : Component {
    // NoteFields takes JSON fields that are already written out, where Note takes plain text. The
    // line reads frame 4 and time 1.0, so both have moved on before OnFrame runs.
    void OnFrame() override { Timeline::NoteFields("ad", "\"text\":\"shown\",\"n\":1"); }
  };
  engine->CreateObject("n").AddComponent<Noter>();
  engine->RunFrame(0.25f);

  std::vector<std::string> lines;
  for (const std::string& l : Timeline::Lines(*engine)) lines.push_back(WithoutReal(l));
  EXPECT_THAT(lines, ElementsAre(R"({"frame":0,"game":0.000000,"kind":"hub","text":"before the first frame"})",
                                 R"({"frame":3,"game":0.750000,"kind":"hub","text":"between frames"})",
                                 R"({"frame":4,"game":1.000000,"kind":"ad","text":"shown","n":1})"));
  EXPECT_THAT(Timeline::Lines(*engine)[0], HasSubstr(",\"real\":"));
}

TEST_F(TimelineTest, OtherThreadsNoteIntoTheCurrentEnginesTimeline) {
  Timeline::Capture(*engine);
  // The lambda is given no engine, so the note has to find the current timeline by itself. The
  // join ends the thread before the lines are read.
  std::thread([] { Timeline::Note("analytics", "from another thread"); }).join();
  ASSERT_EQ(Timeline::Lines(*engine).size(), 1u);
  EXPECT_THAT(Timeline::Lines(*engine)[0], HasSubstr("from another thread"));
}

TEST_F(TimelineTest, TheFileGetsEveryLineAsItIsWritten) {
  const std::string path = (dataDir / "t.jsonl").string();
  ASSERT_TRUE(Timeline::Open(*engine, path));
  Timeline::Note("log", "one");
  Timeline::Note("log", "two");
  std::ifstream in(path);  // read while the timeline is still open: nothing waits in a buffer
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_THAT(lines[1], HasSubstr("\"text\":\"two\""));
  std::string why;
  // The parent directory does not exist, so opening fails, and the reason is handed back through
  // the last argument.
  EXPECT_FALSE(Timeline::Open(*engine, (dataDir / "no/such/dir/t.jsonl").string(), &why));
  EXPECT_THAT(why, HasSubstr("cannot write"));
}

TEST_F(TimelineTest, TheLogObserverSeesEveryLineInOrder) {
  std::vector<std::string> seen;
  engine->logSinks().SetObserver([&](const LogLine& l) { seen.push_back(l.text); });
  Log::Info("a");
  Log::Warning("b");
  // An empty function removes the observer, so "c" is logged but does not reach the list.
  engine->logSinks().SetObserver({});
  Log::Info("c");
  EXPECT_THAT(seen, ElementsAre("a", "b"));
}

// A source that feeds its own values back, as a replay does.
struct FedTime : OutsideTime {
  std::vector<std::int64_t> frames;
  float FrameDelta(std::int64_t frame, float) override {
    frames.push_back(frame);
    return 0.5f;
  }
  double Realtime(double) override { return 42.0; }
};

TEST(OutsideTimeSource, FrameDeltasAndRealtimeComeFromTheEnginesSource) {
  Engine engine;
  engine.RunFrame(0.1f);
  EXPECT_FLOAT_EQ(engine.clock().unscaledDeltaTime, 0.1f);  // the pass-through
  auto fed = std::make_unique<FedTime>();
  // The reference is taken before the move, because the engine owns the source afterwards. It is
  // last read before the source is replaced.
  FedTime& source = *fed;
  OutsideTime::Use(engine, std::move(fed));
  engine.RunFrames(2, 0.1f);
  // Frame 1 ran before the source was set, so it is asked about frames 2 and 3.
  EXPECT_THAT(source.frames, ElementsAre(2, 3));
  EXPECT_FLOAT_EQ(engine.clock().unscaledDeltaTime, 0.5f);
  // 0.1 from the first frame plus two fed deltas of 0.5; the 0.1 passed to RunFrames is not used.
  EXPECT_NEAR(engine.clock().unscaledTime, 1.1, 1e-6);
  EXPECT_DOUBLE_EQ(engine.RealtimeSinceStartup(), 42.0);
  // A null source brings back the pass-through, which the two checks at the end rely on.
  OutsideTime::Use(engine, nullptr);
  engine.RunFrame(-1.0f);  // a negative measure is no time at all
  EXPECT_EQ(engine.clock().unscaledDeltaTime, 0.0f);
  EXPECT_LT(engine.RealtimeSinceStartup(), 42.0);
}

}  // namespace
}  // namespace zem::test
