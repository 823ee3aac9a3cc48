/*
 * Requests screenshots, runs a frame and checks the files and the request records that result. A
 * request only waits until the frame has been drawn; then the engine's capturer gets the resolved
 * path and reports success or a reason for failure. The capturers here are small lambdas, so no
 * window or renderer is needed. Each test works in a data directory of its own, which is removed
 * at the end.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "engine/core/engine.hpp"
#include "engine/core/log.hpp"
#include "engine/device/device.hpp"
#include "engine/device/screen_capture.hpp"

namespace zem::test {
namespace {

class ScreenCaptureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Log::SetStderr(false);
    dir = std::filesystem::temp_directory_path() /
          ("zem-capture-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir);
    Device::SetDataDirectory(dir.string());
  }
  void TearDown() override {
    // The scope goes before the engine it refers to, and the directory is removed last, when no
    // engine is left to write into it.
    current.reset();
    engine.reset();
    std::filesystem::remove_all(dir);
  }
  static std::string Read(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::unique_ptr<Engine> engine = std::make_unique<Engine>();
  // Built in place from the engine declared above it, so the engine is already current when SetUp
  // runs.
  std::optional<Engine::CurrentScope> current{std::in_place, *engine};
  std::filesystem::path dir;
};

// Requests made in a frame are written after it is drawn, in order, into folders made for
// them; a file of the same name is overwritten.
TEST_F(ScreenCaptureTest, WritesAfterTheFrameUnderTheDataDirectory) {
  int drawn = 0;
  // The running number in the text tells which request wrote the file last. An ofstream makes no
  // folders, so the write works only if Assets/Shots exists before the capturer is called.
  ScreenCapture::SetCapturer(*engine, [&](const std::string& path, std::string*) {
    std::ofstream(path) << "picture " << ++drawn;
    return true;
  });
  ScreenCapture::CaptureScreenshot("Assets/Shots/a.png");
  ScreenCapture::CaptureScreenshot("Assets/Shots/a.png");
  EXPECT_EQ(drawn, 0) << "nothing before the frame is drawn";
  engine->RunFrame(0.0f);
  // Two requests for one name are not merged: the capturer runs for both, and the second picture
  // replaces the first.
  EXPECT_EQ(drawn, 2);
  EXPECT_EQ(Read(dir / "Assets/Shots/a.png"), "picture 2");
  const auto requests = ScreenCapture::Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_TRUE(requests[0].written && requests[1].written);
  // A relative name is recorded as the full path below the data directory.
  EXPECT_EQ(requests[0].file, (dir / "Assets/Shots/a.png").lexically_normal().string());
  const std::string absolute = (dir / "elsewhere.png").string();
  // An absolute path is taken as it is, without the data directory in front.
  EXPECT_EQ(ScreenCapture::Resolve(absolute), absolute);
}

TEST_F(ScreenCaptureTest, WithoutACapturerOrOnFailureARequestIsDroppedWithAWarning) {
  // The first request meets an engine without a capturer; the second, below, meets one that fails.
  ScreenCapture::CaptureScreenshot("a.png");
  engine->RunFrame(0.0f);
  ScreenCapture::SetCapturer(*engine, [](const std::string&, std::string* why) {
    *why = "no frame";
    return false;
  });
  ScreenCapture::CaptureScreenshot("b.png");
  engine->RunFrame(0.0f);
  const auto requests = ScreenCapture::Requests();
  // Dropped requests stay in the list, marked as not written.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_FALSE(requests[0].written || requests[1].written);
  int warnings = 0;
  // The comparison adds 1 for a warning and 0 for other levels, so the total of 2 is one for each
  // dropped request.
  for (const LogLine& l : Log::Captured()) warnings += l.level == LogLevel::Warning;
  EXPECT_EQ(warnings, 2);
  EXPECT_FALSE(std::filesystem::exists(dir / "a.png"));
}

}  // namespace
}  // namespace zem::test
