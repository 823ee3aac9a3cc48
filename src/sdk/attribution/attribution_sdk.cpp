#include "sdk/attribution/attribution_sdk.hpp"

#include <algorithm>
#include <utility>

#include <nlohmann/json.hpp>

#include "engine/core/engine.hpp"
#include "engine/core/json_depth.hpp"
#include "engine/core/log.hpp"
#include "sdk/attribution/desktop_attribution.hpp"

namespace zem::sdk {
namespace {

constexpr std::size_t kMaxConversionBytes = 1024 * 1024;
constexpr int kMaxNesting = 64;

class AttributionPump : public EngineSystem {
 public:
  explicit AttributionPump(Engine& engine) : engine_(engine) {}
  void OnInput() override;
  int Order() const override { return -90; }

 private:
  Engine& engine_;
};

void EnsurePump(Engine& engine) {
  if (!engine.GetSystem<AttributionPump>()) engine.AddSystem<AttributionPump>(engine);
}

}  // namespace

std::map<std::string, std::string> ParseConversionDataText(const std::string& text) {
  std::map<std::string, std::string> out;
  if (text.size() > kMaxConversionBytes || JsonNesting(text) > kMaxNesting) return out;
  const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return out;
  for (auto& [key, value] : j.items())
    out[key] = value.is_string() ? value.get<std::string>()
                                 : value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return out;
}

namespace Attribution {
namespace {
struct Slot {
  std::unique_ptr<AttributionSdk> sdk = std::make_unique<DesktopAttribution>();
};
}  // namespace

AttributionSdk& Current() {
  Engine* e = Engine::CurrentOrNull();
  if (!e) {
    Log::Error("Attribution: no engine; the call goes to an attribution SDK that does nothing");
    static NullAttribution none;
    return none;
  }
  EnsurePump(*e);
  return *e->State<Slot>().sdk;
}

void Use(Engine& engine, std::unique_ptr<AttributionSdk> sdk) {
  engine.State<Slot>().sdk = sdk ? std::move(sdk) : std::make_unique<NullAttribution>();
  EnsurePump(engine);
}

DesktopAttribution* StandIn() {
  Engine* e = Engine::CurrentOrNull();
  if (!e) return nullptr;
  EnsurePump(*e);
  return dynamic_cast<DesktopAttribution*>(e->State<Slot>().sdk.get());
}

}  // namespace Attribution

namespace {
void AttributionPump::OnInput() {
  if (auto* slot = engine_.FindState<Attribution::Slot>()) slot->sdk->Tick();
}
}  // namespace

}  // namespace zem::sdk
