#pragma once
// The base of the long-lived publisher services. Each service class T derives from
// Singleton<T> and gets:
//  - one instance slot per class, held by the current engine (a new engine starts empty);
//  - at creation: when the slot already holds a live instance, the newcomer's whole scene
//    object is destroyed and nothing else runs for it (OnAwake included; the engine gives
//    a destroyed object no further notifications). Otherwise the newcomer takes the slot,
//    sets className, survives scene loads when dontDestroyOnLoad is set, and runs OnAwake;
//  - Log, Warning and Error: one engine log line "<b>[className]</b> message" with the
//    service's object as the line's context.
// A service class does not override OnCreate (it is final here); its start-up is OnAwake.
//
// Instance() is the live instance, or nullptr after one error line naming the service: a
// caller tests the pointer and skips its operation rather than failing. Main thread only.
#include <string>
#include <string_view>

#include "engine/core/component.hpp"
#include "engine/core/engine.hpp"
#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/ref.hpp"
#include "engine/data/registry.hpp"

namespace VorbelSDK {

namespace detail {
template <class T>
struct SingletonSlot {
  zem::Ref<T> instance;
};
// The component's runtime class name: its registered type name, else its C++ class name
// without namespaces.
std::string RuntimeClassName(const zem::Component& component);
// T's C++ class name without namespaces.
std::string ClassNameOf(const std::type_info& type);
void ReportAbsentInstance(const std::string& className);
void WriteServiceLine(zem::LogLevel level, const std::string& className, std::string_view message,
                      const zem::Object* context);
// A warning when a service that should survive scene loads is not a root object.
void CheckSurvivesAsRoot(const zem::Object& object, const std::string& className);
}  // namespace detail

template <class T>
class Singleton : public zem::Component {
 public:
  // The live instance of T, or nullptr (with one error line) when there is none.
  static T* Instance() {
    zem::Engine* e = zem::Engine::CurrentOrNull();
    auto* slot = e ? e->FindState<detail::SingletonSlot<T>>() : nullptr;
    if (T* t = slot ? slot->instance.Get() : nullptr) return t;
    detail::ReportAbsentInstance(detail::ClassNameOf(typeid(T)));
    return nullptr;
  }

  // Scene field: the service's object survives the loading of another scene.
  bool dontDestroyOnLoad = false;

  // Registers the base's scene field for a service type.
  template <class Builder>
  static void DescribeBase(Builder& t) {
    t.Field("dontDestroyOnLoad", &Singleton::dontDestroyOnLoad);
  }

 protected:
  // The start-up hook of the instance that won the slot; runs at the end of its creation.
  virtual void OnAwake() {}

  void Log(std::string_view message) const { Write(zem::LogLevel::Info, message); }
  void Log(const char* message) const { Write(zem::LogLevel::Info, message ? message : ""); }
  void Warning(std::string_view message) const { Write(zem::LogLevel::Warning, message); }
  void Warning(const char* message) const { Write(zem::LogLevel::Warning, message ? message : ""); }
  void Error(std::string_view message) const { Write(zem::LogLevel::Error, message); }
  void Error(const char* message) const { Write(zem::LogLevel::Error, message ? message : ""); }

  // The name of this instance's runtime class, set at creation; empty before.
  std::string className;

 private:
  void OnCreate() final {
    auto& slot = engine().template State<detail::SingletonSlot<T>>();
    if (slot.instance.Get()) {
      object().Destroy();
      return;
    }
    slot.instance = object().template GetComponent<T>();
    className = detail::RuntimeClassName(*this);
    if (dontDestroyOnLoad) {
      object().SetSurviveSceneLoads(true);
      detail::CheckSurvivesAsRoot(object(), className);
    }
    OnAwake();
  }

  void Write(zem::LogLevel level, std::string_view message) const {
    detail::WriteServiceLine(level, className, message, objectOrNull());
  }
};

}  // namespace VorbelSDK
