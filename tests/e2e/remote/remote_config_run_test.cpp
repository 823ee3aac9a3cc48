// The program with --remote-config-url on a local server: the address's credentials reach
// none of the files a run writes (log, timeline, recording) nor its console, and a headless
// run that ends before the fetch has answered says so in one line.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/game_app.hpp"
#include "local_server.hpp"
#include "support/child_process.hpp"
#include "support/scene_test.hpp"

namespace zem::test {
namespace {

namespace fs = std::filesystem;

const char* const kUser = "player7";
const char* const kPassword = "s3cr3t-pass";
const char* const kToken = "t0ken-hunter2";
const char* const kEnded = "the run ended before the remote configuration from ";

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class RemoteConfigRun : public ::testing::Test {
 protected:
  void SetUp() override {
    dataDir = TempDir("e2e-remote");
    server.server.Get("/config", [this](const httplib::Request& req, httplib::Response& res) {
      if (req.has_param("slow")) server.Linger(60);
      if (req.has_param("broken")) res.status = 500;
      res.set_content(R"({"ads": "ads"})", "application/json");
    });
    ASSERT_TRUE(server.Start());
  }
  void TearDown() override {
    server.Stop();
    std::error_code ec;
    fs::remove_all(dataDir, ec);
  }

  // The server's address with credentials in it, and as it is written: without them and
  // without its query.
  std::string Secret(const std::string& query) const {
    return "http://" + std::string(kUser) + ":" + kPassword + "@127.0.0.1:" + std::to_string(server.port()) +
           "/config?" + query + "&token=" + kToken;
  }
  std::string Plain() const { return "http://127.0.0.1:" + std::to_string(server.port()) + "/config"; }

  // A headless run of `frames` frames on a fresh data directory; the console's two streams
  // in out and err.
  int Run(app::AppOptions o, long long frames) {
    std::error_code ec;
    fs::remove_all(dataDir / "data", ec);
    o.headless = true;
    o.frames = frames;
    o.dataDir = (dataDir / "data").string();
    std::ostringstream o1, e1;
    const int code = app::RunApp(o, o1, e1);
    out = o1.str();
    err = e1.str();
    return code;
  }

  // A headless run that goes on until its log has a line with text (or 60 s have passed),
  // then quits as on SIGTERM: a headless run is far faster than real time, and a fetch
  // answers in real time.
  int RunUntilLogged(const app::AppOptions& o, const std::string& text) {
    const fs::path log = dataDir / "data" / "zem-cleaner.log";
    std::atomic<bool> stop{false};
    std::thread watcher([&] {
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while (!stop && std::chrono::steady_clock::now() < until && ReadAll(log).find(text) == std::string::npos)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      if (!stop) kill(getpid(), SIGTERM);  // the run lasts until it is signalled
    });
    const int code = Run(o, std::numeric_limits<long long>::max());
    stop = true;
    watcher.join();
    return code;
  }

  fs::path dataDir;
  LocalServer server;
  std::string out, err;
};

// The fetch fails with an error status: its address is in the log (the start and the
// failure), in the timeline (the same two lines) and in the recording, each time without the
// user, the password or the token.
TEST_F(RemoteConfigRun, CredentialsInTheAddressReachNoFileTheRunWrites) {
  app::AppOptions o;
  o.remoteConfigUrl = Secret("broken=1");
  o.remoteConfigDelay = 0;
  o.timeline = (dataDir / "timeline.jsonl").string();
  o.record = (dataDir / "run.rec").string();
  ASSERT_EQ(RunUntilLogged(o, "failed (ProtocolError"), 0) << err;

  const std::string plain = Plain();
  struct Written {
    std::string name, text;
    int addresses;  // lines that name the address
  };
  const std::vector<Written> files = {
      {"log", ReadAll(dataDir / "data" / "zem-cleaner.log"), 2},
      {"timeline", ReadAll(o.timeline), 2},
      {"recording", ReadAll(o.record), 1},
      {"console", out + err, 0},
  };
  for (const Written& f : files) {
    SCOPED_TRACE(f.name);
    EXPECT_FALSE(f.text.empty());
    for (const char* secret : {kUser, kPassword, kToken}) EXPECT_EQ(f.text.find(secret), std::string::npos) << secret;
    EXPECT_EQ(CountLinesWith(f.text, plain), f.addresses) << f.text.substr(0, 4000);
  }
  EXPECT_EQ(CountLinesWith(ReadAll(dataDir / "data" / "zem-cleaner.log"), "failed (ProtocolError"), 1);
}

// A headless run races through its frames far faster than real time: it ends while the fetch
// waits for its answer (or before it was even sent) and says so once, without credentials. A
// fetch that answered, even with a failure, is not awaited.
TEST_F(RemoteConfigRun, AHeadlessRunThatEndsBeforeTheAnswerSaysSo) {
  struct Case {
    const char* name;
    std::string query;
    float delay;
    int endLines;
  };
  const std::vector<Case> cases = {
      {"slow answer", "slow=1", 0, 1},
      {"not sent yet", "fast=1", 600, 1},
      {"refused", "", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    app::AppOptions o;
    o.remoteConfigDelay = c.delay;
    // Nothing listens on port 1: refused at once.
    o.remoteConfigUrl = c.query.empty() ? "http://user:pw@127.0.0.1:1/config" : Secret(c.query);
    ASSERT_EQ(c.query.empty() ? RunUntilLogged(o, "failed (ConnectionError") : Run(o, 30), 0) << err;
    EXPECT_EQ(CountLinesWith(err, kEnded), c.endLines) << err;
    if (c.endLines == 0) continue;
    EXPECT_EQ(CountLinesWith(err, std::string(kEnded) + Plain() + " answered; it ran without one"), 1) << err;
    for (const char* secret : {kUser, kPassword, kToken}) EXPECT_EQ(err.find(secret), std::string::npos) << secret;
  }
}

}  // namespace
}  // namespace zem::test
