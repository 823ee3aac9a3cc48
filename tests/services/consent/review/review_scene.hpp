#pragma once
// The review block of the default scene (ReviewCanvas: both dialogs, the three managers) with
// the session tracker, loaded on its own into a fresh engine.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/core/object.hpp"
#include "engine/data/registry.hpp"
#include "engine/data/scene_loader.hpp"
#include "engine/ui/ui.hpp"
#include "engine/ui/ui_types.hpp"
#include "scene_test.hpp"
#include "sdk/attribution/desktop_attribution.hpp"
#include "sdk/review/desktop_review.hpp"
#include "services/consent/review/review_types.hpp"
#include "services/consent/review/vorbel_auto_review.hpp"
#include "services/consent/review/vorbel_feedback_manager.hpp"
#include "services/consent/review/vorbel_feedback_prompt.hpp"
#include "services/consent/review/vorbel_review_prompt.hpp"
#include "services/consent/review/vorbel_reviews_manager.hpp"
#include "services/core/service_types.hpp"

namespace zem::test {

class ReviewScene : public SceneTest {
 protected:
  // The game's press feedback on the buttons (Zem_Btn, the click sound) belongs to the game,
  // which these tests leave out: taken off the block before it loads.
  static void WithoutGameParts(nlohmann::json& object) {
    auto& components = object["components"];
    for (auto it = components.begin(); it != components.end();) {
      if ((*it)["type"] == "Zem_Btn") {
        it = components.erase(it);
        continue;
      }
      it->erase("onPointerDown");
      it->erase("onPointerUp");
      ++it;
    }
    if (object.contains("children"))
      for (auto& child : object["children"]) WithoutGameParts(child);
  }
  // Loads the block into the current engine; false (with the loader's error) when it fails.
  ::testing::AssertionResult Load() {
    // The stand-ins the session builds (the shipped settings give them their defaults).
    sdk::Review::UseStandIn(*engine);
    sdk::Attribution::UseStandIn(*engine);
    RegisterUiTypes(data::Registry::Global());
    RegisterServiceTypes(data::Registry::Global());
    RegisterReviewTypes(data::Registry::Global());
    std::ifstream in(SourcePath("data/scene.json"));
    std::stringstream text;
    text << in.rdbuf();
    // The scene file may carry comments, as the loader allows.
    const nlohmann::json scene = nlohmann::json::parse(text.str(), nullptr, true, /*ignore_comments=*/true);
    nlohmann::json objects = nlohmann::json::array();
    for (const auto& o : scene["objects"])
      if (o["name"] == "ReviewCanvas" || o["name"] == "VorbelSession") {
        objects.push_back(o);
        WithoutGameParts(objects.back());
      }
    if (objects.size() != 2) return ::testing::AssertionFailure() << "no ReviewCanvas or VorbelSession in the scene";
    const data::LoadResult r = data::LoadSceneText(*engine, nlohmann::json({{"objects", objects}}).dump(),
                                                   SourcePath("data/scene.json"), SourcePath("data"));
    if (!r.ok) return ::testing::AssertionFailure() << r.error;
    reviews = VorbelSDK::VorbelReviewsManager::Instance();
    feedback = VorbelSDK::VorbelFeedbackManager::Instance();
    if (!reviews || !feedback) return ::testing::AssertionFailure() << "a manager is missing";
    reviewPrompt = reviews->Prompt();
    feedbackPrompt = feedback->Prompt();
    autoReview = engine->Find("ReviewCanvas/AutoReview")->GetComponent<VorbelSDK::VorbelAutoReview>();
    if (!reviewPrompt || !feedbackPrompt || !autoReview) return ::testing::AssertionFailure() << "a dialog is missing";
    return ::testing::AssertionSuccess();
  }
  static float Scale(const Component* c) { return c->object().transform().localScale().x; }
  float PanelScale(const Component* prompt) const {
    return prompt->object().children().front()->transform().localScale().x;
  }
  static float Alpha(const Component* prompt) { return prompt->object().GetComponent<CanvasGroup>()->alpha; }
  static bool Shown(const Component* prompt) { return prompt->object().activeSelf(); }

  VorbelSDK::VorbelReviewsManager* reviews = nullptr;
  VorbelSDK::VorbelFeedbackManager* feedback = nullptr;
  VorbelSDK::VorbelReviewPrompt* reviewPrompt = nullptr;
  VorbelSDK::VorbelFeedbackPrompt* feedbackPrompt = nullptr;
  VorbelSDK::VorbelAutoReview* autoReview = nullptr;
};

}  // namespace zem::test
