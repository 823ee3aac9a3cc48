#pragma once
// What a run's timeline tells of its ads (the "ad" and "hub" lines): each ask of an ad break,
// each interstitial shown and closed, each hold of play; and the pacing check the end-to-end
// tests share.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace zem::test {

constexpr double kFrameSlack = 2.5 / 60.0;  // frames are 1/60 s; a step may fall either side

// One hold of play, from the timeline. Frames are 1/60 s of real time in these runs.
struct Hold {
  double game0 = 0, game1 = 0;
  long long frame0 = 0, frame1 = 0;
  int hubActions = 0;  // hub actions while it lasted
  double RealSeconds() const { return double(frame1 - frame0) / 60.0; }
};

// What the timeline tells of the ads of a run.
struct AdLines {
  std::vector<double> askedAt;  // game time of each ask
  std::vector<long long> askedFrames;
  std::vector<double> shownAt, closedAt;  // game time of each interstitial shown, closed
  std::vector<long long> closedFrames;
  std::vector<Hold> holds;
  std::set<long long> levelStartFrames;  // frames of "main:start_trash"
  bool openHold = false;
};

inline AdLines ReadAdLines(const std::vector<std::string>& lines) {
  AdLines a;
  Hold hold;
  for (const std::string& line : lines) {
    const nlohmann::json j = nlohmann::json::parse(line);
    const std::string kind = j["kind"], text = j.value("text", "");
    const double game = j["game"];
    const long long frame = j["frame"];
    if (kind == "hub") {
      if (text == "main:start_trash") a.levelStartFrames.insert(frame);
      if (a.openHold) ++hold.hubActions;
    }
    if (kind != "ad") continue;
    if (text == "break: interstitial asked for") {
      a.askedAt.push_back(game);
      a.askedFrames.push_back(frame);
    } else if (text == "interstitial shown") {
      a.shownAt.push_back(game);
    } else if (text == "interstitial closed") {
      a.closedAt.push_back(game);
      a.closedFrames.push_back(frame);
    } else if (text == "break: play held") {
      hold = Hold{game, game, frame, frame, 0};
      a.openHold = true;
    } else if (text == "break: play goes on") {
      hold.game1 = game;
      hold.frame1 = frame;
      a.holds.push_back(hold);
      a.openHold = false;
    }
  }
  return a;
}

// Asks come only after a level-complete panel, with the next level built in the same frame,
// and never before the interval has passed since the start or the last close.
inline void ExpectPaced(const AdLines& a, double interval) {
  double since = 0;
  std::size_t closed = 0;
  for (std::size_t i = 0; i < a.askedAt.size(); ++i) {
    while (closed < a.closedAt.size() && a.closedFrames[closed] < a.askedFrames[i]) since = a.closedAt[closed++];
    EXPECT_GE(a.askedAt[i] - since, interval - kFrameSlack) << "ask " << i << " at " << a.askedAt[i];
    EXPECT_EQ(a.levelStartFrames.count(a.askedFrames[i]), 1u) << "ask " << i << " is not where a level begins";
  }
}

}  // namespace zem::test
