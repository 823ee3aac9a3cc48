#pragma once
// The Java bridge over JNI: the implementation an Android build uses, and the one the desktop
// tests run inside OpenJDK's VM.
//
// A process has at most one Java VM, so everything below the bridge objects is process-wide:
// the VM, the class loader classes are looked up in, the helper classes, the table of proxies.
// Bridge objects are cheap handles onto it; the objects they make stay usable after the bridge
// that made them is gone. The VM is never destroyed.
//
// The bridge needs its two helper classes (zem.android.MemberLookup and
// zem.android.NativeInvocationHandler, compiled with it into kHelperJar) on the class path of
// the VM; on Android they are packaged with the application.
//
// Members are looked up by reflection on every call (no cache): meant for the few calls of a
// plug-in bridge, not for work per frame.
#include <memory>
#include <string>
#include <vector>

#include "sdk/android/java_bridge.hpp"

struct JavaVM_;

namespace zem::sdk {

namespace jni {
class Vm;
}

struct JvmOptions {
  // Where the bridge's helper classes are; the jar built with the bridge by default.
  std::string helperClassPath;
  // More class path entries (jars or class folders), after the helper classes.
  std::vector<std::string> classPath;
  // More VM options ("-Xmx64m"). The VM is always started with -Xrs (the host process keeps
  // its signals) and -XX:+DisableAttachMechanism.
  std::vector<std::string> options;
};

class JniJavaBridge : public JavaBridge {
 public:
  // The helper jar built with the bridge ("" when it was not built).
  static const char* const kHelperJar;

  // A bridge over the process's VM, starting it with options on the first call. When a VM
  // runs already (started here before, or by someone else), options are not used. nullptr,
  // with the reason in *error, when the VM cannot be started or the helper classes are
  // missing; a failed start is not retried. Call from the thread that will keep using Java
  // (the main thread): the VM attaches it for good.
  static std::unique_ptr<JniJavaBridge> StartVm(const JvmOptions& options, std::string* error = nullptr);
  // A bridge over a VM that runs already (Android: the one given to JNI_OnLoad). Classes are
  // looked up with the class loader that found the helper classes from the calling thread, so
  // call it where the application's classes are visible (JNI_OnLoad, the main thread).
  static std::unique_ptr<JniJavaBridge> Attach(JavaVM_* vm, std::string* error = nullptr);

  JavaObject NewObject(const std::string& className, const JavaArgs& args = {}) override;
  JavaValue GetStatic(const std::string& className, const std::string& field) override;
  JavaValue CallStatic(const std::string& className, const std::string& method, const JavaArgs& args = {}) override;
  JavaObject NewProxy(std::shared_ptr<JavaProxy> proxy) override;

  // Proxies whose native side is still held (the Java object not yet known to be collected).
  static std::size_t LiveProxies();

 private:
  explicit JniJavaBridge(std::shared_ptr<jni::Vm> vm) : vm_(std::move(vm)) {}
  std::shared_ptr<jni::Vm> vm_;
};

}  // namespace zem::sdk
