// Writes the seed inputs of the fuzz targets but the scene's: small stores and PNGs made the
// way the game makes them, the settings files of data/ for the settings readers, and texts
// shaped like the ones the attribution service and the outbox hold. Usage: fuzz_seeds <dir>
// (writes <dir>/<target>/*)
#include <signal.h>
#include <stb_image_write.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/engine.hpp"
#include "engine/core/log.hpp"
#include "engine/store/store.hpp"

namespace {

namespace fs = std::filesystem;
using namespace zem;

// Takes the bytes as they are, without text translation. A file that cannot be opened gives an
// empty string, just as an empty file does.
std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The temporary stream is flushed and closed when the statement ends. It makes no folders, so the
// parent folder must exist before the call.
void Write(const fs::path& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

// The store target's input for a main file and, when not empty, its -wal file.
std::string StoreInput(const std::string& main, const std::string& wal) {
  // The length field has two bytes, so a main file over 65535 bytes goes out alone, without its
  // log.
  if (wal.empty() || main.size() > 0xffff) return std::string(1, '\0') + main;
  // Low byte first: a main file of 4096 bytes (0x1000) gives 0x00 then 0x10, which the target
  // joins back to 4096. The log is whatever follows the main file, so it needs no length.
  return std::string(1, '\1') + char(main.size() & 0xff) + char(main.size() >> 8) + main + wal;
}

// A store at a fresh path filled by fill; killed right after when kill is set.
std::string MakeStore(const fs::path& dir, const std::function<void(KeyValueStore&)>& fill, bool kill) {
  // The calls in main share one folder, so what the previous store left there must go, or the next
  // store would open it.
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string path = (dir / "store.sqlite3").string();
  if (!kill) {
    // The store is closed at the end of this block, before its files are read below.
    KeyValueStore s(path);
    fill(s);
  } else {
    // SIGKILL ends the child without running the store's destructor, so the files stay as a crash
    // would leave them, with any -wal file still there. It takes a child process because the
    // signal would otherwise end the seed run itself.
    pid_t child = fork();
    if (child == 0) {
      KeyValueStore s(path);
      fill(s);
      ::kill(::getpid(), SIGKILL);
    }
    int status = 0;
    // The files may be read only once the child is dead; sooner, the store could be half filled.
    waitpid(child, &status, 0);
  }
  std::error_code ec;
  return StoreInput(ReadAll(path), fs::exists(path + "-wal", ec) ? ReadAll(path + "-wal") : "");
}

std::string Png(int w, int h, int channels, std::uint8_t seed) {
  std::vector<std::uint8_t> px(std::size_t(w) * h * channels);
  // A fixed pattern, so each run gives the same pixels. The sum wraps at 256: with seed 9, byte 5
  // is 9 + 185 + 11 = 205 and byte 7 is 9 + 259 + 11 = 279, kept as 23.
  for (std::size_t i = 0; i < px.size(); ++i) px[i] = std::uint8_t(seed + i * 37 + (i / 5) * 11);
  std::string out;
  // The encoder passes its output to the callback, which appends to out, so the number of pieces
  // does not matter. Rows are packed, hence a stride of w * channels.
  stbi_write_png_to_func(
      [](void* ctx, void* data, int size) { static_cast<std::string*>(ctx)->append(static_cast<char*>(data), size); },
      &out, w, h, channels, px.data(), w * channels);
  return out;
}

// The files of the source tree's data/ that a settings reader takes, by target.
struct DataSeeds {
  const char* target;
  std::vector<const char*> files;  // relative to data/; a folder stands for its .json files
};

// Copies land flat in the target's folder under their own file names. A listed file that is
// missing makes copy_file throw, which ends the program.
void CopyDataSeeds(const fs::path& out) {
  const DataSeeds seeds[] = {
      {"remote_config", {"remote_config.json"}},
      {"ads", {"settings/ads.json", "settings/scenarios"}},
      {"feedback", {"settings/feedback.json"}},
      {"privacy", {"settings/privacy.json"}},
      {"social", {"social.json"}},
  };
  const fs::path data = fs::path(ZEM_SOURCE_DIR) / "data";
  for (const DataSeeds& s : seeds) {
    fs::create_directories(out / s.target);
    for (const char* name : s.files) {
      const fs::path p = data / name;
      if (fs::is_directory(p)) {
        for (const fs::directory_entry& e : fs::directory_iterator(p))
          if (e.path().extension() == ".json")
            fs::copy_file(e.path(), out / s.target / e.path().filename(), fs::copy_options::overwrite_existing);
      } else {
        // Without overwrite_existing, a second run into the same output folder would throw here.
        fs::copy_file(p, out / s.target / p.filename(), fs::copy_options::overwrite_existing);
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <dir>\n", argv[0]);
    return 2;
  }
  const fs::path out = argv[1];
  fs::create_directories(out / "store");
  fs::create_directories(out / "texture");
  Engine engine;
  Engine::CurrentScope current(engine);
  engine.logSinks().SetStderr(false);
  // Scratch folder for MakeStore, removed once the last store is read so that only target folders
  // remain in the output.
  const fs::path work = out / "work";

  auto progress = [](KeyValueStore& s) {
    s.SetInt("Zem_cleaner_004__current_level", 3);
    s.SetInt("Zem_cleaner_004__money", 120);
    s.SetFloat("VSM_LifetimeDuration", 12.5f);
    s.SetString("name", "player");
  };
  // Values are 40 equal letters that start over after z: key0 and key26 both hold a's.
  auto many = [](KeyValueStore& s) {
    for (int i = 0; i < 60; ++i) s.SetString("key" + std::to_string(i), std::string(40, char('a' + i % 26)));
  };
  Write(out / "store" / "empty-store", MakeStore(
                                           work, [](KeyValueStore&) {}, false));
  Write(out / "store" / "progress", MakeStore(work, progress, false));
  Write(out / "store" / "sixty-keys", MakeStore(work, many, false));
  Write(out / "store" / "killed-after-set", MakeStore(work, progress, true));
  // The zero byte is the target's flag for a main file alone. The file then begins like an SQLite
  // header, but its 16th byte is 0x7f where the real header has a zero.
  Write(out / "store" / "not-a-database", std::string(1, '\0') + "SQLite format 3" + std::string(100, '\x7f'));
  fs::remove_all(work);

  Write(out / "texture" / "gray-1x1.png", Png(1, 1, 1, 9));
  Write(out / "texture" / "gray-alpha-7x5.png", Png(7, 5, 2, 1));
  Write(out / "texture" / "rgb-16x8.png", Png(16, 8, 3, 2));
  Write(out / "texture" / "rgba-32x32.png", Png(32, 32, 4, 3));
  CopyDataSeeds(out);
  fs::create_directories(out / "conversion");
  Write(out / "conversion" / "organic",
        R"({"status":"organic","install_id":"cffcc344b6b2f1b99c4ab8178c96bd74","first_launch":true})");
  // Mixes strings with a boolean, a number and a nested object; the target compares only the
  // string values with the map.
  Write(out / "conversion" / "campaign",
        R"({"af_status":"Non-organic","media_source":"test_net","campaign":"spring","is_first_launch":false,)"
        R"("cost":0.25,"extra":{"a":[1,2]}})");
  fs::create_directories(out / "outbox_row");
  Write(out / "outbox_row" / "event",
        R"({"kind":"progression","p0":"1","p1":null,"p2":null,"score":null,"status":"Start"})");
  Write(out / "outbox_row" / "ad-revenue",
        R"({"time_utc":"2024-05-01T10:00:00Z","ad_unit_id":"b19e90dc0bc0487f","ad_format":"INTER",)"
        "\n"
        R"( "revenue":0.012,"revenue_precision":"exact","network_name":"Zem Test Network"})");
  // Already holds both id keys, so the target expects this payload in the row whole, as a string.
  Write(out / "outbox_row" / "with-id", R"({"id":"x","player_id":"y","a":1})");
  // Not JSON, so the target stops after building the row and checks nothing in it.
  Write(out / "outbox_row" / "text", "a payload that is not JSON \"quoted\"\n");
  std::printf("seeds written to %s\n", out.c_str());
  return 0;
}
