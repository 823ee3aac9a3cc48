#pragma once
// The Java bridge seam: what the services need of the Android Java world. Objects are made by
// class name, methods are called by name with a few kinds of arguments, static fields are read
// by name, and C++ objects can stand behind a Java interface (JavaProxy) and receive its calls.
//
// Each engine has one implementation, chosen by the engine's owner when a session opens
// (Java::Use):
//  - JniJavaBridge (sdk/android_jni): real JNI over a Java VM; what an Android build uses. The
//    desktop tests run it inside OpenJDK's VM against fakes written in Java.
//  - NoneJavaBridge (below): no Java at all, the desktop game. Every operation fails with a
//    JavaException, as making a Java object fails on a platform without Java.
// The default, when nothing was chosen, is NoneJavaBridge.
//
// Failures are JavaExceptions: a missing class, method or field, an argument list that no
// method takes, or an exception thrown on the Java side (its class name and message are kept).
//
// Threads: objects, calls and proxies may be used from any thread once made; the JNI
// implementation attaches threads to the VM as needed. Proxies receive their calls on whatever
// Java thread makes them. Choose the implementation on the main thread before other threads
// use it.
//
// Names: classes by their binary name, dots between packages and '$' before a nested class
// ("com.example.Outer$Callback"). Strings cross as UTF-8 on this side and UTF-16 on the Java
// side; invalid UTF-8 becomes U+FFFD.
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace zem {
class Engine;
}

namespace zem::sdk {

// The engine's Android player class; its public static field "currentActivity" is the
// activity the game runs in.
inline constexpr const char* kAndroidPlayerClass = "zem.android.Player";

class JavaException : public std::runtime_error {
 public:
  // javaClass: the Java exception's class ("java.lang.ClassNotFoundException"), or "" for a
  // failure that did not come from Java (no Java on this platform, a lost VM).
  JavaException(std::string javaClass, std::string message);
  const std::string& javaClass() const { return javaClass_; }
  // The message alone; what() is "javaClass: message" (or either alone when the other is "").
  const std::string& message() const { return message_; }

 private:
  std::string javaClass_, message_;
};

class JavaObject;
class JavaProxy;

// An argument or a result. Null is std::monostate (also an empty JavaObject or proxy pointer
// as an argument). Arguments: bool fits boolean (or Boolean, Object), int fits int (or
// Integer, Number, Object), string fits String (or CharSequence, Object), an object fits any
// parameter it is an instance of, a proxy fits its interface. Results (and the arguments a
// proxy receives): void and null give std::monostate; boolean gives bool; int, short, byte and
// char give int; an object of class String, Boolean, Integer, Short, Byte or Character gives
// the same as its value; other objects give JavaObject. Methods and fields of type long,
// float or double cannot be used.
using JavaValue = std::variant<std::monostate, bool, std::int32_t, std::string, JavaObject, std::shared_ptr<JavaProxy>>;
using JavaArgs = std::vector<JavaValue>;

// What an implementation keeps for one Java object.
class JavaRef {
 public:
  virtual ~JavaRef() = default;
  virtual JavaValue Call(const std::string& method, const JavaArgs& args) = 0;
  virtual std::string ClassName() = 0;
  virtual bool IsSame(const JavaRef& other) const = 0;
};

// A Java object, held for as long as any copy of the handle lives. Empty = Java null.
class JavaObject {
 public:
  JavaObject() = default;
  explicit JavaObject(std::shared_ptr<JavaRef> ref) : ref_(std::move(ref)) {}

  explicit operator bool() const { return bool(ref_); }
  // The implementation's handle (for bridge implementations); nullptr for null.
  JavaRef* ref() const { return ref_.get(); }
  // Calls the public instance method of that name whose parameters take args: the best fit
  // (an exact primitive, String or class match before a wider type), and on a tie the more
  // specific parameter types. Throws JavaException, also on a null object.
  JavaValue Call(const std::string& method, const JavaArgs& args = {}) const;
  // The object's runtime class ("com.example.Thing"); throws on null.
  std::string ClassName() const;
  // The same Java object (both null counts too).
  bool IsSame(const JavaObject& other) const;

 private:
  std::shared_ptr<JavaRef> ref_;
};

// A C++ implementation of a Java interface. Pass it where the interface is expected (as an
// argument, or through JavaBridge::NewProxy); every pass makes a new Java object whose calls
// of the interface's methods arrive at Invoke. Java's own methods (equals, hashCode,
// toString) are answered on the Java side by identity and never arrive. The C++ object lives
// while any Java object made for it does.
class JavaProxy {
 public:
  explicit JavaProxy(std::string interfaceName) : interfaceName_(std::move(interfaceName)) {}
  virtual ~JavaProxy() = default;
  JavaProxy(const JavaProxy&) = delete;
  JavaProxy& operator=(const JavaProxy&) = delete;

  // The Java interface this proxy implements (binary name).
  const std::string& interfaceName() const { return interfaceName_; }

  // A call from Java, on the Java thread that made it; args converted as results are. The
  // returned value goes back to Java (std::monostate for a void method). A JavaException or
  // other exception thrown here is thrown to the Java caller as a Java exception. The base
  // throws an UnsupportedOperationException naming the method.
  virtual JavaValue Invoke(const std::string& method, const JavaArgs& args);

 private:
  std::string interfaceName_;
};

class JavaBridge {
 public:
  virtual ~JavaBridge() = default;
  // A new object of className made by its public constructor that takes args.
  virtual JavaObject NewObject(const std::string& className, const JavaArgs& args = {}) = 0;
  // The public static field of className, converted as a result is.
  virtual JavaValue GetStatic(const std::string& className, const std::string& field) = 0;
  // The public static method of className that takes args.
  virtual JavaValue CallStatic(const std::string& className, const std::string& method, const JavaArgs& args = {}) = 0;
  // A Java object implementing proxy's interface.
  virtual JavaObject NewProxy(std::shared_ptr<JavaProxy> proxy) = 0;
};

// No Java: every operation throws a JavaException (javaClass "") saying so.
class NoneJavaBridge : public JavaBridge {
 public:
  JavaObject NewObject(const std::string& className, const JavaArgs& args = {}) override;
  JavaValue GetStatic(const std::string& className, const std::string& field) override;
  JavaValue CallStatic(const std::string& className, const std::string& method, const JavaArgs& args = {}) override;
  JavaObject NewProxy(std::shared_ptr<JavaProxy> proxy) override;
};

// "null", "bool", "int", "string", "object of C", "proxy of I": for messages.
std::string DescribeJavaValue(const JavaValue& value);

namespace Java {
// The engine's bridge; NoneJavaBridge when none was chosen. Main thread: a thread of the
// plug-in is handed the bridge, never the engine.
JavaBridge& Of(Engine& engine);
// Chooses the engine's bridge (nullptr = NoneJavaBridge). Main thread.
JavaBridge& Use(Engine& engine, std::unique_ptr<JavaBridge> bridge);
}  // namespace Java

}  // namespace zem::sdk
