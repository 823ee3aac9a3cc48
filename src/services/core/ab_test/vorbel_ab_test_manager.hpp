#pragma once
// VorbelABTestManager: switches features on and off from remote configuration. A publisher
// service (Singleton).
//
// A Test names a remote configuration key and a list of Variations; each Variation names a
// value and carries two action lists, On (run when the remote value contains the variation's
// Value: ordinal, case-sensitive substring) and Off (run when it does not). Several
// variations of one test can match the same value, and an empty Value matches every present
// value. When the remote configuration first becomes ready
// (VorbelAnalyticsManager::OnRemoteConfigsReady) every test is evaluated once, in list order,
// its variations in array order; a test whose key is absent from the configuration runs
// neither list of any variation.
//
// The scene may set up tests of its own ("Tests", below); at creation the manager appends
// its built-in test after them: key "ads", variations
//   "ads"      On: the ad manager's InitializeAds
//   "oskin"    On: the overlay manager's Initialize
//   "adsoskin" On: the overlay manager's Initialize, then the ad manager's InitializeAds
// with empty Off lists. The two managers are reached through their Instance slots when the
// actions run. The value "adsoskin" contains "ads" and "oskin" too, so it starts each of them
// twice: InitializeAds, Initialize, Initialize, InitializeAds.
//
// Log lines (information, plain engine lines without the service prefix):
//   "Vorbel AB Test : Ready"                          once per evaluation
//   "Vorbel AB Test : Test '<key>' : '<value>'"       per test ('' when the key is absent)
//   "Vorbel AB Test : Variation '<value>'"            per matching variation, before its On list
// A scene action whose target was destroyed is skipped with a warning naming the action, its
// variation and its test:
//   "Vorbel AB Test : the action Dark on Room:Zem_Theme of variation 'dark' of test 'theme'
//    was skipped: its target is gone"
// and the pass goes on. An action whose service is not in the scene logs that service's
// absence (one error line)
// and ends the evaluation there: the rest of that action list, the later variations and the
// later tests are not evaluated in that pass (one more error line says so).
//
// Tests added after the ready event are not evaluated until the event is raised again (a new
// analytics component in a reloaded scene raises it again; each raising evaluates again);
// tests added by an action during an evaluation wait for the next one too. A manager that has
// been destroyed evaluates nothing. Main thread only.
//
// Scene data:
//   {"type": "VorbelABTestManager", "Tests": [
//     {"Key": "theme", "Variations": [
//       {"Value": "dark", "On": [{"target": "Room:Zem_Theme", "method": "Dark"}], "Off": []}]}]}
// Key and Value are required strings; Variations, On and Off may be left out (empty).
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/action_list.hpp"
#include "services/core/singleton.hpp"

namespace VorbelSDK {

struct Variation {
  Variation() = default;
  // The value and two new, empty action lists.
  explicit Variation(std::string value) : Value(std::move(value)) {}

  std::string Value;  // the text the remote value must contain
  zem::ActionList On;
  zem::ActionList Off;
};

struct Test {
  std::string Key;                    // the remote configuration key to read
  std::vector<Variation> Variations;  // evaluated in this order
};

class VorbelABTestManager : public Singleton<VorbelABTestManager> {
 public:
  ZEM_COMPONENT(VorbelABTestManager);
  static void Describe(zem::data::TypeBuilder<VorbelABTestManager>& t);

  // The remote configuration key of the built-in test.
  static constexpr const char* kAdsTestKey = "ads";

  // The test list: the scene's tests, then the built-in one once the manager is created.
  // Game code may add tests until the remote configuration becomes ready.
  std::vector<Test>& Tests() { return tests_; }
  const std::vector<Test>& Tests() const { return tests_; }

 protected:
  void OnAwake() override;

 private:
  // Whether an evaluation is running and whether one of its actions has ended it. Shared
  // with the built-in actions, which may outlive the manager in a copied list.
  struct Pass {
    bool running = false;
    bool ended = false;
  };

  void OnReady();
  // An action that calls a service's operation, or ends the pass when the service is absent.
  template <class Service, void (Service::*Operation)()>
  static std::function<void()> ServiceAction(std::shared_ptr<Pass> pass);

  std::vector<Test> tests_;
  std::shared_ptr<Pass> pass_ = std::make_shared<Pass>();
};

}  // namespace VorbelSDK
