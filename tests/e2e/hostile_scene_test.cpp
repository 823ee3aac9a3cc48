// Scenes built to run the stack out, given to the program: each is refused with exit code 1
// and one line on standard error, with and without --ads-settings (which reads the scene
// before the loader does, to hand its ad managers the settings file).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/program_run.hpp"
#include "support/scene_test.hpp"

namespace zem::test {
namespace {

namespace fs = std::filesystem;

// `depth` objects each the only child of the one before, an ad manager on the last.
std::string NestedChildren(int depth) {
  std::string s = "{\"objects\": [";
  for (int i = 0; i < depth; ++i) s += "{\"name\": \"Box\", \"children\": [";
  s += "{\"name\": \"Ads\", \"components\": [{\"type\": \"VorbelAdvertisingManager\"}]}";
  for (int i = 0; i < depth; ++i) s += "]}";
  return s + "]}";
}

// An ad manager beside one field value of arrays nested `depth` deep.
std::string NestedField(int depth) {
  return "{\"objects\": [{\"name\": \"Ads\", \"components\": [{\"type\": \"VorbelAdvertisingManager\", \"x\": " +
         std::string(std::size_t(depth), '[') + std::string(std::size_t(depth), ']') + "}]}]}";
}

TEST(HostileScene, DeepNestingIsRefusedInOneLineWithoutACrash) {
  const fs::path dir = TempDir("hostile-scene");
  struct Case {
    const char* name;
    std::string text;
    const char* says;
  };
  const Case cases[] = {
      {"60000 nested children", NestedChildren(60000), "arrays and objects nested deeper than 512 levels"},
      {"a field nested 60000 deep", NestedField(60000), "arrays and objects nested deeper than 512 levels"},
      // Within what the JSON reader takes, beyond what the loader builds.
      {"200 nested children", NestedChildren(200), "objects nested too deeply"},
  };
  int run = 0;
  for (const Case& c : cases)
    for (bool adsSettings : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (adsSettings ? ", with --ads-settings" : ""));
      const fs::path scene = dir / "deep.json";
      std::ofstream(scene, std::ios::binary | std::ios::trunc) << c.text;
      std::vector<std::string> args = {
          ZEM_CLEANER_EXE, "--headless",   "--frames",   "1",
          "--scene",       scene.string(), "--data-dir", (dir / ("data" + std::to_string(run++))).string()};
      if (adsSettings) args.insert(args.end(), {"--ads-settings", SourcePath("data/settings/ads.json")});
      const ProgramRun r = RunProgram(args);
      EXPECT_TRUE(r.exited && r.code == 1) << r.Describe();
      EXPECT_EQ(r.err.rfind("zem-cleaner: " + scene.string() + ": ", 0), 0u) << r.err;
      EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace zem::test
