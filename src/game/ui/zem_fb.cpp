/*
 * Starts the social SDK, or reports activation to it, on creation, and turns its show and hide
 * notices into a hold on scaled time.
 */
#include "game/ui/zem_fb.hpp"

#include "engine/core/engine.hpp"
#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "sdk/social/social_sdk.hpp"

void Zem_fb::OnCreate() {
  zem::sdk::SocialSdk& sdk = zem::sdk::Social::Of(engine());
  if (sdk.IsInitialized()) {
    sdk.ActivateApp();
  } else {
    const zem::Ref<Zem_fb> self(this);
    sdk.Init(
        [self] {
          if (Zem_fb* fb = self.Get()) fb->InitCallback();
        },
        [self](bool shown) {
          if (Zem_fb* fb = self.Get()) fb->OnHideUnity(shown);
        });
  }
  // The component has to outlive its scene: the SDK callbacks reach it through a Ref, and its
  // destruction would end a hold still standing.
  object().SetSurviveSceneLoads(true);
}

void Zem_fb::InitCallback() {
  zem::sdk::SocialSdk& sdk = zem::sdk::Social::Of(engine());
  // The callback alone does not prove success, so the SDK is asked again.
  if (sdk.IsInitialized())
    sdk.ActivateApp();
  else
    zem::Log::Info(kInitFailed);
}

void Zem_fb::OnHideUnity(bool isGameShown) {
  if (isGameShown)
    cover_.Release();
  else if (!cover_.holding())
    cover_ = engine().HoldScaledTime("social");
}
