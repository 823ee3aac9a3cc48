// Events shipped to a real ClickHouse server: Debian's clickhouse-server started on
// 127.0.0.1 with a throwaway directory, the tables of scripts/clickhouse_tables.sql, the
// game playing two levels with the collector configured, killed once while a batch is in
// the middle of being delivered (the server has taken it, the game has not seen the
// answer), started again for three more levels, with interstitials between levels; afterwards
// every analytics event and every ad revenue record is in ClickHouse once its rows are folded
// by id, each kind with its columns, the revenue records match the ad impressions, and the
// outbox is empty.
//
// Skipped, saying so, where clickhouse-server is not installed (scripts/deps.sh installs it).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/shipping_bridge.hpp"
#include "engine/core/engine.hpp"
#include "engine/store/outbox.hpp"
#include "engine/store/store.hpp"
#include "local_server.hpp"
#include "scene_test.hpp"
#include "sdk/analytics/analytics_sdk.hpp"
#include "services/core/shipped_records.hpp"

extern char** environ;

namespace zem::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The server: $ZEM_CLICKHOUSE_SERVER when set, else clickhouse-server on the usual paths.
std::string FindServer() {
  if (const char* chosen = std::getenv("ZEM_CLICKHOUSE_SERVER"))
    return ::access(chosen, X_OK) == 0 ? std::string(chosen) : std::string();
  std::vector<std::string> dirs = {"/usr/sbin", "/usr/bin", "/usr/local/bin"};
  if (const char* path = std::getenv("PATH")) {
    std::stringstream ss(path);
    for (std::string d; std::getline(ss, d, ':');) dirs.push_back(d);
  }
  for (const std::string& d : dirs) {
    const fs::path p = fs::path(d) / "clickhouse-server";
    if (::access(p.c_str(), X_OK) == 0) return p.string();
  }
  return "";
}

int FreePort() {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  int port = -1;
  if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  ::close(s);
  return port;
}

pid_t Spawn(const std::vector<std::string>& args, const fs::path& log) {
  std::vector<char*> argv;
  std::vector<std::string> copy = args;
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

// A ClickHouse server of its own, in a throwaway directory, stopped with the object.
class ClickHouse {
 public:
  bool Start(const std::string& exe, const fs::path& dir, std::string* why) {
    dir_ = dir;
    port_ = FreePort();
    fs::create_directories(dir / "data");
    fs::create_directories(dir / "tmp");
    std::ofstream(dir / "users.xml") << "<yandex><profiles><default></default></profiles>"
                                        "<users><default><password></password><networks><ip>127.0.0.1</ip>"
                                        "</networks><profile>default</profile><quota>default</quota></default>"
                                        "</users><quotas><default></default></quotas></yandex>\n";
    std::ofstream(dir / "config.xml") << "<yandex>\n"
                                         "  <logger><level>warning</level><console>1</console></logger>\n"
                                         "  <http_port>"
                                      << port_
                                      << "</http_port>\n"
                                         "  <listen_host>127.0.0.1</listen_host>\n"
                                         "  <path>"
                                      << (dir / "data").string()
                                      << "/</path>\n"
                                         "  <tmp_path>"
                                      << (dir / "tmp").string()
                                      << "/</tmp_path>\n"
                                         "  <users_config>"
                                      << (dir / "users.xml").string()
                                      << "</users_config>\n"
                                         "  <default_profile>default</default_profile>\n"
                                         "  <default_database>default</default_database>\n"
                                         "  <mark_cache_size>5368709120</mark_cache_size>\n"
                                         "</yandex>\n";
    pid_ = Spawn({exe, "--config-file=" + (dir / "config.xml").string()}, dir / "server.log");
    if (pid_ <= 0) {
      *why = "cannot start " + exe;
      return false;
    }
    httplib::Client client("127.0.0.1", port_);
    for (int i = 0; i < 600; ++i) {  // a minute at most
      if (auto res = client.Get("/ping"); res && res->status == 200) return true;
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        *why = "clickhouse-server exited at start; see " + (dir / "server.log").string();
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    *why = "clickhouse-server did not answer on port " + std::to_string(port_);
    return false;
  }
  ~ClickHouse() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      for (int i = 0; i < 300 && ::waitpid(pid_, &status, WNOHANG) != pid_; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      if (::waitpid(pid_, &status, WNOHANG) == 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
      }
    }
  }
  // Runs a statement; the answer's body, or an empty string with *ok false.
  std::string Query(const std::string& sql, bool* ok = nullptr) {
    httplib::Client client("127.0.0.1", port_);
    client.set_read_timeout(60, 0);
    auto res = client.Post("/", sql, "text/plain");
    const bool good = res && res->status == 200;
    if (ok) *ok = good;
    if (!good) ADD_FAILURE() << sql << ": " << (res ? res->body : std::string("no answer"));
    return good ? res->body : "";
  }
  long long Number(const std::string& sql) { return std::atoll(Query(sql).c_str()); }
  int port() const { return port_; }

 private:
  fs::path dir_;
  int port_ = -1;
  pid_t pid_ = -1;
};

// Stands between the game and ClickHouse: passes every batch on, and holds the answer to
// one batch that ClickHouse has already taken until the test lets go.
class Proxy {
 public:
  explicit Proxy(int clickhousePort) {
    local.server.Post(".*", [this, clickhousePort](const httplib::Request& req, httplib::Response& res) {
      httplib::Client client("127.0.0.1", clickhousePort);
      client.set_read_timeout(60, 0);
      auto answer = client.Post(req.target.c_str(), req.body, "text/plain");
      std::vector<std::string> ids;
      std::stringstream lines(req.body);
      for (std::string line; std::getline(lines, line);)
        if (!line.empty()) ids.push_back(json::parse(line)["id"]);
      int number;
      {
        std::lock_guard lock(mutex);
        batches.push_back(ids);
        number = int(batches.size());
      }
      if (answer && number == holdBatch) {
        held = true;
        while (!release && !local.stopping()) local.Linger(0.01);
      }
      res.status = answer ? answer->status : 502;
      res.set_content(answer ? answer->body : "no answer", "text/plain");
    });
  }
  LocalServer local;
  std::mutex mutex;
  std::vector<std::vector<std::string>> batches;
  int holdBatch = 2;
  std::atomic<bool> held{false}, release{false};
};

int CountLines(const fs::path& p) {
  std::ifstream in(p);
  int n = 0;
  for (std::string line; std::getline(in, line);) n += !line.empty();
  return n;
}

std::vector<std::string> ReadStatements(const fs::path& sqlFile) {
  std::ifstream in(sqlFile);
  std::string all, line;
  while (std::getline(in, line)) {
    const auto dash = line.find("--");
    all += (dash == std::string::npos ? line : line.substr(0, dash)) + "\n";
  }
  std::vector<std::string> out;
  std::stringstream ss(all);
  for (std::string stmt; std::getline(ss, stmt, ';');)
    if (stmt.find_first_not_of(" \t\r\n") != std::string::npos) out.push_back(stmt);
  return out;
}

TEST(ClickHouseCollector, EveryEventAndAdRevenueRecordArrivesOnceAcrossAKilledRun) {
  const std::string server = FindServer();
  if (server.empty()) GTEST_SKIP() << "clickhouse-server is not installed here (scripts/deps.sh installs it)";
  const fs::path dir = TempDir("clickhouse");
  ClickHouse ch;
  std::string why;
  ASSERT_TRUE(ch.Start(server, dir / "server", &why)) << why;
  for (const std::string& stmt : ReadStatements(SourcePath("scripts/clickhouse_tables.sql"))) ch.Query(stmt);

  // Records an earlier run left in the game's outbox: a revenue record and a design event,
  // written with the definitions the game ships them with.
  const fs::path data = dir / "game";
  fs::create_directories(data);
  std::set<std::string> earlier;
  {
    Engine engine;
    Engine::CurrentScope current(engine);
    KeyValueStore store((data / "store.sqlite3").string());
    Outbox outbox(store);
    VorbelSDK::AdRevenueRecord record;
    record.time = 1767225600;
    record.network = "earlier";
    record.ad_unit = "unit-0";
    record.format = "banner";
    record.revenue = 0.0625;
    record.precision = "estimated";
    if (auto id = outbox.Add(VorbelSDK::AdRevenueRecord::kKind, record.Payload())) earlier.insert(*id);
    sdk::AnalyticsEvent design;
    design.kind = sdk::AnalyticsEvent::Kind::Design;
    design.id = "earlier:design";
    design.value = 2.5f;
    if (auto id = outbox.Add("event", app::EventPayload(design, 1767225600))) earlier.insert(*id);
  }
  ASSERT_EQ(earlier.size(), 2u);
  // Ads between levels: interstitials (each paid for by the ad stand-in) once 3 s have passed.
  const fs::path remoteConfig = dir / "remote_config.json";
  std::ofstream(remoteConfig) << R"({"ads": "ads", "minAdsTime": "3"})";

  Proxy proxy(ch.port());
  ASSERT_TRUE(proxy.local.Start());
  const std::string exe = ZEM_CLEANER_EXE;
  auto game = [&](const std::string& collector) {
    return Spawn({exe, "--headless", "--autoplay", "3", "--data-dir", data.string(), "--collector", collector,
                  "--remote-config", remoteConfig.string(), "--remote-config-delay", "0.1"},
                 dir / "game.log");
  };

  // First run: killed while ClickHouse has taken the second batch and the game waits for
  // the answer.
  const pid_t first = game(proxy.local.Url("/"));
  ASSERT_GT(first, 0);
  for (int i = 0; i < 600 && !proxy.held; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_TRUE(proxy.held) << "no second batch came";
  ::kill(first, SIGKILL);
  int status = 0;
  ::waitpid(first, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  proxy.release = true;
  std::vector<std::string> cutShort;
  {
    std::lock_guard lock(proxy.mutex);
    cutShort = proxy.batches[1];
  }

  // Second run, the same data directory and collector: it sends what the first left and
  // plays on; its orderly end delivers the rest.
  const pid_t second = game(proxy.local.Url("/"));
  ASSERT_GT(second, 0);
  ::waitpid(second, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

  {
    Engine engine;
    Engine::CurrentScope current(engine);
    KeyValueStore store((data / "store.sqlite3").string());
    EXPECT_EQ(Outbox(store).Count(), 0u) << "everything was delivered";
  }
  // The batch the kill cut short was sent again by the second run.
  std::multiset<std::string> sent;
  {
    std::lock_guard lock(proxy.mutex);
    for (const auto& batch : proxy.batches) sent.insert(batch.begin(), batch.end());
  }
  for (const std::string& id : cutShort) EXPECT_EQ(sent.count(id), 2u) << id;

  // Every event recorded by either run (the stand-in's file holds them all) and the earlier
  // one, once after folding, each kind with its columns.
  const long long events = CountLines(data / "analytics.jsonl");
  EXPECT_EQ(ch.Number("SELECT count() FROM zem_events FINAL"), events + 1);
  EXPECT_EQ(ch.Number("SELECT uniqExact(id) FROM zem_events"), events + 1);
  EXPECT_EQ(ch.Number("SELECT uniqExact(player_id) FROM zem_events"), 1);
  EXPECT_EQ(ch.Number("SELECT countIf(time < toDateTime('2025-01-01 00:00:00')) FROM zem_events FINAL"), 0)
      << "every row has its time";
  EXPECT_EQ(ch.Number("SELECT count() FROM zem_events FINAL WHERE kind = 'progression' AND status = 'Complete' "
                      "AND p0 != ''"),
            6);  // three levels, twice
  EXPECT_EQ(ch.Number("SELECT count() FROM zem_events FINAL WHERE kind = 'progression' AND status = 'Start'"), 6);
  EXPECT_EQ(ch.Query("SELECT event_id, toString(value) FROM zem_events FINAL WHERE kind = 'design'"),
            "earlier:design\t2.5\n");
  const long long impressions = ch.Number("SELECT count() FROM zem_events FINAL WHERE kind = 'ad_impression'");
  EXPECT_GE(impressions, 2) << "interstitials were shown";
  EXPECT_EQ(ch.Number("SELECT count() FROM zem_events FINAL WHERE kind = 'ad_impression' AND (network = '' OR "
                      "ad_unit = '' OR format = '' OR revenue IS NULL OR currency = '')"),
            0);

  // The revenue records the ad manager wrote match the impressions the analytics SDK
  // reported, one for one: network, unit, format and revenue.
  const std::string byImpression = " GROUP BY network, ad_unit, format ORDER BY network, ad_unit, format FORMAT TSV";
  const std::string ilrd = ch.Query(
      "SELECT network, ad_unit, format, count(), toString(round(sum(revenue), 6)) FROM zem_ilrd FINAL "
      "WHERE network != 'earlier'" +
      byImpression);
  EXPECT_EQ(ilrd, ch.Query("SELECT network, ad_unit, format, count(), toString(round(sum(revenue), 6)) FROM "
                           "zem_events FINAL WHERE kind = 'ad_impression'" +
                           byImpression));
  EXPECT_NE(ilrd.find("Zem Test Network\tb19e90dc0bc0487f\tinterstitial\t"), std::string::npos) << ilrd;
  EXPECT_EQ(ch.Number("SELECT count() FROM zem_ilrd FINAL WHERE network != 'earlier'"), impressions);
  EXPECT_EQ(ch.Number("SELECT count() FROM zem_ilrd FINAL WHERE precision = '' OR placement IS NULL OR "
                      "application_id != 'com.zem.cleaner' OR creative_id = '' OR currency != 'USD' OR "
                      "time < toDateTime('2025-01-01 00:00:00') OR payload != ''"),
            1)  // the earlier record, which has no application id
      << ch.Query("SELECT * FROM zem_ilrd FINAL FORMAT JSONEachRow");
  EXPECT_EQ(ch.Query("SELECT network, ad_unit, format, toString(revenue), precision FROM zem_ilrd FINAL "
                     "WHERE network = 'earlier' FORMAT TSV"),
            "earlier\tunit-0\tbanner\t0.0625\testimated\n");
  EXPECT_EQ(ch.Number("SELECT uniqExact(player_id) FROM zem_ilrd"), 1);

  proxy.local.Stop();
  fs::remove_all(dir);
}

}  // namespace
}  // namespace zem::test
