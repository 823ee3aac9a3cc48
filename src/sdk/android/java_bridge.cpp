/*
 * Guards the handle types in front of whichever Java bridge an engine has, and supplies the bridge
 * that refuses everything. JavaObject answers null itself and forwards the rest to the JavaRef it
 * shares with its copies. NoneJavaBridge sends every operation to one throwing helper, and the
 * Java functions pass the engine on to the seam.
 */
#include "sdk/android/java_bridge.hpp"

#include "engine/core/engine_seam.hpp"

namespace zem::sdk {

// The what() text is built before the members are initialized, so both strings are still whole
// when read; "a.B" with "boom" gives "a.B: boom".
JavaException::JavaException(std::string javaClass, std::string message)
    : std::runtime_error(javaClass.empty() ? message
                         : message.empty() ? javaClass
                                           : javaClass + ": " + message),
      javaClass_(std::move(javaClass)),
      message_(std::move(message)) {}

JavaValue JavaObject::Call(const std::string& method, const JavaArgs& args) const {
  if (!ref_) throw JavaException("java.lang.NullPointerException", "cannot call " + method + " on null");
  return ref_->Call(method, args);
}

std::string JavaObject::ClassName() const {
  if (!ref_) throw JavaException("java.lang.NullPointerException", "a null object has no class");
  return ref_->ClassName();
}

bool JavaObject::IsSame(const JavaObject& other) const {
  // With either side null the answer is settled here, so the line below can dereference both.
  if (!ref_ || !other.ref_) return !ref_ && !other.ref_;
  // Two handles may hold different JavaRef objects for one Java object, so unequal pointers still
  // need the implementation's answer.
  return ref_ == other.ref_ || ref_->IsSame(*other.ref_);
}

JavaValue JavaProxy::Invoke(const std::string& method, const JavaArgs&) {
  throw JavaException("java.lang.UnsupportedOperationException", interfaceName_ + "." + method + " is not implemented");
}

namespace {
// Being noreturn lets the NoneJavaBridge methods end without a return value.
[[noreturn]] void NoJava(const std::string& what) {
  throw JavaException("", "there is no Java on this platform: cannot " + what);
}
}  // namespace

JavaObject NoneJavaBridge::NewObject(const std::string& className, const JavaArgs&) { NoJava("make " + className); }

JavaValue NoneJavaBridge::GetStatic(const std::string& className, const std::string& field) {
  NoJava("read " + className + "." + field);
}

JavaValue NoneJavaBridge::CallStatic(const std::string& className, const std::string& method, const JavaArgs&) {
  NoJava("call " + className + "." + method);
}

JavaObject NoneJavaBridge::NewProxy(std::shared_ptr<JavaProxy> proxy) {
  NoJava("implement " + (proxy ? proxy->interfaceName() : std::string("a null proxy")));
}

std::string DescribeJavaValue(const JavaValue& value) {
  struct Describe {
    std::string operator()(std::monostate) const { return "null"; }
    std::string operator()(bool) const { return "bool"; }
    std::string operator()(std::int32_t) const { return "int"; }
    std::string operator()(const std::string&) const { return "string"; }
    std::string operator()(const JavaObject& o) const {
      if (!o) return "null";
      try {
        return "object of " + o.ClassName();
      } catch (const JavaException&) {
        return "object";
      }
    }
    std::string operator()(const std::shared_ptr<JavaProxy>& p) const {
      return p ? "proxy of " + p->interfaceName() : "null";
    }
  };
  return std::visit(Describe{}, value);
}

namespace Java {
namespace {
using Seam = EngineSeam<JavaBridge, NoneJavaBridge>;
}  // namespace

JavaBridge& Of(Engine& engine) { return Seam::Of(engine); }
JavaBridge& Use(Engine& engine, std::unique_ptr<JavaBridge> bridge) { return Seam::Use(engine, std::move(bridge)); }

}  // namespace Java

}  // namespace zem::sdk
