/*
 * Holds the parts of Singleton that do not depend on the service type: finding class names,
 * writing log lines and warning about objects that have a parent. The name found at creation is
 * stored by the service and handed back for its later log lines.
 */
#include "services/core/singleton.hpp"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

namespace VorbelSDK::detail {

std::string ClassNameOf(const std::type_info& type) {
  int status = 0;
  // __cxa_demangle allocates its result with malloc, so it has to be released with free, not
  // delete.
  std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                   std::free);
  std::string name = status == 0 && demangled ? demangled.get() : type.name();
  // "VorbelSDK::VorbelSessionManager" -> "VorbelSessionManager" (template arguments aside).
  const auto args = name.find('<');
  // Searching backwards from the first '<' keeps a "::" inside template arguments from matching:
  // "A::B<C::D>" gives "B<C::D>". Without a '<', args is npos and the whole name is searched.
  const auto colon = name.rfind("::", args);
  return colon == std::string::npos ? name : name.substr(colon + 2);
}

std::string RuntimeClassName(const zem::Component& component) {
  const char* registered = component.TypeName();
  return registered && *registered ? std::string(registered) : ClassNameOf(typeid(component));
}

void ReportAbsentInstance(const std::string& className) {
  zem::Log::Error(className + ".Instance: there is no live " + className + " in the scene; the call is skipped");
}

void WriteServiceLine(zem::LogLevel level, const std::string& className, std::string_view message,
                      const zem::Object* context) {
  std::string line = "<b>[" + className + "]</b> ";
  line.append(message);
  zem::Log::Write(level, line, context);
}

void CheckSurvivesAsRoot(const zem::Object& object, const std::string& className) {
  if (object.parent())
    zem::Log::Warning(className + ": dontDestroyOnLoad keeps only root objects across scene loads; " + object.Path() +
                          " goes with its parent",
                      &object);
}

}  // namespace VorbelSDK::detail
