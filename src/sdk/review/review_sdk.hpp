#pragma once
// The store's in-app review seam. ReviewSdk is what the reviews manager calls; each engine has
// one implementation, chosen by the engine's owner when a session opens (Review::Use):
//  - DesktopReview, the stand-in (desktop_review.hpp), whose answers its settings choose. The
//    default when nothing was chosen.
//  - NullReview: every flow request fails with ErrorRequestingFlow.
//
// The shape is the store's: a client requests a review flow, which completes later with either
// the review information the launch needs or an error code; launching the flow with that
// information returns an operation that is polled for being done and for having succeeded.
// Results are delivered on the frame thread at the start of a frame, never inside the call
// that asked for them. Main thread only.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/core/engine_seam.hpp"

namespace zem {
class Engine;
}

namespace zem::sdk {

enum class ReviewErrorCode : std::int32_t {
  NoError = 0,
  ErrorRequestingFlow = 1,
  ErrorLaunchingFlow = 2,
};
// "NoError", "ErrorRequestingFlow", "ErrorLaunchingFlow"; "Unknown" for other values.
const char* ReviewErrorCodeName(ReviewErrorCode code);
std::optional<ReviewErrorCode> ReviewErrorCodeFromName(const std::string& name);

// What a successful flow request hands to the launch (opaque to callers).
struct ReviewInfo {
  std::string token;
};

// A flow request: pending until done; then either the error code NoError with info, or
// another code.
class ReviewFlowRequest {
 public:
  bool IsDone() const { return done_; }
  ReviewErrorCode Error() const { return error_; }
  // The review information of a request that is done with NoError; nullopt otherwise.
  const std::optional<ReviewInfo>& Info() const { return info_; }
  // For implementations: ends the request (once; later calls are ignored).
  void Complete(ReviewErrorCode error, std::optional<ReviewInfo> info);

 private:
  bool done_ = false;
  ReviewErrorCode error_ = ReviewErrorCode::NoError;
  std::optional<ReviewInfo> info_;
};

// A launched flow: done once the player has left the review sheet (or it failed to show).
class ReviewLaunchOperation {
 public:
  bool IsDone() const { return done_; }
  bool IsSuccessful() const { return done_ && successful_; }
  // For implementations: ends the operation (once; later calls are ignored).
  void Complete(bool successful);

 private:
  bool done_ = false;
  bool successful_ = false;
};

class ReviewClient {
 public:
  virtual ~ReviewClient() = default;
  // Starts a flow request; it completes at the start of a later frame.
  virtual std::shared_ptr<ReviewFlowRequest> RequestReviewFlow() = 0;
  // Launches the flow with the information of a completed request.
  virtual std::shared_ptr<ReviewLaunchOperation> LaunchReviewFlow(const ReviewInfo& info) = 0;
};

// Given its engine by the seam (Use): engine() is where its callbacks and widgets go.
class ReviewSdk : public EngineBound {
 public:
  virtual ~ReviewSdk() = default;
  // A new client; it may be dropped once its requests and operations were handed out (they
  // complete all the same).
  virtual std::unique_ptr<ReviewClient> CreateClient() = 0;
  // Called by the engine once per frame, at its start, on the main thread.
  virtual void Tick() {}
};

class NullReview : public ReviewSdk {
 public:
  std::unique_ptr<ReviewClient> CreateClient() override;
  void Tick() override;

  struct Pending;

 private:
  std::shared_ptr<Pending> pending_;
};

namespace Review {
// The engine's implementation: NullReview until the session (or a test) chooses one with Use.
ReviewSdk& Of(Engine& engine);
// Chooses the engine's implementation (replacing the previous one; nullptr = NullReview); from
// then on it is ticked once a frame.
ReviewSdk& Use(Engine& engine, std::unique_ptr<ReviewSdk> sdk);
}  // namespace Review

}  // namespace zem::sdk
