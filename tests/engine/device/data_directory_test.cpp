// Where the game keeps its save, log and analytics files: --data-dir, else $XDG_DATA_HOME,
// else on a phone the platform's place for the application, else the home-based default.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>
#include <string>

#include "engine/core/engine.hpp"
#include "engine/device/device.hpp"
#include "support/scene_test.hpp"

namespace zem {
namespace {

namespace fs = std::filesystem;

TEST(DataDirectory, TheFirstSourceThatIsGivenNamesIt) {
  struct Case {
    const char* what;
    const char* chosen;
    const char* xdg;
    const char* home;
    bool onPhone;
    const char* platform;  // nullptr: the platform has no place
    const char* expected;
  };
  const Case cases[] = {
      {"--data-dir wins over everything", "/d", "/x", "/h", true, "/p", "/d"},
      {"XDG_DATA_HOME", "", "/x", "/h", false, "/p", "/x/zem-cleaner"},
      {"XDG_DATA_HOME on a phone too", "", "/x", "/h", true, "/p", "/x/zem-cleaner"},
      {"neither, desktop: the home-based default", "", "", "/h", false, "/p", "/h/.local/share/zem-cleaner"},
      {"neither, phone: the platform's place", "", "", "/h", true, "/p", "/p"},
      {"phone without a platform place: home", "", "", "/h", true, nullptr, "/h/.local/share/zem-cleaner"},
      {"nothing at all: the temporary directory", "", "", "", false, "/p", "/t/.local/share/zem-cleaner"},
  };
  for (const Case& c : cases) {
    int asked = 0;
    Device::DataDirectorySources s;
    s.chosen = c.chosen;
    s.xdgDataHome = c.xdg;
    s.home = c.home;
    s.onPhone = c.onPhone;
    s.temp = "/t";
    s.platform = [&] {
      ++asked;
      return std::string(c.platform ? c.platform : "");
    };
    EXPECT_EQ(Device::ChooseDataDirectory(s), c.expected) << c.what;
    // The platform is asked only on a phone, and only when nothing before it answered.
    const bool reachesPlatform = c.onPhone && !*c.chosen && !*c.xdg;
    EXPECT_EQ(asked, reachesPlatform ? 1 : 0) << c.what;
  }
}

// The environment of this process for one scope; restored afterwards.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = getenv(name)) old_ = old;
    if (value)
      setenv(name, value->c_str(), 1);
    else
      unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(DataDirectory, TheProcessEnvironmentAndSdlAgreeOnTheDesktopPlace) {
  const fs::path root = test::TempDir("data-dir");
  const std::string home = (root / "home").string(), xdg = (root / "xdg").string();
  Engine engine;
  Engine::CurrentScope current(engine);
  {
    const ScopedEnv h("HOME", home), x("XDG_DATA_HOME", std::nullopt);
    const std::string expected = home + "/.local/share/zem-cleaner";
    EXPECT_EQ(Device::DataDirectory(), expected);
    EXPECT_TRUE(fs::is_directory(expected)) << "made on the way";
    // What SDL would give (as on a phone, where it is asked): on Linux the same directory,
    // so the phone's choice changes nothing on the desktop.
    EXPECT_EQ(Device::PlatformDataDirectory(), expected);
  }
  {
    const ScopedEnv h("HOME", home), x("XDG_DATA_HOME", xdg);
    EXPECT_EQ(Device::DataDirectory(), xdg + "/zem-cleaner");
    EXPECT_EQ(Device::PlatformDataDirectory(), xdg + "/zem-cleaner");
  }
  {
    const ScopedEnv h("HOME", home), x("XDG_DATA_HOME", "");  // set but empty counts as not set
    EXPECT_EQ(Device::DataDirectory(), home + "/.local/share/zem-cleaner");
  }
  const std::string chosen = (root / "chosen").string();
  Device::SetDataDirectory(chosen);
  const ScopedEnv x("XDG_DATA_HOME", xdg);
  EXPECT_EQ(Device::DataDirectory(), chosen);
  EXPECT_TRUE(fs::is_directory(chosen));
}

}  // namespace
}  // namespace zem
