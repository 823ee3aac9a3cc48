/*
 * Plays the part of an ad SDK inside the running program: requests are recorded, answered from a
 * script read from JSON, and shown as test widgets. Apart from direct log lines, answers travel
 * through one queue in State: a request schedules a closure with a due time, and Tick runs those
 * that are due, which raise the listeners' events. Loads asked for before Initialize has finished
 * are held back and started when it does. A full-screen ad goes from a ready count through Show,
 * Refresh and Close, while banners go through UpdateBanner. Nothing is answered or counted down
 * unless Tick is called regularly.
 */
#include "sdk/ads/desktop_ads.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <initializer_list>
#include <utility>

#include <nlohmann/json.hpp>

#include "engine/core/engine.hpp"
#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/ref.hpp"
#include "engine/core/timeline.hpp"
#include "engine/store/store.hpp"
#include "engine/ui/ui.hpp"
#include "sdk/analytics/analytics_sdk.hpp"

namespace zem::sdk {
namespace {

using nlohmann::json;

// --- the script's JSON form ---------------------------------------------------------------

constexpr std::size_t kMaxScriptBytes = 1024 * 1024;

// Reads the script's JSON by hand so that an error names the exact spot. Readers return false
// after Fail, which lets callers chain them with && and stop at the first error. A missing key
// returns true and leaves the output at its default. The path grows on the way down: Format passes
// "interstitial", List makes it "interstitial.loads[1]", and a bad time inside that entry is
// reported at "interstitial.loads[1].seconds".
class ScriptReader {
 public:
  explicit ScriptReader(std::string* error) : error_(error) {}

  // Returns false whatever happens, so that a reader can end with return Fail(...). The error
  // pointer may be null, in which case the message is dropped and the failure still counts.
  bool Fail(const std::string& where, const std::string& what) {
    if (error_) *error_ = where + ": " + what;
    return false;
  }
  static std::string Found(const json& j) { return std::string("found ") + j.type_name(); }

  // j is an object holding only the given keys.
  bool Keys(const json& j, const std::string& where, std::initializer_list<const char*> keys) {
    // This must come before the keyed lookups: the readers below index a const json, which has no
    // defined result for a missing key or a value that is not an object.
    if (!j.is_object()) return Fail(where, "expected an object, " + Found(j));
    for (auto& [key, value] : j.items()) {
      bool known = false;
      for (const char* k : keys) known = known || key == k;
      // An unknown key is an error rather than ignored, so a misspelt setting cannot silently
      // leave its default in force. The message lists the accepted keys.
      if (!known) {
        std::string list;
        for (const char* k : keys) list += std::string(list.empty() ? "" : ", ") + "\"" + k + "\"";
        return Fail(Join(where, key), "unknown key (known: " + list + ")");
      }
    }
    return true;
  }
  static std::string Join(const std::string& where, const std::string& key) {
    return where.empty() ? key : where + "." + key;
  }

  // The range check runs on the double, before narrowing to float, and both ends are accepted: 0
  // and 1000000 pass, -0.5 does not. FromJson also uses this for bannerHeight, which therefore has
  // the same range.
  bool Seconds(const json& obj, const char* key, const std::string& where, float& out) {
    if (!obj.contains(key)) return true;
    const json& j = obj[key];
    if (!j.is_number() || !std::isfinite(j.get<double>()) || j.get<double>() < 0 || j.get<double>() > 1e6)
      return Fail(Join(where, key), "expected a number of seconds from 0 to 1000000, " + Found(j));
    out = j.get<float>();
    return true;
  }
  bool Money(const json& obj, const char* key, const std::string& where, double& out) {
    if (!obj.contains(key)) return true;
    const json& j = obj[key];
    if (!j.is_number() || !std::isfinite(j.get<double>()) || j.get<double>() < 0)
      return Fail(Join(where, key), "expected a number of dollars, 0 or more, " + Found(j));
    out = j.get<double>();
    return true;
  }
  bool Text(const json& obj, const char* key, const std::string& where, std::string& out) {
    if (!obj.contains(key)) return true;
    const json& j = obj[key];
    if (!j.is_string()) return Fail(Join(where, key), "expected a string, " + Found(j));
    out = j.get<std::string>();
    return true;
  }
  bool Flag(const json& obj, const char* key, const std::string& where, bool& out) {
    if (!obj.contains(key)) return true;
    const json& j = obj[key];
    if (!j.is_boolean()) return Fail(Join(where, key), "expected true or false, " + Found(j));
    out = j.get<bool>();
    return true;
  }
  bool Error(const json& obj, const char* key, const std::string& where, AdErrorCode& out) {
    if (!obj.contains(key)) return true;
    const json& j = obj[key];
    auto code = j.is_string() ? AdErrorCodeFromName(j.get<std::string>()) : std::nullopt;
    if (!code) return Fail(Join(where, key), "expected an error code name such as \"NoFill\", " + Found(j));
    out = *code;
    return true;
  }

  // Accepts a short and a long form. The string "fill" or "fail" sets just the fill flag and
  // leaves error, info and seconds at their defaults; an object may set all four.
  bool Load(const json& j, const std::string& where, AdLoadOutcome& out) {
    if (j.is_string()) {
      const std::string s = j.get<std::string>();
      if (s != "fill" && s != "fail") return Fail(where, "expected \"fill\" or \"fail\", found \"" + s + "\"");
      out.fill = s == "fill";
      return true;
    }
    if (!Keys(j, where, {"fill", "seconds", "error", "info"})) return false;
    // A placeholder that is not copied out: out.seconds is set below if the key is present. Left
    // unset, it makes the load take the script's general loadSeconds, which differs from an
    // explicit 0, meaning no delay.
    float seconds = -1;
    if (!Flag(j, "fill", where, out.fill) || !Seconds(j, "seconds", where, seconds) ||
        !Error(j, "error", where, out.error) || !Text(j, "info", where, out.failureInfo))
      return false;
    if (j.contains("seconds")) out.seconds = seconds;
    return true;
  }

  bool Display(const json& j, const std::string& where, AdDisplayOutcome& out) {
    if (j.is_string()) {
      const std::string s = j.get<std::string>();
      if (s != "show" && s != "fail") return Fail(where, "expected \"show\" or \"fail\", found \"" + s + "\"");
      out.show = s == "show";
      return true;
    }
    return Keys(j, where, {"show", "error", "info"}) && Flag(j, "show", where, out.show) &&
           Error(j, "error", where, out.error) && Text(j, "info", where, out.failureInfo);
  }

  // Reads a list with one of this class's own member functions as the reader for an entry. Entries
  // collect in a local vector that replaces out once all of them have been read, so a bad third
  // entry does not leave out holding the first two.
  template <class T, class ReadOne>
  bool List(const json& obj, const char* key, const std::string& where, std::vector<T>& out, ReadOne readOne) {
    if (!obj.contains(key)) return true;
    const json& j = obj[key];
    const std::string at = Join(where, key);
    if (!j.is_array()) return Fail(at, "expected a list, " + Found(j));
    std::vector<T> items;
    for (std::size_t i = 0; i < j.size(); ++i) {
      T item;
      if (!(this->*readOne)(j[i], at + "[" + std::to_string(i) + "]", item)) return false;
      items.push_back(std::move(item));
    }
    out = std::move(items);
    return true;
  }

  bool Format(const json& obj, const char* key, AdFormatScript& out) {
    if (!obj.contains(key)) return true;
    const json& j = obj[key];
    return Keys(j, key, {"loads", "displays", "revenue", "revenuePrecision"}) &&
           List(j, "loads", key, out.loads, &ScriptReader::Load) &&
           List(j, "displays", key, out.displays, &ScriptReader::Display) && Money(j, "revenue", key, out.revenue) &&
           Text(j, "revenuePrecision", key, out.revenuePrecision);
  }

  // A JSON null is a valid entry and means that this ad earns nothing, which lets a list mix
  // paying and non-paying ads. An object gives a reward, with absent fields keeping their
  // defaults.
  bool Reward(const json& j, const std::string& where, std::optional<AdReward>& out) {
    if (j.is_null()) {
      out.reset();
      return true;
    }
    if (!Keys(j, where, {"label", "amount"})) return false;
    AdReward r;
    if (!Text(j, "label", where, r.label)) return false;
    if (j.contains("amount")) {
      const json& a = j["amount"];
      // A number written as 5.0 is refused, because the parser stores it as floating point. The
      // upper limit of 1000000000 also keeps the cast to a 32-bit int below from overflowing.
      if (!a.is_number_integer() || a.get<long long>() < 0 || a.get<long long>() > 1000000000)
        return Fail(Join(where, "amount"), "expected a whole number from 0 to 1000000000, " + Found(a));
      r.amount = int(a.get<long long>());
    }
    out = r;
    return true;
  }

 private:
  std::string* error_;
};

// --- the widgets ----------------------------------------------------------------------------

Object& Widget(Engine& engine, Object& parent, const char* name, Vec2 anchorMin, Vec2 anchorMax, Vec2 pivot,
               Vec2 position, Vec2 sizeDelta) {
  Object& o = engine.CreateObject(name, &parent);
  o.SetLayer(kUiLayer);
  auto& rt = o.AddComponent<RectTransform>();
  rt.anchorMin = anchorMin;
  rt.anchorMax = anchorMax;
  rt.pivot = pivot;
  rt.anchoredPosition = position;
  rt.sizeDelta = sizeDelta;
  return o;
}

// The returned reference lets a caller keep hold of the component, as BuildBanner does with the
// strip it recolours later.
Image& AddImage(Object& o, Color color, const char* shape = "") {
  auto& image = o.AddComponent<Image>();
  image.color = color;
  image.shape = shape;
  return image;
}

Text& AddText(Object& o, std::string text, float size, Color color, bool bold = false) {
  auto& t = o.AddComponent<Text>();
  t.text = std::move(text);
  t.fontSize = size;
  t.color = color;
  t.bold = bold;
  return t;
}

const Vec2 kStretchMin{0, 0}, kStretchMax{1, 1}, kCentre{0.5f, 0.5f};
const Color kWhite{1, 1, 1, 1};
const Color kInk{0.11f, 0.21f, 0.34f, 1};
const Color kAccent{1.0f, 0.62f, 0.11f, 1};

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

}  // namespace

// --- the script ---------------------------------------------------------------------------

std::optional<AdScript> AdScript::FromJson(const std::string& text, std::string* error) {
  ScriptReader r(error);
  // Measured in bytes before parsing, so an oversized text costs no parsing work. A text of
  // exactly 1048576 bytes is still accepted.
  if (text.size() > kMaxScriptBytes) {
    r.Fail("ad script", "larger than 1 MiB");
    return std::nullopt;
  }
  // The arguments after the text mean no callback, no exceptions and comments allowed. With
  // exceptions off, a syntax error comes back as a discarded value, which has to be tested before
  // anything else touches j.
  const json j = json::parse(text, nullptr, false, true);
  if (j.is_discarded()) {
    r.Fail("ad script", "not valid JSON");
    return std::nullopt;
  }
  // Starts from the defaults and is filled in place. On failure the half-filled script is dropped
  // with the function's return, so the caller gets a complete script or nullopt.
  AdScript s;
  std::string consent, country = s.countryCode;
  const bool ok =
      r.Keys(j, "",
             {"initializeSeconds", "consentDialogState", "countryCode", "loadSeconds", "interstitial", "rewarded",
              "banner", "reward", "countdownSeconds", "headlessCloseSeconds", "bannerHeight", "networkName"}) &&
      r.Seconds(j, "initializeSeconds", "", s.initializeSeconds) && r.Text(j, "consentDialogState", "", consent) &&
      r.Text(j, "countryCode", "", s.countryCode) && r.Seconds(j, "loadSeconds", "", s.loadSeconds) &&
      r.Format(j, "interstitial", s.interstitial) && r.Format(j, "rewarded", s.rewarded) &&
      r.Format(j, "banner", s.banner) && r.Seconds(j, "countdownSeconds", "", s.countdownSeconds) &&
      r.Seconds(j, "headlessCloseSeconds", "", s.headlessCloseSeconds) &&
      r.Seconds(j, "bannerHeight", "", s.bannerHeight) && r.Text(j, "networkName", "", s.networkName);
  if (!ok) return std::nullopt;
  // The name is converted after the chain, and just when the key is present: otherwise consent is
  // still empty and would be looked up as if the script had given it.
  if (j.contains("consentDialogState")) {
    auto state = ConsentDialogStateFromName(consent);
    if (!state) {
      r.Fail("consentDialogState",
             "expected \"applies\", \"does_not_apply\" or \"unknown\", found \"" + consent + "\"");
      return std::nullopt;
    }
    s.consentDialogState = *state;
  }
  if (j.contains("reward")) {
    const json& rw = j["reward"];
    // The value may be a list, used one entry per rewarded ad shown, or a single reward or null,
    // which is stored as a list of one. Since Pick repeats the last entry, a single reward then
    // applies to each rewarded ad.
    if (rw.is_array()) {
      if (!r.List(j, "reward", "", s.rewards, &ScriptReader::Reward)) return std::nullopt;
    } else {
      std::optional<AdReward> one;
      if (!r.Reward(rw, "reward", one)) return std::nullopt;
      s.rewards = {one};
    }
  }
  return s;
}

// --- the stand-in -------------------------------------------------------------------------

struct DesktopAds::State {
  // Keeps the reference without using the owner, which is still being constructed when this runs.
  explicit State(const DesktopAds& owner) : owner(owner) {}
  const DesktopAds& owner;  // for its engine: the clock, the widgets, the analytics SDK
  AdScript script;
  bool windowed = false;
  std::string sdkKey;
  // Moves from None to Starting to Up and does not go back. The callback that sets Up fills
  // configuration too, so code that has seen Up may dereference it.
  enum class Init { None, Starting, Up } init = Init::None;
  std::optional<SdkConfiguration> configuration;
  bool consent = false;

  Event<const SdkConfiguration&> initialized;
  FullscreenAdEvents interstitial;
  RewardedAdEvents rewarded;
  ViewAdEvents banner, mrec;
  // Grows by one entry per Record call and is not trimmed here. Some callers add details to the
  // last entry right after recording it.
  std::vector<Request> requests;

  // Notifications and answers waiting for their time (real seconds).
  struct Scheduled {
    double due;
    std::uint64_t seq;
    std::function<void()> fn;
  };
  // The closures capture this State, or its events, by plain reference. That works because the
  // queue is a member of State and is destroyed with it, so a waiting closure cannot run
  // afterwards.
  std::vector<Scheduled> pending;
  // Numbers the queued closures in the order they were scheduled. Tick uses it to break ties
  // between equal due times and to tell new entries from those already waiting.
  std::uint64_t nextSeq = 0;
  std::vector<std::function<void()>> afterInit;  // loads asked for before the SDK was up
  bool saidEarly = false;

  // Loaded ads not yet used up, per ad unit. Loads add up: two that fill for the same unit give a
  // count of 2 and allow two shows.
  std::map<std::string, int> interstitialReady, rewardedReady;
  // Positions in the script's lists, shared by all units of a format. If unit A loads and then
  // unit B, A takes entry 0 of the loads list and B takes entry 1.
  std::size_t interstitialLoads = 0, rewardedLoads = 0, bannerLoads = 0;
  std::size_t interstitialShows = 0, rewardedShows = 0, rewardsGiven = 0;
  std::uint64_t creatives = 0;

  // The one full-screen ad now on screen. The Refs can turn up empty when the objects are removed
  // from elsewhere, so each is tested through Get before use. The flag watched turns true once, at
  // the end of the countdown, for interstitials as well as rewarded ads.
  struct OnScreen {
    AdInfo info;
    bool rewarded = false;
    double shownAt = 0;
    bool watched = false;
    std::optional<AdReward> reward;
    Ref<Object> root;
    Ref<Text> countdown;
    Ref<Button> close;
  };
  std::optional<OnScreen> showing;

  // Here visible is what the game asked for, loaded is what the script answered, and onScreen is
  // the result UpdateBanner last applied. Comparing onScreen with the new result is how a fresh
  // impression is recognised.
  struct Banner {
    BannerPosition position = BannerPosition::BottomCenter;
    Color color{1, 1, 1, 1};
    bool loaded = false, visible = false, onScreen = false;
    AdInfo info;
    Ref<Object> root;
    Ref<Image> strip;
  };
  std::map<std::string, Banner> banners;

  // Held weakly by the widgets' callbacks: they do nothing once the stand-in is gone.
  std::shared_ptr<int> alive = std::make_shared<int>(0);

  double Now() const { return owner.unscaledTime(); }

  // Negative delays count as 0. Even a delay of 0 does not call fn here: it waits for Tick, so
  // listeners are not called from inside the request that caused the event.
  void Schedule(float delay, std::function<void()> fn) {
    pending.push_back(Scheduled{Now() + std::max(0.0f, delay), nextSeq++, std::move(fn)});
  }

  // Called at the top of the requests, before any check, so refused or ignored ones are recorded
  // too. Without an engine the two times keep their defaults.
  void Record(Request::Kind kind, const std::string& adUnitId) {
    Request r{kind, adUnitId};
    if (Engine* e = owner.engine()) {
      r.gameTime = e->clock().time;
      r.realTime = e->clock().unscaledTime;
    }
    requests.push_back(std::move(r));
  }

  template <class T>
  static T Pick(const std::vector<T>& list, std::size_t index) {
    // An empty list gives the type's default outcome. Otherwise the last entry repeats once the
    // list is used up: with two entries, calls 0, 1, 2 and 3 get entries 0, 1, 1 and 1.
    if (list.empty()) return T{};
    return list[std::min(index, list.size() - 1)];
  }

  // Each call uses up a creative number, including calls for a show that is then refused, so the
  // numbers are unique but do not count the ads seen.
  AdInfo Info(const char* format, const AdFormatScript& fs, const std::string& adUnitId) {
    AdInfo info;
    info.adUnitId = adUnitId;
    info.format = format;
    info.networkName = script.networkName;
    info.networkPlacement = std::string("test-") + format + "-placement";
    info.creativeId = "test-creative-" + std::to_string(++creatives);
    info.revenue = fs.revenue;
    info.revenuePrecision = fs.revenuePrecision;
    return info;
  }

  // Revenue paid for one impression (when it earned something), and the analytics report.
  void Paid(Event<const std::string&, const AdInfo&>& event, const AdInfo& info) {
    // Written as a negated comparison so that a NaN would also count as no revenue, as 0 does.
    if (!(info.revenue > 0)) return;
    // The event is captured by reference and must therefore be a member of this State, as those
    // passed by Show and UpdateBanner are. The info is copied, because the ad may be closed by the
    // time this runs. Listeners hear of the payment before analytics does.
    Schedule(0, [this, &event, info] {
      event.Raise(info.adUnitId, info);
      if (Engine* e = owner.engine())
        Analytics::Of(*e).ReportAdImpression(
            AdImpression{info.networkName, info.adUnitId, info.format, info.revenue, "USD"});
    });
  }

  // A load asked for before the SDK is up starts once it is.
  void WhenUp(std::function<void()> start) {
    // With the SDK up, the load starts inside the caller's request. Otherwise it joins afterInit,
    // which Initialize's callback empties; the warning is logged for the first early load alone.
    if (init == Init::Up) return start();
    if (!saidEarly) {
      saidEarly = true;
      Log::Warning(init == Init::None ? "ads: a load was asked for before Initialize; it starts once the SDK is up"
                                      : "ads: a load was asked for while the SDK starts; it starts once it is up");
    }
    afterInit.push_back(std::move(start));
  }

  void StartFullscreenLoad(bool isRewarded, const std::string& adUnitId) {
    AdFormatScript& fs = isRewarded ? script.rewarded : script.interstitial;
    std::size_t& count = isRewarded ? rewardedLoads : interstitialLoads;
    // The outcome is chosen when the load starts, not when it ends. With times of 3 and 1 seconds,
    // the second load answers first but still has the second entry's outcome.
    const AdLoadOutcome o = Pick(fs.loads, count++);
    const char* format = isRewarded ? "rewarded" : "interstitial";
    AdInfo info = Info(format, fs, adUnitId);
    Schedule(o.seconds.value_or(script.loadSeconds), [this, isRewarded, adUnitId, o, info, format] {
      FullscreenAdEvents& ev = isRewarded ? static_cast<FullscreenAdEvents&>(rewarded) : interstitial;
      if (o.fill) {
        // The count goes up before the event is raised, so a listener that shows the ad straight
        // from its loaded handler finds it ready.
        ++(isRewarded ? rewardedReady : interstitialReady)[adUnitId];
        Log::Info(std::string("ads: test ") + format + " " + Quoted(adUnitId) + " loaded");
        ev.loaded.Raise(adUnitId, info);
      } else {
        Log::Info(std::string("ads: test ") + format + " " + Quoted(adUnitId) + " failed to load (" +
                  AdErrorCodeName(o.error) + ")");
        ev.loadFailed.Raise(adUnitId, AdError{o.error, AdErrorCodeName(o.error), o.failureInfo});
      }
    });
  }

  void Show(bool isRewarded, const std::string& adUnitId, const std::optional<std::string>& placement) {
    Record(isRewarded ? Request::Kind::ShowRewarded : Request::Kind::ShowInterstitial, adUnitId);
    AdFormatScript& fs = isRewarded ? script.rewarded : script.interstitial;
    const char* format = isRewarded ? "rewarded" : "interstitial";
    FullscreenAdEvents& ev = isRewarded ? static_cast<FullscreenAdEvents&>(rewarded) : interstitial;
    AdInfo info = Info(format, fs, adUnitId);
    info.placement = placement.value_or("");
    // Logs at once but reports through the queue. The outer lambda captures locals by reference
    // because it is used within Show alone; the queued one copies them and keeps a reference just
    // to the event, which belongs to State.
    auto fail = [&](AdErrorCode code, const std::string& why) {
      Log::Warning(std::string("ads: test ") + format + " " + Quoted(adUnitId) + " not shown: " + why);
      Schedule(0, [&ev, adUnitId, info, code, why] {
        ev.displayFailed.Raise(adUnitId, AdError{code, AdErrorCodeName(code), why}, info);
      });
    };
    if (init != Init::Up) return fail(AdErrorCode::FullscreenAdNotReady, "the SDK is not initialized");
    // Indexing creates an entry of 0 for a unit that was never loaded, which is why such a unit
    // can appear with 0 ready in the mediation debugger's line.
    int& ready = (isRewarded ? rewardedReady : interstitialReady)[adUnitId];
    if (ready <= 0) return fail(AdErrorCode::FullscreenAdNotReady, "no ad is loaded for this unit");
    if (showing) return fail(AdErrorCode::FullscreenAdAlreadyShowing, "another full-screen ad is on screen");
    // The refusals above leave both the loaded ad and the displays list untouched. From here on,
    // the show takes one display entry and one ready ad, even when the entry says that the display
    // fails.
    const AdDisplayOutcome d = Pick(fs.displays, (isRewarded ? rewardedShows : interstitialShows)++);
    --ready;
    if (!d.show) return fail(d.error, d.failureInfo);

    OnScreen ad;
    ad.info = info;
    ad.rewarded = isRewarded;
    ad.shownAt = Now();
    if (isRewarded) ad.reward = Pick(script.rewards, rewardsGiven++);
    if (script.rewards.empty()) ad.reward.reset();
    BuildFullscreen(ad);
    showing = std::move(ad);
    Log::Info(std::string("ads: showing a test ") + format + " " + Quoted(adUnitId) +
              (windowed ? "; close it with its button once the countdown ends" : ""));
    // Queued before the payment so that, at equal due times, the lower sequence number brings
    // displayed to the listeners first.
    Schedule(0, [&ev, adUnitId, info] { ev.displayed.Raise(adUnitId, info); });
    Paid(ev.revenuePaid, info);
    // Sets the countdown text and button state without waiting for the next Tick. In headless mode
    // with a close time of 0, this call already closes the ad, so showing may be empty when Show
    // returns.
    Refresh(Now());
  }

  void BuildFullscreen(OnScreen& ad) {
    Engine* e = owner.engine();
    if (!e) return;
    Engine& engine = *e;
    Object& root = engine.CreateObject("AdsStandIn Fullscreen");
    root.SetLayer(kUiLayer);
    root.SetSurviveSceneLoads(true);
    // Above the 900 used for banner canvases, so that the full-screen ad covers them.
    root.AddComponent<Canvas>().sortOrder = 1000;
    ad.root = &root;

    // The backdrop takes every press, so that nothing under the ad reacts.
    Object& back = Widget(engine, root, "Backdrop", kStretchMin, kStretchMax, kCentre, {0, 0}, {0, 0});
    AddImage(back, Color{0.04f, 0.06f, 0.10f, 0.97f});
    back.AddComponent<Button>();

    // As wide as the screen allows on a tall phone (the canvas is 1920 units tall, its width
    // follows the screen), its texts spanning it.
    const float cardWidth = std::min(900.0f, Canvas::Size(engine).x - 60.0f);
    Object& card = Widget(engine, root, "Card", kCentre, kCentre, kCentre, {0, 30}, {cardWidth, 1100});
    AddImage(card, Color{0.13f, 0.19f, 0.30f, 1}, "rounded");
    auto& click = card.AddComponent<Button>();
    // The click listeners hold a plain this pointer, so they must test this weak pointer before
    // touching any member.
    std::weak_ptr<int> weak = alive;
    const std::string adUnitId = ad.info.adUnitId;
    const bool isRewarded = ad.rewarded;
    click.onClick.AddListener([this, weak, isRewarded, adUnitId] {
      // A click can also arrive when no ad is showing any more; without the second test the next
      // line would read an empty optional.
      if (weak.expired() || !showing) return;
      const AdInfo info = showing->info;
      Log::Info("ads: test ad " + Quoted(adUnitId) + " clicked");
      FullscreenAdEvents& ev = isRewarded ? static_cast<FullscreenAdEvents&>(rewarded) : interstitial;
      Schedule(0, [&ev, adUnitId, info] { ev.clicked.Raise(adUnitId, info); });
    });
    AddText(Widget(engine, card, "Title", {0, 1}, {1, 1}, {0.5f, 1}, {0, -90}, {-40, 170}), "TEST AD", 130, kWhite,
            true);
    AddText(Widget(engine, card, "Format", {0, 1}, {1, 1}, {0.5f, 1}, {0, -270}, {-40, 100}),
            ad.rewarded ? "Rewarded video" : "Interstitial", 70, Color{0.62f, 0.75f, 0.85f, 1});
    Object& picture = Widget(engine, card, "Picture", kCentre, kCentre, kCentre, {0, -40}, {340, 340});
    AddImage(picture, kAccent, "circle");
    AddText(Widget(engine, picture, "Play", kStretchMin, kStretchMax, kCentre, {14, 0}, {0, 0}), "\u25B6", 170, kWhite);
    AddText(Widget(engine, card, "Network", {0, 0}, {1, 0}, {0.5f, 0}, {0, 190}, {-40, 80}), ad.info.networkName, 48,
            Color{0.85f, 0.89f, 0.94f, 1});
    AddText(Widget(engine, card, "Unit", {0, 0}, {1, 0}, {0.5f, 0}, {0, 100}, {-40, 80}), "unit " + ad.info.adUnitId,
            40, Color{0.62f, 0.68f, 0.76f, 1});

    Object& count = Widget(engine, root, "Countdown", {0, 1}, {0, 1}, {0, 1}, {50, -45}, {760, 130});
    Text& countText = AddText(count, "", 60, kWhite, true);
    countText.align = TextAlign::Left;
    ad.countdown = &countText;

    Object& close = Widget(engine, root, "Close", {1, 1}, {1, 1}, {1, 1}, {-45, -45}, {130, 130});
    AddImage(close, kWhite, "circle");
    auto& closeButton = close.AddComponent<Button>();
    // Refresh turns this on together with the object's active state when the countdown ends.
    closeButton.interactable = false;
    closeButton.onClick.AddListener([this, weak] {
      if (!weak.expired()) Close(Now());
    });
    ad.close = &closeButton;
    AddText(Widget(engine, close, "Cross", kStretchMin, kStretchMax, kCentre, {0, 6}, {0, 0}), "\u00D7", 120,
            Color{0.08f, 0.1f, 0.16f, 1}, true);
    close.SetActive(false);  // shown once the countdown has ended (Refresh)
  }

  // The end of the countdown: a rewarded ad earns its reward.
  void CheckWatched(double now) {
    OnScreen& ad = *showing;
    if (ad.watched || now - ad.shownAt < double(script.countdownSeconds)) return;
    // Set before the reward test, because interstitials and ads without a reward must also reach
    // this state for their close button to appear.
    ad.watched = true;
    if (!ad.rewarded || !ad.reward) return;
    const AdReward reward = *ad.reward;
    const AdInfo info = ad.info;
    Log::Info("ads: test rewarded " + Quoted(info.adUnitId) + " earned its reward: " + std::to_string(reward.amount) +
              " " + reward.label);
    Schedule(0, [this, reward, info] { rewarded.receivedReward.Raise(info.adUnitId, reward, info); });
  }

  // The countdown, the reward at its end, the close button; headless, the close itself.
  void Refresh(double now) {
    if (!showing) return;
    CheckWatched(now);
    OnScreen& ad = *showing;
    if (!ad.root.Get()) {  // someone removed the ad's objects: the player can no longer see it
      Close(now);
      return;
    }
    // Held at 0 once the time is over. The text rounds up: with a countdown of 5 seconds, 0.4
    // seconds in leaves 4.6 and reads 5 s, and the display reaches 1 s for the last second rather
    // than 0.
    const double remaining = std::max(0.0, double(script.countdownSeconds) - (now - ad.shownAt));
    if (Text* t = ad.countdown.Get()) {
      if (!ad.watched)
        t->text = (ad.rewarded ? "Reward in " : "Close in ") + std::to_string(int(std::ceil(remaining))) + " s";
      else if (ad.rewarded && ad.reward)
        t->text = "Reward earned: " + std::to_string(ad.reward->amount) + " " + ad.reward->label;
      else
        t->text = ad.rewarded ? "No reward this time" : "You can close the ad";
    }
    // The close button is there only once it closes the ad; until then the countdown says when.
    if (Button* b = ad.close.Get()) {
      b->interactable = ad.watched;
      if (b->object().activeSelf() != ad.watched) b->object().SetActive(ad.watched);
    }
    // Kept last because Close empties showing, which leaves the ad reference above dangling. If
    // the headless close time is shorter than the countdown, say 3 against 5, the ad closes
    // unwatched and a rewarded one earns nothing; at 5 against 5 the reward comes first.
    if (!windowed && now - ad.shownAt >= double(script.headlessCloseSeconds)) Close(now);
  }

  void Close(double now) {
    if (!showing) return;
    CheckWatched(now);  // an end that comes with the close earns the reward first
    // The ad is moved out and showing emptied before the objects are destroyed and hidden is
    // queued. By the time a hidden listener runs, this ad no longer blocks another show. A reward
    // queued by CheckWatched has the lower sequence number, so it is heard before hidden.
    OnScreen ad = std::move(*showing);
    showing.reset();
    if (Object* o = ad.root.Get()) o->Destroy();
    Log::Info(std::string("ads: test ") + ad.info.format + " " + Quoted(ad.info.adUnitId) + " closed" +
              (ad.rewarded && !ad.watched ? " before its end; no reward" : ""));
    FullscreenAdEvents& ev = ad.rewarded ? static_cast<FullscreenAdEvents&>(rewarded) : interstitial;
    const AdInfo info = ad.info;
    Schedule(0, [&ev, info] { ev.hidden.Raise(info.adUnitId, info); });
  }

  // --- banners ---
  void BuildBanner(const std::string& adUnitId, Banner& b) {
    Engine* e = owner.engine();
    if (!e) return;
    Engine& engine = *e;
    Object& root = engine.CreateObject("AdsStandIn Banner " + adUnitId, nullptr, false);
    root.SetLayer(kUiLayer);
    root.SetSurviveSceneLoads(true);
    root.AddComponent<Canvas>().sortOrder = 900;
    const bool top = b.position == BannerPosition::TopCenter;
    const float y = top ? 1.0f : 0.0f;
    Object& strip =
        Widget(engine, root, "Strip", {0, y}, {1, y}, {0.5f, y}, {0, 0}, {0, std::max(1.0f, script.bannerHeight)});
    b.strip = &AddImage(strip, b.color);
    std::weak_ptr<int> weak = alive;
    // Looks the banner up by unit on each click instead of keeping a reference to it, and copies
    // its info as it is at that moment, with the current creative.
    strip.AddComponent<Button>().onClick.AddListener([this, weak, adUnitId] {
      if (weak.expired()) return;
      auto it = banners.find(adUnitId);
      if (it == banners.end()) return;
      const AdInfo info = it->second.info;
      Log::Info("ads: test banner " + Quoted(adUnitId) + " clicked");
      Schedule(0, [this, adUnitId, info] { banner.clicked.Raise(adUnitId, info); });
    });
    const float edgeY = top ? 0.0f : 1.0f;
    AddImage(Widget(engine, strip, "Edge", {0, edgeY}, {1, edgeY}, {0.5f, edgeY}, {0, 0}, {0, 4}),
             Color{0.78f, 0.82f, 0.88f, 1});
    Object& badge = Widget(engine, strip, "Badge", {0, 0.5f}, {0, 0.5f}, {0, 0.5f}, {28, 0}, {96, 64});
    AddImage(badge, kAccent, "rounded");
    AddText(Widget(engine, badge, "Label", kStretchMin, kStretchMax, kCentre, {0, 0}, {0, 0}), "Ad", 40, kWhite, true);
    AddText(Widget(engine, strip, "Label", kStretchMin, kStretchMax, kCentre, {40, 0}, {-160, 0}),
            "TEST BANNER \u00B7 " + script.networkName, 44, kInk, true);
    b.root = &root;
  }

  // Brings the widgets in line with the banner's flags; called after a load that filled and after
  // each show, hide or colour change. Calls may come in any order: showing an unloaded banner just
  // sets visible, and the load that fills later puts it on screen.
  void UpdateBanner(const std::string& adUnitId, Banner& b) {
    const bool show = b.loaded && b.visible;
    Object* root = b.root.Get();
    // Widgets are built the first time the banner is both loaded and visible, and again if the
    // root has gone since. Hiding just deactivates them, so a later show reuses them.
    if (!root && show) {
      BuildBanner(adUnitId, b);
      root = b.root.Get();
    }
    if (Image* strip = b.strip.Get()) strip->color = b.color;
    if (root && root->activeSelf() != show) root->SetActive(show);
    // A payment belongs to a change from off screen to on screen. For a loaded banner, show, show,
    // hide, show gives two impressions, each with its own creative id.
    if (show && !b.onScreen) {
      b.info.creativeId = "test-creative-" + std::to_string(++creatives);
      Paid(banner.revenuePaid, b.info);
    }
    b.onScreen = show;
  }

  // The pointer stays valid while other banners are added, since a std::map does not move its
  // entries and none are erased here. Callers must handle null, which means CreateBanner was not
  // called for this unit.
  Banner* FindBanner(const char* what, const std::string& adUnitId) {
    auto it = banners.find(adUnitId);
    if (it != banners.end()) return &it->second;
    Log::Warning(std::string("ads: ") + what + ": no banner was created for unit " + Quoted(adUnitId) +
                 "; nothing is done");
    return nullptr;
  }
};

DesktopAds::DesktopAds() : s_(std::make_unique<State>(*this)) {}
// Defined here because the unique_ptr needs the complete State type to destroy it.
DesktopAds::~DesktopAds() = default;

// Takes effect for whatever is read from now on. Loads already scheduled keep their outcome and
// delay, and the positions in the lists are not reset, so a new script may be entered part way
// through.
void DesktopAds::SetScript(AdScript script) { s_->script = std::move(script); }
const AdScript& DesktopAds::script() const { return s_->script; }
void DesktopAds::SetWindowed(bool windowed) { s_->windowed = windowed; }
bool DesktopAds::windowed() const { return s_->windowed; }

void DesktopAds::SetSdkKey(const std::string& key) {
  s_->Record(Request::Kind::SetSdkKey, "");
  s_->sdkKey = key;
}

void DesktopAds::Initialize() {
  State& s = *s_;
  s.Record(Request::Kind::Initialize, "");
  // A repeated call once the SDK is up raises the event again, through the queue, with the
  // configuration already fixed. A repeated call while it is starting adds nothing, because the
  // pending callback will raise the event anyway.
  if (s.init == State::Init::Up) {
    const SdkConfiguration config = *s.configuration;
    s.Schedule(0, [&s, config] { s.initialized.Raise(config); });
    return;
  }
  if (s.init == State::Init::Starting) return;
  s.init = State::Init::Starting;
  // A missing key or one of another length just logs a warning; the start goes on the same way.
  if (s.sdkKey.empty())
    Log::Warning("ads: initialized without an SDK key; the stand-in starts anyway");
  else if (s.sdkKey.size() != 86)
    Log::Warning("ads: the SDK key has " + std::to_string(s.sdkKey.size()) +
                 " characters, not 86; the stand-in starts anyway");
  s.Schedule(s.script.initializeSeconds, [&s] {
    s.init = State::Init::Up;
    // Read from the script when the start-up completes, so a SetScript call during the wait still
    // decides these values, though not the delay.
    s.configuration = SdkConfiguration{s.script.consentDialogState, s.script.countryCode};
    Log::Info(std::string("ads: initialized (local stand-in: test ads only, nothing is asked of any network); "
                          "consent dialog ") +
              ConsentDialogStateName(s.configuration->consentDialogState) + ", country " +
              s.configuration->countryCode);
    auto waiting = std::move(s.afterInit);
    s.afterInit.clear();
    // The held loads start before the event is raised. They therefore take the earlier entries of
    // the script's lists, ahead of any load that an initialized listener asks for.
    for (auto& start : waiting) start();
    s.initialized.Raise(*s.configuration);
  });
}

bool DesktopAds::IsInitialized() const { return s_->init == State::Init::Up; }
Event<const SdkConfiguration&>& DesktopAds::SdkInitialized() { return s_->initialized; }
std::optional<SdkConfiguration> DesktopAds::Configuration() const { return s_->configuration; }
// A real SDK remembers the consent it was given; so does the stand-in, in the store.
bool DesktopAds::HasUserConsent() const {
  KeyValueStore* store = KeyValueStore::DefaultIfOpen();
  // An open store decides, with a missing key counting as no consent; the field in memory answers
  // when no store is open.
  return store ? store->GetInt(kUserConsentKey, 0) == 1 : s_->consent;
}
void DesktopAds::SetHasUserConsent(bool consent) {
  s_->consent = consent;
  if (KeyValueStore* store = KeyValueStore::DefaultIfOpen()) store->SetInt(kUserConsentKey, consent ? 1 : 0);
  Timeline::Note("consent", consent ? "ad user consent granted" : "ad user consent revoked");
}

void DesktopAds::ShowMediationDebugger() {
  State& s = *s_;
  // Shows no page: the state is gathered into one log line. Of the SDK key, the line gives the
  // length and not the text.
  s.Record(Request::Kind::ShowMediationDebugger, "");
  auto units = [](const std::map<std::string, int>& ready) {
    std::string out;
    for (auto& [unit, n] : ready)
      out += (out.empty() ? "" : ", ") + Quoted(unit) + " (" + std::to_string(n) + " ready)";
    return out.empty() ? std::string("none") : out;
  };
  std::string banners;
  for (auto& [unit, b] : s.banners)
    banners += (banners.empty() ? "" : ", ") + Quoted(unit) + (b.loaded ? " loaded" : " loading") +
               (b.visible ? ", shown" : ", hidden");
  Log::Info(std::string("ads: mediation debugger (stand-in; it would show this page): SDK ") +
            (s.init == State::Init::Up         ? "initialized"
             : s.init == State::Init::Starting ? "starting"
                                               : "not started") +
            ", SDK key " +
            (s.sdkKey.empty() ? "missing" : "given (" + std::to_string(s.sdkKey.size()) + " characters)") +
            ", consent dialog " +
            (s.configuration ? ConsentDialogStateName(s.configuration->consentDialogState) : "not known yet") +
            ", user consent " + (HasUserConsent() ? "yes" : "no") + "; network " + Quoted(s.script.networkName) +
            "; interstitial units: " + units(s.interstitialReady) + "; rewarded units: " + units(s.rewardedReady) +
            "; banners: " + (banners.empty() ? std::string("none") : banners));
}

FullscreenAdEvents& DesktopAds::InterstitialEvents() { return s_->interstitial; }

void DesktopAds::LoadInterstitial(const std::string& adUnitId) {
  State& s = *s_;
  s.Record(Request::Kind::LoadInterstitial, adUnitId);
  s.WhenUp([&s, adUnitId] { s.StartFullscreenLoad(false, adUnitId); });
}

bool DesktopAds::IsInterstitialReady(const std::string& adUnitId) const {
  auto it = s_->interstitialReady.find(adUnitId);
  // Uses find rather than indexing, so asking about an unknown unit does not add an entry for it.
  return s_->init == State::Init::Up && it != s_->interstitialReady.end() && it->second > 0;
}

void DesktopAds::ShowInterstitial(const std::string& adUnitId, const std::optional<std::string>& placement,
                                  const std::optional<std::string>&) {
  // The unnamed third argument is accepted for the interface and has no effect here; the placement
  // ends up in the ad's info.
  s_->Show(false, adUnitId, placement);
}

RewardedAdEvents& DesktopAds::RewardedEvents() { return s_->rewarded; }

void DesktopAds::LoadRewardedAd(const std::string& adUnitId) {
  State& s = *s_;
  s.Record(Request::Kind::LoadRewarded, adUnitId);
  s.WhenUp([&s, adUnitId] { s.StartFullscreenLoad(true, adUnitId); });
}

bool DesktopAds::IsRewardedAdReady(const std::string& adUnitId) const {
  auto it = s_->rewardedReady.find(adUnitId);
  return s_->init == State::Init::Up && it != s_->rewardedReady.end() && it->second > 0;
}

void DesktopAds::ShowRewardedAd(const std::string& adUnitId, const std::optional<std::string>& placement,
                                const std::optional<std::string>&) {
  s_->Show(true, adUnitId, placement);
}

ViewAdEvents& DesktopAds::BannerEvents() { return s_->banner; }
ViewAdEvents& DesktopAds::MRecEvents() { return s_->mrec; }

void DesktopAds::CreateBanner(const std::string& adUnitId, BannerPosition position) {
  State& s = *s_;
  s.Record(Request::Kind::CreateBanner, adUnitId);
  s.requests.back().position = position;
  // Creates the entry on the first call for a unit and reuses it on later ones. It exists at once,
  // so the banner can be shown, hidden or coloured before its load has answered.
  State::Banner& b = s.banners[adUnitId];
  b.position = position;
  b.info = s.Info("banner", s.script.banner, adUnitId);
  s.WhenUp([&s, adUnitId] {
    const AdLoadOutcome o = State::Pick(s.script.banner.loads, s.bannerLoads++);
    s.Schedule(o.seconds.value_or(s.script.loadSeconds), [&s, adUnitId, o] {
      // Captures the unit's name rather than the entry, and finds the banner again when the answer
      // is due.
      auto it = s.banners.find(adUnitId);
      if (it == s.banners.end()) return;
      State::Banner& b = it->second;
      if (o.fill) {
        b.loaded = true;
        Log::Info("ads: test banner " + Quoted(adUnitId) + " loaded");
        // Runs before the event so that a banner already asked for is on screen, with its final
        // creative id, when loaded is raised. Its payment is merely queued by this call, so
        // listeners hear loaded first.
        s.UpdateBanner(adUnitId, b);
        s.banner.loaded.Raise(adUnitId, b.info);
      } else {
        Log::Info("ads: test banner " + Quoted(adUnitId) + " failed to load (" + AdErrorCodeName(o.error) + ")");
        // A failed load is not retried here; another load needs a new CreateBanner call.
        s.banner.loadFailed.Raise(adUnitId, AdError{o.error, AdErrorCodeName(o.error), o.failureInfo});
      }
    });
  });
}

void DesktopAds::SetBannerBackgroundColor(const std::string& adUnitId, Color color) {
  State& s = *s_;
  s.Record(Request::Kind::SetBannerBackgroundColor, adUnitId);
  // Relies on Record having just added this request as the last entry.
  s.requests.back().color = color;
  if (State::Banner* b = s.FindBanner("background colour", adUnitId)) {
    b->color = color;
    s.UpdateBanner(adUnitId, *b);
  }
}

void DesktopAds::ShowBanner(const std::string& adUnitId) {
  State& s = *s_;
  s.Record(Request::Kind::ShowBanner, adUnitId);
  if (State::Banner* b = s.FindBanner("show", adUnitId)) {
    b->visible = true;
    s.UpdateBanner(adUnitId, *b);
  }
}

void DesktopAds::HideBanner(const std::string& adUnitId) {
  State& s = *s_;
  s.Record(Request::Kind::HideBanner, adUnitId);
  if (State::Banner* b = s.FindBanner("hide", adUnitId)) {
    b->visible = false;
    s.UpdateBanner(adUnitId, *b);
  }
}

void DesktopAds::Tick() {
  State& s = *s_;
  // Read once, so that all closures of this call and the final Refresh are judged against the same
  // time.
  const double now = s_->Now();
  // Only what was waiting when this frame began: an answer asked for by a handler now goes
  // out at the next frame at the earliest.
  const std::uint64_t limit = s.nextSeq;
  for (;;) {
    // Picks the earliest due closure, then the lowest sequence number, scanning afresh for each
    // one. With due times 1.0, 0.5 and 0.5 and sequence numbers 4, 7 and 6, the order is 6, 7, 4.
    auto best = s.pending.end();
    for (auto it = s.pending.begin(); it != s.pending.end(); ++it)
      if (it->seq < limit && it->due <= now &&
          (best == s.pending.end() || it->due < best->due || (it->due == best->due && it->seq < best->seq)))
        best = it;
    if (best == s.pending.end()) break;
    // Moved out and erased before the call, because fn may schedule more work. That can reallocate
    // the vector and would invalidate the iterator.
    std::function<void()> fn = std::move(best->fn);
    s.pending.erase(best);
    fn();
  }
  // Comes after the queue, so what Refresh schedules, such as a reward or hidden, is delivered by
  // a later Tick.
  s.Refresh(now);
}

std::vector<DesktopAds::Request> DesktopAds::Requests() const { return s_->requests; }

std::vector<DesktopAds::Request> DesktopAds::Requests(Request::Kind kind) const {
  std::vector<Request> out;
  for (const Request& r : s_->requests)
    if (r.kind == kind) out.push_back(r);
  return out;
}

std::optional<AdInfo> DesktopAds::Showing() const {
  return s_->showing ? std::optional<AdInfo>(s_->showing->info) : std::nullopt;
}

// Works whatever the countdown says, unlike the ad's own button. A rewarded ad closed this way
// before its end earns nothing, and with no ad showing the call does nothing.
void DesktopAds::CloseAd() { s_->Close(s_->Now()); }

Object* DesktopAds::FullscreenAdObject() const { return s_->showing ? s_->showing->root.Get() : nullptr; }
Button* DesktopAds::FullscreenAdCloseButton() const { return s_->showing ? s_->showing->close.Get() : nullptr; }

Object* DesktopAds::BannerObject(const std::string& adUnitId) const {
  auto it = s_->banners.find(adUnitId);
  // Null for an unknown unit, and also for a banner whose widgets have not been built yet. A
  // hidden banner that was shown before still returns its inactive object.
  return it == s_->banners.end() ? nullptr : it->second.root.Get();
}

}  // namespace zem::sdk
