#pragma once
// DesktopReview: the store-review stand-in. There is no store on the desktop: a flow request
// completes requestSeconds of real time later with the scripted outcome; a launch writes
// "review: the store's review sheet would show now (stand-in)" and completes launchSeconds
// later, successful or not as scripted. Nothing is shown to the player and nothing is sent
// anywhere. Its log lines start with "review: ".
#include <memory>
#include <optional>
#include <string>

#include "sdk/review/review_sdk.hpp"

namespace zem::sdk {

struct ReviewScript {
  float requestSeconds = 0.5f;  // real seconds from a flow request to its answer
  ReviewErrorCode requestError = ReviewErrorCode::NoError;
  float launchSeconds = 1.0f;  // real seconds from a launch to its operation being done
  bool launchSucceeds = true;

  // { "requestSeconds": 0.5, "request": "NoError" | "ErrorRequestingFlow" | "ErrorLaunchingFlow",
  //   "launchSeconds": 1, "launch": "success" | "fail" } (every key optional; // comments
  // allowed). An unknown key, a wrong type or a negative time is an error naming the key:
  // nullopt, with *error set.
  static std::optional<ReviewScript> FromJson(const std::string& text, std::string* error);
  // The same from a file (at most 64 KiB); *error names the file.
  static std::optional<ReviewScript> FromFile(const std::string& path, std::string* error);
};

class DesktopReview : public ReviewSdk {
 public:
  DesktopReview();
  explicit DesktopReview(ReviewScript script);
  ~DesktopReview() override;

  std::unique_ptr<ReviewClient> CreateClient() override;
  void Tick() override;

  void SetScript(ReviewScript script);
  const ReviewScript& script() const;
  // Requests and launches so far, for tests.
  int requests() const;
  int launches() const;

  struct State;

 private:
  std::shared_ptr<State> s_;
};

namespace Review {
// The engine's desktop stand-in, or nullptr when another implementation was chosen (the
// app's debug keys and tests read the one the session chose).
DesktopReview* StandIn(const Engine& engine);
// Installs a new desktop stand-in as the engine's implementation (Use) and returns it: tests
// drive the stand-in they install.
DesktopReview& UseStandIn(Engine& engine);
}  // namespace Review

}  // namespace zem::sdk
