/*
 * Runs links through Device::OpenURL and checks both what reaches the engine's link opener and
 * what is logged. A link is first judged by the rules that Device::LinkRefusal exposes; an
 * accepted one goes to the opener as an argument list, a refused one ends in an error line and the
 * opener is not run. A new engine has an opener that only records, so these tests read the
 * recorded runs instead of starting a browser. The spawning opener is exercised directly, with a
 * harmless program.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/engine.hpp"
#include "engine/core/log.hpp"
#include "engine/device/links.hpp"

namespace zem::test {
namespace {

using Argv = std::vector<std::string>;

class LinksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine = std::make_unique<Engine>();
    // The scope refers to the engine, so the engine has to exist first.
    current.emplace(*engine);
    Log::SetStderr(false);
  }
  // Members are destroyed in reverse order of declaration, so these two must not be swapped.
  std::unique_ptr<Engine> engine;
  std::optional<Engine::CurrentScope> current;  // ends before the engine
};

TEST_F(LinksTest, OpensWebAndMailLinksAsOneArgument) {
  const std::vector<std::string> links = {
      "http://example.org/privacy",
      "https://example.org/privacy?lang=en#top",
      "HTTPS://example.org",
      "mailto:support@example.org?subject=Zem%20Studio%20GDPR",
      // A shell would split or run these; as one argument they are just text.
      "https://example.org/a b;$(touch x)&`id`|'q'",
  };
  for (const std::string& url : links) EXPECT_TRUE(Device::OpenURL(*engine, url)) << url;
  Device::RecordingLinkOpener* opened = Device::RecordedLinks(*engine);
  ASSERT_NE(opened, nullptr);
  ASSERT_EQ(opened->runs.size(), links.size());
  // The whole list is compared: the program, then the link unchanged. The upper-case HTTPS link
  // shows that the scheme is matched without regard to case and is not rewritten on the way.
  for (std::size_t i = 0; i < links.size(); ++i) EXPECT_EQ(opened->runs[i], (Argv{"xdg-open", links[i]}));
  EXPECT_TRUE(Log::CapturedTexts().empty());
}

TEST_F(LinksTest, RefusesOtherSchemesAndControlCharacters) {
  struct Case {
    std::string url, why;
  };
  const std::vector<Case> cases = {
      {"file:///etc/passwd", "only http, https and mailto links are opened"},
      {"javascript:alert(1)", "only http, https and mailto links are opened"},
      {"JavaScript:alert(1)", "only http, https and mailto links are opened"},
      {"example.org/privacy", "only http, https and mailto links are opened"},
      {"--help", "only http, https and mailto links are opened"},
      {"https://example.org/\nrm -rf /", "the link holds a control character"},
      {"mailto:a@example.org?subject=x\r\nBcc: all@example.org", "the link holds a control character"},
      {std::string("https://example.org/\0x", 22), "the link holds a control character"},
      {"https:example.org", "an https link must start with https://"},
      {"http:///path", "the link names no host"},
      {"mailto:", "the mail link names no address"},
      {"", "the link is empty"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Device::LinkRefusal(c.url), c.why) << c.url;
    // Cleared for each case, so that the single line expected below can only come from this call.
    Log::ClearCapture();
    EXPECT_FALSE(Device::OpenURL(*engine, c.url)) << c.url;
    const auto lines = Log::Captured();
    ASSERT_EQ(lines.size(), 1u) << c.url;
    EXPECT_EQ(lines[0].level, LogLevel::Error);
    EXPECT_NE(lines[0].text.find(c.why), std::string::npos) << lines[0].text;
    // The line shows control characters escaped, never raw.
    for (unsigned char ch : lines[0].text) EXPECT_GE(ch, 0x20) << c.url;
  }
  // The opener is still the recording one, and no refused link got as far as it.
  EXPECT_TRUE(Device::RecordedLinks(*engine)->runs.empty());
}

TEST_F(LinksTest, PlatformOpenerStartsTheProgramWithoutAShell) {
  // The process id keeps test processes running at the same time out of each other's directory.
  const auto dir = std::filesystem::temp_directory_path() / ("zem-links-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  // A name a shell would split at the blank and the semicolon; run directly it is one file.
  const auto odd = dir / "a b;touch c";
  Device::SpawnLinkOpener opener;
  ASSERT_TRUE(opener.Run({"touch", odd.string()}));
  // Run does not promise that the program has finished, so the file is polled for, up to 500 times
  // 10 ms, about five seconds.
  for (int i = 0; i < 500 && !std::filesystem::exists(odd); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(std::filesystem::exists(odd));
  // With a shell the command would have touched "a" in this directory and then "c" in the working
  // directory; neither may appear.
  EXPECT_FALSE(std::filesystem::exists(dir / "a"));
  EXPECT_FALSE(std::filesystem::exists("c"));

  // A program that cannot be found is reported by the return value and by an error as the latest
  // log line.
  EXPECT_FALSE(opener.Run({"zem-no-such-program-here", "https://example.org"}));
  EXPECT_EQ(Log::Captured().back().level, LogLevel::Error);
  std::filesystem::remove_all(dir);
}

TEST_F(LinksTest, EachEngineHasItsOwnOpenerAndANewOneOnlyRecords) {
  Device::UseLinkOpener(*engine, std::make_unique<Device::SpawnLinkOpener>());
  // This engine is not made current: OpenURL and RecordedLinks go by the engine they are given.
  Engine other;
  EXPECT_TRUE(Device::OpenURL(other, "https://example.org"));
  ASSERT_NE(Device::RecordedLinks(other), nullptr);
  EXPECT_EQ(Device::RecordedLinks(other)->runs.size(), 1u);
  // Null here means that the engine's opener is not a recording one.
  EXPECT_EQ(Device::RecordedLinks(*engine), nullptr);
}

}  // namespace
}  // namespace zem::test
