/*
 * Defines components for scene data tests to load and inspect. Each lists its fields, and Partner
 * also its methods, by name in a static Describe, and RegisterTestTypes enters the four types in
 * the global registry. Probe and Partner can point at each other. A test reads the outcome from
 * their public members or from the journal it lends to Partner.
 */
#pragma once
// Small component types the scene data tests load.
#include <string>
#include <vector>

#include "engine/core/component.hpp"
#include "engine/data/registry.hpp"
#include "engine/data/scene_loader.hpp"

namespace zem::test {

// Probe and Partner hold pointers to each other, so one of them has to be declared ahead.
class Partner;

enum class Mood { Calm, Busy };

// Holds one field of each supported kind; records what it saw when it was created.
class Probe : public Component {
 public:
  ZEM_COMPONENT(Probe);
  bool flag = false;
  int count = 0;
  std::uint32_t seed = 0;
  float speed = 0;
  std::string label;
  Vec2 size{0, 0};
  Vec3 offset{0, 0, 0};
  Color tint{0, 0, 0, 0};
  Quat turn{1, 0, 0, 0};
  Mood mood = Mood::Calm;
  Object* other = nullptr;
  Partner* partner = nullptr;
  const Template* level = nullptr;
  std::vector<Object*> objects;
  std::vector<Partner*> partners;
  std::vector<std::string> words;
  std::vector<const Template*> levels;
  ActionList onNext;

  // Taken once in OnCreate and not updated later, so it stays false if partner is set only after
  // creation.
  bool partnerSetAtCreate = false;
  int enables = 0;
  void OnCreate() override { partnerSetAtCreate = partner != nullptr; }
  void OnEnable() override { ++enables; }

  static void Describe(data::TypeBuilder<Probe>& t) {
    t.Field("flag", &Probe::flag)
        .Field("count", &Probe::count)
        .Field("seed", &Probe::seed)
        .Field("speed", &Probe::speed)
        .Field("label", &Probe::label)
        .Field("size", &Probe::size)
        .Field("offset", &Probe::offset)
        .Field("tint", &Probe::tint)
        .Field("turn", &Probe::turn)
        .EnumField("mood", &Probe::mood, {{"calm", Mood::Calm}, {"busy", Mood::Busy}})
        .Field("other", &Probe::other)
        .Field("partner", &Probe::partner)
        .Field("level", &Probe::level)
        .Field("objects", &Probe::objects)
        .Field("partners", &Probe::partners)
        .Field("words", &Probe::words)
        .Field("levels", &Probe::levels)
        .Field("onNext", &Probe::onNext);
  }
};

// The other end of references; its methods are called from action lists.
class Partner : public Component {
 public:
  ZEM_COMPONENT(Partner);
  Probe* back = nullptr;
  // Not owned, so the vector must outlive the calls noted in it. While it is null, calls leave no
  // entry, though Add still changes total.
  std::vector<std::string>* journal = nullptr;  // where calls are written, set by the test
  int total = 0;

  void Ping() { Note("Ping"); }
  void Add(int n) {
    total += n;
    Note("Add " + std::to_string(n));
  }
  void Say(const std::string& s) { Note("Say " + s); }
  // std::to_string writes six decimals, so Scale(1.5f) is noted as "Scale 1.500000".
  void Scale(float f) { Note("Scale " + std::to_string(f)); }
  void Toggle(bool on) { Note(on ? "Toggle on" : "Toggle off"); }
  void Greet(Partner* other) { Note("Greet " + (other ? other->object().name() : std::string("nobody"))); }

  static void Describe(data::TypeBuilder<Partner>& t) {
    t.Field("back", &Partner::back)
        .Method("Ping", &Partner::Ping)
        .Method("Add", &Partner::Add)
        .Method("Say", &Partner::Say)
        .Method("Scale", &Partner::Scale)
        .Method("Toggle", &Partner::Toggle)
        .Method("Greet", &Partner::Greet);
  }

 private:
  // The object's name comes first so that several partners can share one journal: Ping on an
  // object named door adds "door: Ping".
  void Note(const std::string& s) {
    if (journal) journal->push_back(object().name() + ": " + s);
  }
};

// A component that cannot work without its target.
class Needy : public Component {
 public:
  ZEM_COMPONENT(Needy);
  Object* target = nullptr;
  std::vector<Object*> spares;
  static void Describe(data::TypeBuilder<Needy>& t) {
    t.Field("target", &Needy::target, data::Required).Field("spares", &Needy::spares, data::Required);
  }
};

// A component with a rule across components: a limit of 1 or more needs a Partner beside it.
class Gauge : public Component {
 public:
  ZEM_COMPONENT(Gauge);
  int limit = 0;
  static void Describe(data::TypeBuilder<Gauge>& t) {
    // An empty string accepts, any other text refuses. A limit of 0 passes without a lookup; a
    // limit of 2 with no Partner gives "limit: 2 needs a Partner on the object". The gauge must
    // already be attached to its object when this runs.
    t.Field("limit", &Gauge::limit).Validate([](const Gauge& g) -> std::string {
      if (g.limit < 1 || g.object().GetComponent<Partner>()) return {};
      return "limit: " + std::to_string(g.limit) + " needs a Partner on the object";
    });
  }
};

inline void RegisterTestTypes() {
  auto& r = data::Registry::Global();
  r.Register<Probe>();
  r.Register<Partner>();
  r.Register<Needy>();
  r.Register<Gauge>();
}

}  // namespace zem::test
