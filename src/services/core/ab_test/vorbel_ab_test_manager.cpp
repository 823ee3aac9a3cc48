/*
 * Runs actions chosen by remote configuration values. Describe registers a reader that turns the
 * scene's Tests list into tests_, and OnAwake adds the built-in ads test and subscribes to the
 * event that runs OnReady. OnReady looks up each test's value and raises On for variations whose
 * Value occurs in it, Off for the others. The built-in actions and OnReady share the state behind
 * pass_: an action that finds its service absent sets ended there, which stops the rest of the
 * evaluation.
 */
#include "services/core/ab_test/vorbel_ab_test_manager.hpp"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <string_view>

#include "engine/core/log.hpp"
#include "engine/data/registry.hpp"
#include "services/ads/vorbel_advertising_manager.hpp"
#include "services/core/vorbel_analytics_manager.hpp"
#include "services/overlay/vorbel_oskin_manager.hpp"

namespace VorbelSDK {

namespace {

using nlohmann::json;
namespace ddetail = zem::data::detail;

constexpr const char* kTestsExpected =
    "list of tests [{\"Key\": \"key\", \"Variations\": [{\"Value\": \"text\", \"On\": [...], \"Off\": [...]}]}]";

// The first key of j that is not one of keys, or "".
std::string UnknownKey(const json& j, std::initializer_list<std::string_view> keys) {
  for (const auto& [key, value] : j.items()) {
    bool known = false;
    for (std::string_view k : keys) known = known || key == k;
    if (!known) return key;
  }
  return {};
}

// A required string member.
bool ReadText(const json& j, const char* name, std::string& out, std::string& error) {
  if (!j.contains(name)) {
    error = std::string(name) + ": required, found nothing";
    return false;
  }
  if (!j[name].is_string()) {
    error = std::string(name) + ": expected string, found " + ddetail::Found(j[name]);
    return false;
  }
  out = j[name].get<std::string>();
  return true;
}

// An optional action list member.
bool ReadActions(const json& j, const char* name, zem::ActionList& out, zem::data::BindContext& ctx,
                 const zem::data::Registry& registry, std::string& error) {
  if (!j.contains(name)) return true;
  if (ddetail::ReadActionList(j[name], out, ctx, registry, error)) return true;
  error = std::string(name) + ": " + error;
  return false;
}

bool ReadVariation(const json& j, Variation& out, zem::data::BindContext& ctx, const zem::data::Registry& registry,
                   std::string& error) {
  if (!j.is_object()) {
    error = "expected {\"Value\": \"text\", \"On\": [...], \"Off\": [...]}, found " + ddetail::Found(j);
    return false;
  }
  // A misspelt key is refused rather than ignored: "on" for "On" would otherwise load as a
  // variation without that action list.
  if (std::string key = UnknownKey(j, {"Value", "On", "Off"}); !key.empty()) {
    error = "unknown key \"" + key + "\" (expected \"Value\", \"On\" or \"Off\")";
    return false;
  }
  return ReadText(j, "Value", out.Value, error) && ReadActions(j, "On", out.On, ctx, registry, error) &&
         ReadActions(j, "Off", out.Off, ctx, registry, error);
}

bool ReadTest(const json& j, Test& out, zem::data::BindContext& ctx, const zem::data::Registry& registry,
              std::string& error) {
  if (!j.is_object()) {
    error = "expected {\"Key\": \"key\", \"Variations\": [...]}, found " + ddetail::Found(j);
    return false;
  }
  if (std::string key = UnknownKey(j, {"Key", "Variations"}); !key.empty()) {
    error = "unknown key \"" + key + "\" (expected \"Key\" or \"Variations\")";
    return false;
  }
  if (!ReadText(j, "Key", out.Key, error)) return false;
  // A test without variations is valid: OnReady logs its value and raises nothing.
  if (!j.contains("Variations")) return true;
  const json& list = j["Variations"];
  if (!list.is_array()) {
    error = "Variations: expected list of variations, found " + ddetail::Found(list);
    return false;
  }
  for (std::size_t i = 0; i < list.size(); ++i) {
    Variation v;
    if (!ReadVariation(list[i], v, ctx, registry, error)) {
      // For a second variation lacking Value, i is 1 and the inner text is "Value: required, found
      // nothing"; ItemError combines the two, the list name goes in front, and ReadTests wraps the
      // result once more for the test.
      error = "Variations: " + ddetail::ItemError(i, error);
      return false;
    }
    out.Variations.push_back(std::move(v));
  }
  return true;
}

bool ReadTests(const json& j, std::vector<Test>& out, zem::data::BindContext& ctx, const zem::data::Registry& registry,
               std::string& error) {
  if (!j.is_array()) {
    error = std::string("expected ") + kTestsExpected + ", found " + ddetail::Found(j);
    return false;
  }
  // Filled aside and moved to out only after the whole list has been read, so a failure leaves the
  // previous tests intact. Success replaces the list and does not append.
  std::vector<Test> tests;
  for (std::size_t i = 0; i < j.size(); ++i) {
    Test t;
    if (!ReadTest(j[i], t, ctx, registry, error)) {
      error = ddetail::ItemError(i, error);
      return false;
    }
    tests.push_back(std::move(t));
  }
  out = std::move(tests);
  return true;
}

}  // namespace

void VorbelABTestManager::Describe(zem::data::TypeBuilder<VorbelABTestManager>& t) {
  DescribeBase(t);
  // Held as a raw pointer by the reader below, so the registry must outlive that reader's calls.
  const zem::data::Registry* registry = &t.registry();
  t.Custom("Tests", kTestsExpected,
           [registry](zem::Component& c, const json& j, zem::data::BindContext& ctx, std::string& error) {
             auto* manager = dynamic_cast<VorbelABTestManager*>(&c);
             if (!manager) {
               error = "component is not of the registered type";
               return false;
             }
             return ReadTests(j, manager->tests_, ctx, *registry, error);
           });
}

// The service instance is looked up at each call, so an action can be built before its service
// exists. The closure shares ownership of pass. An absent service ends the pass only while an
// evaluation is running; outside one the flag is left alone.
template <class Service, void (Service::*Operation)()>
std::function<void()> VorbelABTestManager::ServiceAction(std::shared_ptr<Pass> pass) {
  return [pass = std::move(pass)] {
    // Instance() writes the error line that names the absent service.
    if (Service* service = Service::Instance())
      (service->*Operation)();
    else if (pass->running)
      pass->ended = true;
  };
}

void VorbelABTestManager::OnAwake() {
  using Ads = VorbelAdvertisingManager;
  using Overlay = VorbelOskinManager;
  Variation ads("ads");
  ads.On.AddListener(ServiceAction<Ads, &Ads::InitializeAds>(pass_));
  Variation oskin("oskin");
  oskin.On.AddListener(ServiceAction<Overlay, &Overlay::Initialize>(pass_));
  Variation adsoskin("adsoskin");
  adsoskin.On.AddListener(ServiceAction<Overlay, &Overlay::Initialize>(pass_));
  adsoskin.On.AddListener(ServiceAction<Ads, &Ads::InitializeAds>(pass_));
  // The built-in test goes behind the tests already in the list, so those are evaluated first.
  tests_.push_back(Test{kAdsTestKey, {std::move(ads), std::move(oskin), std::move(adsoskin)}});

  // Never unsubscribed; the handler does nothing once this manager is gone.
  VorbelAnalyticsManager::OnRemoteConfigsReady.Subscribe([self = zem::Ref<VorbelABTestManager>(this)] {
    if (VorbelABTestManager* manager = self.Get()) manager->OnReady();
  });
  zem::Log::Info("Vorbel AB Test : waiting for the remote configuration");
}

// Overwrites the shared Pass object in place, because the closures from ServiceAction hold that
// same object. If an action raises the event again, the inner call puts the saved state back at
// its end, so a failure inside it does not end the outer evaluation.
void VorbelABTestManager::OnReady() {
  zem::Log::Info("Vorbel AB Test : Ready");
  // An action may raise the event again: that evaluation keeps a pass state of its own.
  const Pass outer = *pass_;
  *pass_ = Pass{.running = true};
  const auto keepGoing = [pass = pass_] { return !pass->ended; };

  // Only the tests present now; and each test's variations as they are now, since an action
  // may add to or change the list meanwhile.
  const std::size_t count = tests_.size();
  // The second bound covers an action that shortens the list: with 3 tests at the start and 1 left
  // after the first, i = 1 ends the loop instead of indexing past the end.
  for (std::size_t i = 0; i < count && i < tests_.size() && !pass_->ended; ++i) {
    const std::string key = tests_[i].Key;
    const std::optional<std::string> value = VorbelAnalyticsManager::GetRemoteConfigsValueAsString(key);
    zem::Log::Info("Vorbel AB Test : Test '" + key + "' : '" + value.value_or("") + "'");
    // Without a value neither On nor Off is raised, although the log line above shows the value as
    // empty.
    if (!value) continue;
    const std::vector<Variation> variations = tests_[i].Variations;
    for (const Variation& v : variations) {
      // A scene action whose target was destroyed is skipped, and said so.
      const auto skipped = [&](const zem::ActionList::Entry& entry) {
        zem::Log::Warning("Vorbel AB Test : the action " + entry.name + " of variation '" + v.Value + "' of test '" +
                          key + "' was skipped: its target is gone");
      };
      // A substring match, so several variations can apply: "adsoskin" contains "ads", "oskin" and
      // "adsoskin" and raises On for all three, while "oskin" raises On for the middle one and Off
      // for the other two.
      if (value->find(v.Value) != std::string::npos) {
        zem::Log::Info("Vorbel AB Test : Variation '" + v.Value + "'");
        v.On.RaiseWhile(keepGoing, skipped);
      } else {
        v.Off.RaiseWhile(keepGoing, skipped);
      }
      // The break leaves only the variations; the test loop then stops on its own check of ended.
      if (pass_->ended) {
        zem::Log::Error("Vorbel AB Test : an action of variation '" + v.Value + "' of test '" + key +
                        "' failed; the later variations and tests are not evaluated");
        break;
      }
    }
  }
  *pass_ = outer;
}

}  // namespace VorbelSDK
