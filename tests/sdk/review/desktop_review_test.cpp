// The store-review stand-in: answers come at the start of a later frame, as the script says;
// the null implementation refuses every flow.
#include "sdk/review/desktop_review.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "scene_test.hpp"

namespace zem::test {
namespace {

using sdk::DesktopReview;
using sdk::ReviewErrorCode;
using sdk::ReviewScript;

class ReviewStandIn : public SceneTest {};

TEST_F(ReviewStandIn, AGrantedFlowAnswersLaterAndItsLaunchIsDoneAfterTheScriptedTime) {
  auto* standIn = new DesktopReview(ReviewScript{.requestSeconds = 0.5f, .launchSeconds = 1.0f});
  sdk::Review::Use(*engine, std::unique_ptr<sdk::ReviewSdk>(standIn));
  auto client = sdk::Review::Of(*engine).CreateClient();
  auto request = client->RequestReviewFlow();
  client.reset();                   // what it handed out completes all the same
  EXPECT_FALSE(request->IsDone());  // never inside the call
  Step(20);                         // 1/3 s
  EXPECT_FALSE(request->IsDone());
  // Now 40 frames, or 2/3 s, have passed, which is beyond the scripted 0.5 s.
  Step(20);
  ASSERT_TRUE(request->IsDone());
  EXPECT_EQ(request->Error(), ReviewErrorCode::NoError);
  ASSERT_TRUE(request->Info().has_value());

  auto op = sdk::Review::Of(*engine).CreateClient()->LaunchReviewFlow(*request->Info());
  EXPECT_FALSE(op->IsDone());
  EXPECT_FALSE(op->IsSuccessful());
  // The launch lasts 1 s, or 60 frames: 59 are one short, and 61 leave a frame to spare for
  // rounding.
  Step(59);
  EXPECT_FALSE(op->IsDone());
  Step(2);
  EXPECT_TRUE(op->IsDone());
  EXPECT_TRUE(op->IsSuccessful());
  EXPECT_EQ(standIn->requests(), 1);
  EXPECT_EQ(standIn->launches(), 1);
}

TEST_F(ReviewStandIn, ScriptedFailures) {
  DesktopReview& standIn = sdk::Review::UseStandIn(*engine);
  // Zero seconds still means a later frame, so one Step is needed before the answer is there. A
  // refused request carries its error and no info.
  standIn.SetScript({.requestSeconds = 0, .requestError = ReviewErrorCode::ErrorRequestingFlow});
  auto request = sdk::Review::Of(*engine).CreateClient()->RequestReviewFlow();
  Step(1);
  ASSERT_TRUE(request->IsDone());
  EXPECT_EQ(request->Error(), ReviewErrorCode::ErrorRequestingFlow);
  EXPECT_FALSE(request->Info().has_value());

  // A failed launch is done and yet not successful, so IsDone alone does not tell how it ended.
  standIn.SetScript({.launchSeconds = 0, .launchSucceeds = false});
  auto op = sdk::Review::Of(*engine).CreateClient()->LaunchReviewFlow({});
  Step(1);
  EXPECT_TRUE(op->IsDone());
  EXPECT_FALSE(op->IsSuccessful());
}

TEST_F(ReviewStandIn, NullReviewRefusesEveryFlow) {
  sdk::Review::Use(*engine, nullptr);
  EXPECT_EQ(sdk::Review::StandIn(*engine), nullptr);
  auto request = sdk::Review::Of(*engine).CreateClient()->RequestReviewFlow();
  EXPECT_FALSE(request->IsDone());
  Step(1);
  ASSERT_TRUE(request->IsDone());
  EXPECT_EQ(request->Error(), ReviewErrorCode::ErrorRequestingFlow);
}

TEST_F(ReviewStandIn, ScriptsFromJson) {
  struct Case {
    const char* json;
    bool ok;
    // Looked for in the error text only when ok is false.
    const char* errorHas;
  };
  const Case cases[] = {
      {R"({"requestSeconds": 2, "request": "ErrorLaunchingFlow", "launchSeconds": 0, "launch": "fail"})", true, ""},
      {R"({ // comments are allowed
          })",
       true, ""},
      {R"({"request": "Maybe"})", false, "request"},
      {R"({"launch": true})", false, "launch"},
      {R"({"requestSeconds": -1})", false, "requestSeconds"},
      {R"({"wait": 1})", false, "wait: unknown key"},
      {R"([1, 2])", false, "object"},
      {R"({"requestSeconds": )", false, "object"},
  };
  for (const Case& c : cases) {
    std::string error;
    auto s = ReviewScript::FromJson(c.json, &error);
    EXPECT_EQ(s.has_value(), c.ok) << c.json;
    if (!c.ok) {
      EXPECT_NE(error.find(c.errorHas), std::string::npos) << c.json << " -> " << error;
    }
  }
  // Reads the first case again to check its values, so that case must stay at index 0. A null
  // error pointer is accepted here, and "request" takes the name of an error code, even
  // ErrorLaunchingFlow.
  auto s = ReviewScript::FromJson(cases[0].json, nullptr);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->requestError, ReviewErrorCode::ErrorLaunchingFlow);
  EXPECT_FALSE(s->launchSucceeds);
  EXPECT_FLOAT_EQ(s->requestSeconds, 2);
}

}  // namespace
}  // namespace zem::test
