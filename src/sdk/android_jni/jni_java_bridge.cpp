/*
 * Carries calls between C++ and Java over JNI, in both directions. An outgoing call turns its
 * arguments into Java objects, asks a Java helper class to choose the member by reflection, and
 * then calls it through the JNI function that fits the types the helper reports. An incoming call
 * arrives at a native method with a numeric id, which leads to the C++ proxy. One Vm is shared by
 * the bridges and object handles of the process and holds the class cache and the proxy table.
 * StartVm or Attach must succeed first, since they load the helpers and register the native
 * methods.
 */
#include "sdk/android_jni/jni_java_bridge.hpp"

#include <jni.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string_view>
#include <unordered_map>

#ifndef ZEM_JAVA_HELPER_JAR
#define ZEM_JAVA_HELPER_JAR ""
#endif

namespace zem::sdk {

const char* const JniJavaBridge::kHelperJar = ZEM_JAVA_HELPER_JAR;

namespace jni {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// UTF-8 to UTF-16; a byte that does not start a well-formed sequence becomes one U+FFFD.
std::u16string Utf16(std::string_view s) {
  std::u16string out;
  // Enough for any input: one to three bytes give one unit and four bytes give two, so the units
  // never outnumber the bytes.
  out.reserve(s.size());
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const std::size_t n = s.size();
  std::size_t i = 0;
  // True when the byte k places ahead exists and has the continuation form 10xxxxxx. The bounds
  // test comes first, so a sequence cut off at the end of the text is never read past.
  auto cont = [&](std::size_t k) { return i + k < n && (p[i + k] & 0xC0) == 0x80; };
  while (i < n) {
    char32_t c = kReplacement;
    std::size_t len = 1;
    const unsigned char b = p[i];
    if (b < 0x80) {
      c = b;
    } else if (b >= 0xC2 && b <= 0xDF && cont(1)) {
      c = char32_t(b & 0x1F) << 6 | (p[i + 1] & 0x3F);
      len = 2;
    } else if (b >= 0xE0 && b <= 0xEF && cont(1) && cont(2)) {
      c = char32_t(b & 0x0F) << 12 | char32_t(p[i + 1] & 0x3F) << 6 | (p[i + 2] & 0x3F);
      // Refuses overlong forms and encoded surrogates. len stays 1 on refusal, so E0 80 80 becomes
      // three U+FFFD: one for the lead byte and one for each continuation byte, which cannot start
      // a sequence either.
      if (c >= 0x800 && (c < 0xD800 || c > 0xDFFF))
        len = 3;
      else
        c = kReplacement;
    } else if (b >= 0xF0 && b <= 0xF4 && cont(1) && cont(2) && cont(3)) {
      c = char32_t(b & 0x07) << 18 | char32_t(p[i + 1] & 0x3F) << 12 | char32_t(p[i + 2] & 0x3F) << 6 |
          (p[i + 3] & 0x3F);
      // Refuses overlong forms and values beyond Unicode's end, such as F4 90 80 80, which would
      // be 0x110000.
      if (c >= 0x10000 && c <= 0x10FFFF)
        len = 4;
      else
        c = kReplacement;
    }
    i += len;
    // Splits a character above the 16-bit range into a surrogate pair. For U+1F600 the rest is
    // 0xF600: its high bits 0x3D give D83D and its low ten bits 0x200 give DE00.
    if (c >= 0x10000) {
      c -= 0x10000;
      out.push_back(char16_t(0xD800 + (c >> 10)));
      out.push_back(char16_t(0xDC00 + (c & 0x3FF)));
    } else {
      out.push_back(char16_t(c));
    }
  }
  return out;
}

// UTF-16 to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string Utf8(const jchar* s, std::size_t n) {
  std::string out;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    char32_t c = s[i];
    // A high surrogate counts only with a low one right after it, and the pair is then consumed
    // together. D83D DE00 gives 0x10000 + 0xF400 + 0x200, which is U+1F600. A half on its own
    // falls to the next branch.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = kReplacement;
    }
    if (c < 0x80) {
      out.push_back(char(c));
    } else if (c < 0x800) {
      out.push_back(char(0xC0 | (c >> 6)));
      out.push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(char(0xE0 | (c >> 12)));
      out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(char(0x80 | (c & 0x3F)));
    } else {
      out.push_back(char(0xF0 | (c >> 18)));
      out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(char(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

// Local references made inside one operation go when it ends.
class LocalFrame {
 public:
  // Asks for 16 references more than the caller names, as room for those made by the helpers it
  // calls. A refused frame leaves a Java exception pending, which has to be cleared before C++
  // carries on.
  LocalFrame(JNIEnv* env, std::size_t capacity) : env_(env) {
    pushed_ = env_->PushLocalFrame(jint(capacity + 16)) == 0;
    if (!pushed_) {
      env_->ExceptionClear();
      throw JavaException("java.lang.OutOfMemoryError", "no room for local references");
    }
  }
  ~LocalFrame() {
    // Frees the local references made since the push, so none of them may leave the scope. What
    // must outlive it is turned into a C++ value or a global reference first.
    if (pushed_) env_->PopLocalFrame(nullptr);
  }
  LocalFrame(const LocalFrame&) = delete;
  LocalFrame& operator=(const LocalFrame&) = delete;

 private:
  JNIEnv* env_;
  bool pushed_ = false;
};

// Detaches a thread that the bridge attached, when the thread ends.
struct AttachedThread {
  // Stays null until the bridge itself attaches the thread.
  JavaVM* vm = nullptr;
  ~AttachedThread() {
    if (vm) vm->DetachCurrentThread();
  }
};

// Instance uses the target object and takes the class from it; the other two have no target and go
// by class name.
enum class Target { Instance, Static, Constructor };

// One letter per argument for the Java helper, since boxing hides whether a value began as a
// primitive. The cases follow the order of the alternatives in JavaValue and must change with it.
// Empty handles count as null, so (true, 7, "a", empty object) gives "ZISN".
char KindOf(const JavaValue& v) {
  switch (v.index()) {
    case 1:
      return 'Z';
    case 2:
      return 'I';
    case 3:
      return 'S';
    case 4:
      return std::get<JavaObject>(v) ? 'L' : 'N';
    case 5:
      return std::get<std::shared_ptr<JavaProxy>>(v) ? 'L' : 'N';
    default:
      return 'N';
  }
}

std::string DescribeArgs(const JavaArgs& args) {
  std::string s;
  for (const JavaValue& a : args) s += (s.empty() ? "" : ", ") + DescribeJavaValue(a);
  return s;
}

}  // namespace

// Must be owned by a shared_ptr, because Wrap gives each object handle a share of it through
// shared_from_this.
class Vm : public std::enable_shared_from_this<Vm> {
 public:
  explicit Vm(JavaVM* vm) : vm_(vm) {}

  JavaVM* vm() const { return vm_; }

  // This thread's environment, attaching the thread (as a daemon, detached when it ends).
  JNIEnv* Env() {
    if (JNIEnv* env = EnvOrNull()) return env;
    throw JavaException("", "this thread cannot be attached to the Java VM");
  }
  // Reports failure as null instead of throwing, which destructors depend on. Only a detached
  // thread is attached; another error from GetEnv is final.
  JNIEnv* EnvOrNull() noexcept {
    JNIEnv* env = nullptr;
    const jint rc = vm_->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6);
    if (rc == JNI_OK) return env;
    if (rc != JNI_EDETACHED) return nullptr;
    JavaVMAttachArgs args{JNI_VERSION_1_6, const_cast<char*>("native"), nullptr};
    if (vm_->AttachCurrentThreadAsDaemon(reinterpret_cast<void**>(&env), &args) != JNI_OK) return nullptr;
    // Reached only after the bridge has attached the thread. Threads that Java started, or that
    // someone else attached, return earlier and are therefore never detached from here.
    thread_local AttachedThread attached;
    attached.vm = vm_;
    return env;
  }

  // Finds the helper classes and the members the bridge uses; false with a reason.
  bool Init(JNIEnv* env, std::string& error);

  // Throws the pending Java exception, if any, as a JavaException (and clears it).
  void Check(JNIEnv* env) {
    if (!env->ExceptionCheck()) return;
    jthrowable t = env->ExceptionOccurred();
    // JNI allows very few calls while an exception is pending, so it is cleared before the class
    // and message are asked for. Those calls run Java code that can throw as well; such a second
    // exception is dropped and the default text stays.
    env->ExceptionClear();
    std::string cls = "java.lang.Throwable", message;
    jclass c = env->GetObjectClass(t);
    if (auto* name = static_cast<jstring>(env->CallObjectMethod(c, classGetName_)); name && !env->ExceptionCheck())
      cls = String(env, name);
    env->ExceptionClear();
    if (auto* m = static_cast<jstring>(env->CallObjectMethod(t, throwableGetMessage_)); m && !env->ExceptionCheck())
      message = String(env, m);
    env->ExceptionClear();
    env->DeleteLocalRef(c);
    env->DeleteLocalRef(t);
    throw JavaException(cls, message);
  }

  std::string String(JNIEnv* env, jstring s) {
    // The length comes from Java, so a NUL inside the text is kept. Reading UTF-16 units avoids
    // JNI's own UTF functions, which use a modified UTF-8 that writes NUL and characters above
    // U+FFFF differently.
    const jsize n = env->GetStringLength(s);
    const jchar* chars = env->GetStringChars(s, nullptr);
    if (!chars) {
      env->ExceptionClear();
      return {};
    }
    std::string out = Utf8(chars, std::size_t(n));
    env->ReleaseStringChars(s, chars);
    return out;
  }

  jstring NewString(JNIEnv* env, std::string_view s) {
    const std::u16string u = Utf16(s);
    // Passes an explicit length, so the text may hold NUL characters and needs no terminator.
    jstring j = env->NewString(reinterpret_cast<const jchar*>(u.data()), jsize(u.size()));
    Check(env);
    return j;
  }

  // The class of that binary name, loaded and initialized by the bridge's class loader.
  // A global reference, kept for the life of the process.
  jclass FindClass(JNIEnv* env, const std::string& name) {
    {
      // The lock covers the cache lookup but not the loading below. Loading runs static
      // initializers, which can call back into native code and reach this method again, and the
      // mutex is not recursive.
      std::lock_guard lock(classesMutex_);
      if (auto it = classes_.find(name); it != classes_.end()) return it->second;
    }
    LocalFrame frame(env, 4);
    jstring jname = NewString(env, name);
    // Class.forName takes the dotted binary name as it is, and the stored loader makes the result
    // independent of the calling thread. JNIEnv's FindClass wants slashes and, on a thread
    // attached from native code, would search the system loader.
    jobject local = env->CallStaticObjectMethod(classClass_, forName_, jname, JNI_TRUE, loader_);
    Check(env);
    auto global = static_cast<jclass>(env->NewGlobalRef(local));
    std::lock_guard lock(classesMutex_);
    // Two threads may have loaded the same class meanwhile. The first entry wins and the later
    // thread deletes its own global reference, so a jclass already handed out stays valid.
    auto [it, added] = classes_.emplace(name, global);
    if (!added) env->DeleteGlobalRef(global);
    return it->second;
  }

  std::string ClassName(JNIEnv* env, jclass cls) {
    auto* name = static_cast<jstring>(env->CallObjectMethod(cls, classGetName_));
    Check(env);
    return name ? String(env, name) : std::string();
  }

  JavaObject Wrap(JNIEnv* env, jobject local);

  // A new local reference for the value (nullptr for null).
  jobject ToJava(JNIEnv* env, const JavaValue& v) {
    jobject o = nullptr;
    switch (v.index()) {
      case 1:
        o = env->CallStaticObjectMethod(booleanClass_, booleanValueOf_, jboolean(std::get<bool>(v)));
        break;
      case 2:
        o = env->CallStaticObjectMethod(integerClass_, integerValueOf_, jint(std::get<std::int32_t>(v)));
        break;
      case 3:
        return NewString(env, std::get<std::string>(v));
      case 4:
        // A fresh local reference is made even though a global one exists, so the caller can treat
        // all results alike.
        if (JavaRef* r = std::get<JavaObject>(v).ref()) return env->NewLocalRef(Global(*r));
        return nullptr;
      case 5:
        return NewProxyObject(env, std::get<std::shared_ptr<JavaProxy>>(v));
      default:
        return nullptr;
    }
    Check(env);
    return o;
  }

  // A value for a Java reference, by its runtime class.
  JavaValue FromJava(JNIEnv* env, jobject o) {
    // Must come before the type tests: JNI's IsInstanceOf answers true for null with any class, so
    // null would otherwise pass for a String.
    if (!o) return std::monostate{};
    if (env->IsInstanceOf(o, stringClass_)) return String(env, static_cast<jstring>(o));
    JavaValue v;
    if (env->IsInstanceOf(o, booleanClass_))
      v = bool(env->CallBooleanMethod(o, booleanValue_));
    else if (env->IsInstanceOf(o, integerClass_))
      v = std::int32_t(env->CallIntMethod(o, intValue_));
    else if (env->IsInstanceOf(o, shortClass_))
      v = std::int32_t(env->CallShortMethod(o, shortValue_));
    else if (env->IsInstanceOf(o, byteClass_))
      v = std::int32_t(env->CallByteMethod(o, byteValue_));
    else if (env->IsInstanceOf(o, characterClass_))
      v = std::int32_t(env->CallCharMethod(o, charValue_));
    else
      return Wrap(env, o);
    // If an unboxing call threw, the value read is meaningless, so it must not be returned before
    // this check.
    Check(env);
    return v;
  }

  jobject NewProxyObject(JNIEnv* env, const std::shared_ptr<JavaProxy>& proxy) {
    if (!proxy) return nullptr;
    jclass iface = FindClass(env, proxy->interfaceName());
    jlong id;
    {
      std::lock_guard lock(proxiesMutex_);
      // The proxy is entered in the table before its Java object exists, so a call through that
      // object finds it from the start.
      id = nextProxyId_++;
      proxies_.emplace(id, proxy);
    }
    // Not under the lock: making a proxy gives back the handles of collected ones.
    jobject o = env->CallStaticObjectMethod(handlerClass_, newProxy_, iface, id);
    if (env->ExceptionCheck()) {
      // No Java object exists to give this id back, so the entry would keep the C++ proxy alive
      // for good. Check then throws the Java exception.
      Release(id);
      Check(env);
    }
    return o;
  }

  std::shared_ptr<JavaProxy> FindProxy(jlong id) {
    std::lock_guard lock(proxiesMutex_);
    auto it = proxies_.find(id);
    // Returns a share, not a plain pointer, so the proxy survives a call in progress even if its
    // id is released meanwhile.
    return it == proxies_.end() ? nullptr : it->second;
  }
  void Release(jlong id) {
    // Locals are destroyed in reverse order, so declaring this before the lock is what delays the
    // proxy's destructor. That destructor is arbitrary code and could come back for the same
    // mutex. An unknown id is ignored.
    std::shared_ptr<JavaProxy> gone;  // destroyed after the lock is let go
    std::lock_guard lock(proxiesMutex_);
    if (auto it = proxies_.find(id); it != proxies_.end()) {
      gone = std::move(it->second);
      proxies_.erase(it);
    }
  }
  std::size_t LiveProxies() {
    std::lock_guard lock(proxiesMutex_);
    return proxies_.size();
  }

  // The member that takes args, called; for a constructor, the new object.
  JavaValue Invoke(Target how, jobject target, const std::string& className, const std::string& name,
                   const JavaArgs& args);

  JavaValue GetStatic(const std::string& className, const std::string& field);

  // Throws a Java exception of javaClass (a RuntimeException when that is no Throwable with a
  // String constructor) to the Java caller of a native method.
  void ThrowToJava(JNIEnv* env, const std::string& javaClass, const std::string& message) noexcept;

  static jobject Global(const JavaRef& ref);

 private:
  // The handles below are filled by Init and only read afterwards, so threads use them without a
  // lock. The global class references also keep the classes loaded, which the method ids depend
  // on.
  JavaVM* vm_;
  // Null stands for the bootstrap loader, which Class.forName accepts.
  jobject loader_ = nullptr;
  jclass classClass_ = nullptr, objectClass_ = nullptr, stringClass_ = nullptr, booleanClass_ = nullptr,
         integerClass_ = nullptr, shortClass_ = nullptr, byteClass_ = nullptr, characterClass_ = nullptr,
         throwableClass_ = nullptr, runtimeExceptionClass_ = nullptr, lookupClass_ = nullptr, handlerClass_ = nullptr;
  jmethodID forName_ = nullptr, classGetName_ = nullptr, classGetClassLoader_ = nullptr, booleanValueOf_ = nullptr,
            booleanValue_ = nullptr, integerValueOf_ = nullptr, intValue_ = nullptr, shortValue_ = nullptr,
            byteValue_ = nullptr, charValue_ = nullptr, throwableGetMessage_ = nullptr, findMethod_ = nullptr,
            findConstructor_ = nullptr, findStaticField_ = nullptr, shape_ = nullptr, fieldShape_ = nullptr,
            newProxy_ = nullptr;

  std::mutex classesMutex_;
  std::unordered_map<std::string, jclass> classes_;

  std::mutex proxiesMutex_;
  // Holds the share that keeps a proxy alive on behalf of Java, whose side knows just the id. An
  // entry goes when Java releases the id or when making the Java object failed.
  std::unordered_map<jlong, std::shared_ptr<JavaProxy>> proxies_;
  // Ids count up and are not reused, so a late call with a released id finds nothing instead of
  // reaching a different proxy.
  jlong nextProxyId_ = 1;
};

namespace {

// Owns one global reference, because a local one would be valid only on its own thread and until
// its frame ends. The share of Vm keeps the VM access usable for as long as the handle lives.
class JniRef final : public JavaRef {
 public:
  JniRef(std::shared_ptr<Vm> vm, jobject global) : vm_(std::move(vm)), ref_(global) {}
  ~JniRef() override {
    // The last copy of a handle can go on any thread, which may be attached just for this. The
    // variant that does not throw is used because this is a destructor.
    if (JNIEnv* env = vm_->EnvOrNull()) env->DeleteGlobalRef(ref_);
  }
  JavaValue Call(const std::string& method, const JavaArgs& args) override {
    return vm_->Invoke(Target::Instance, ref_, "", method, args);
  }
  std::string ClassName() override {
    JNIEnv* env = vm_->Env();
    LocalFrame frame(env, 2);
    return vm_->ClassName(env, env->GetObjectClass(ref_));
  }
  bool IsSame(const JavaRef& other) const override {
    const auto* o = dynamic_cast<const JniRef*>(&other);
    JNIEnv* env = o ? vm_->EnvOrNull() : nullptr;
    // Two global references to one Java object can have different values, so the VM must compare
    // them. A handle of another bridge, or a thread without an environment, counts as not the
    // same.
    return env && env->IsSameObject(ref_, o->ref_);
  }
  jobject get() const { return ref_; }

 private:
  std::shared_ptr<Vm> vm_;
  jobject ref_;
};

// The process's VM, once made. Never destroyed, not even at exit: the VM's daemon threads may
// still call the native methods then.
std::mutex gStartMutex;
// Guarded by gStartMutex, as are the two start variables below. It is set only after Init has
// succeeded, so a Vm found here is ready for use.
std::shared_ptr<Vm>& gVm = *new std::shared_ptr<Vm>();
std::atomic<Vm*> gVmRaw{nullptr};  // for the native methods; set once, before any proxy exists
// A failed start is remembered: later StartVm calls return the first error without trying again,
// even with other options.
bool gStartTried = false;
std::string gStartError;

// Entry point for calls Java makes on a proxy. It looks up the C++ object by id, converts the
// arguments, calls Invoke with no bridge lock held, and converts the result back. The arguments
// are C++ values by then, so the proxy may keep them and may call Java itself.
jobject JNICALL NativeInvoke(JNIEnv* env, jclass, jlong id, jstring method, jobjectArray args) {
  Vm* vm = gVmRaw.load(std::memory_order_acquire);
  std::shared_ptr<JavaProxy> proxy = vm->FindProxy(id);
  if (!proxy) {
    vm->ThrowToJava(env, "java.lang.IllegalStateException", "the native side of this proxy is gone");
    return nullptr;
  }
  // A C++ exception must not unwind through the Java frames that called this function, so each
  // kind is caught and raised again as a Java one. JavaException is tried first because it is also
  // a std::exception and would lose its class name in the broader handler.
  try {
    const std::string name = vm->String(env, method);
    JavaArgs cargs;
    const jsize n = args ? env->GetArrayLength(args) : 0;
    cargs.reserve(std::size_t(n));
    {
      // The frame ends before the result is made. The result is a local reference that has to
      // survive until this function returns it, and closing a frame around it would free it.
      LocalFrame frame(env, 2);
      for (jsize i = 0; i < n; ++i) {
        jobject a = env->GetObjectArrayElement(args, i);
        vm->Check(env);
        cargs.push_back(vm->FromJava(env, a));
        // Frees each element at once, so a long argument list does not outgrow the frame's fixed
        // size.
        env->DeleteLocalRef(a);
      }
    }
    const JavaValue result = proxy->Invoke(name, cargs);
    return vm->ToJava(env, result);
  } catch (const JavaException& e) {
    vm->ThrowToJava(env, e.javaClass(), e.javaClass().empty() ? e.what() : e.message());
  } catch (const std::exception& e) {
    vm->ThrowToJava(env, "java.lang.RuntimeException", e.what());
  } catch (...) {
    vm->ThrowToJava(env, "java.lang.RuntimeException", "a native proxy failed");
  }
  return nullptr;
}

// Called by Java to give up an id. The C++ proxy is destroyed on that Java thread if the table
// held its last share.
void JNICALL NativeRelease(JNIEnv*, jclass, jlong id) { gVmRaw.load(std::memory_order_acquire)->Release(id); }

}  // namespace

jobject Vm::Global(const JavaRef& ref) {
  // Only this bridge's handles carry a JNI reference, so another implementation's object is
  // refused instead of being misread.
  const auto* r = dynamic_cast<const JniRef*>(&ref);
  if (!r) throw JavaException("", "an object made by another Java bridge cannot be passed here");
  return r->get();
}

JavaObject Vm::Wrap(JNIEnv* env, jobject local) {
  if (!local) return {};
  jobject global = env->NewGlobalRef(local);
  if (!global) throw JavaException("java.lang.OutOfMemoryError", "no room for a global reference");
  // From here the JniRef owns the global reference. The local one stays with the caller and its
  // frame.
  return JavaObject(std::make_shared<JniRef>(shared_from_this(), global));
}

bool Vm::Init(JNIEnv* env, std::string& error) {
  auto cls = [&](const char* name, jclass& out) {
    // After the first failure the remaining lookups do nothing, so the reported error names the
    // first missing item. This also lets the calls below stand in a plain list without a test
    // after each.
    if (!error.empty()) return;
    jclass c = env->FindClass(name);
    if (!c) {
      env->ExceptionClear();
      error = std::string("class ") + name + " not found";
      return;
    }
    out = static_cast<jclass>(env->NewGlobalRef(c));
    env->DeleteLocalRef(c);
  };
  auto method = [&](jclass c, const char* name, const char* sig, bool isStatic, jmethodID& out) {
    if (!error.empty()) return;
    out = isStatic ? env->GetStaticMethodID(c, name, sig) : env->GetMethodID(c, name, sig);
    if (!out) {
      env->ExceptionClear();
      error = std::string("method ") + name + sig + " not found";
    }
  };
  cls("java/lang/Class", classClass_);
  cls("java/lang/Object", objectClass_);
  cls("java/lang/String", stringClass_);
  cls("java/lang/Boolean", booleanClass_);
  cls("java/lang/Integer", integerClass_);
  cls("java/lang/Short", shortClass_);
  cls("java/lang/Byte", byteClass_);
  cls("java/lang/Character", characterClass_);
  cls("java/lang/Throwable", throwableClass_);
  cls("java/lang/RuntimeException", runtimeExceptionClass_);
  cls("zem/android/MemberLookup", lookupClass_);
  cls("zem/android/NativeInvocationHandler", handlerClass_);
  // Has to stop here, since the method lookups below would otherwise be given null classes.
  if (!error.empty()) {
    error += " (are the bridge's helper classes on the class path?)";
    return false;
  }
  method(classClass_, "forName", "(Ljava/lang/String;ZLjava/lang/ClassLoader;)Ljava/lang/Class;", true, forName_);
  method(classClass_, "getName", "()Ljava/lang/String;", false, classGetName_);
  method(classClass_, "getClassLoader", "()Ljava/lang/ClassLoader;", false, classGetClassLoader_);
  method(booleanClass_, "valueOf", "(Z)Ljava/lang/Boolean;", true, booleanValueOf_);
  method(booleanClass_, "booleanValue", "()Z", false, booleanValue_);
  method(integerClass_, "valueOf", "(I)Ljava/lang/Integer;", true, integerValueOf_);
  method(integerClass_, "intValue", "()I", false, intValue_);
  method(shortClass_, "shortValue", "()S", false, shortValue_);
  method(byteClass_, "byteValue", "()B", false, byteValue_);
  method(characterClass_, "charValue", "()C", false, charValue_);
  method(throwableClass_, "getMessage", "()Ljava/lang/String;", false, throwableGetMessage_);
  method(lookupClass_, "findMethod",
         "(Ljava/lang/Class;Ljava/lang/String;ZLjava/lang/String;[Ljava/lang/Object;)Ljava/lang/reflect/Method;", true,
         findMethod_);
  method(lookupClass_, "findConstructor",
         "(Ljava/lang/Class;Ljava/lang/String;[Ljava/lang/Object;)Ljava/lang/reflect/Constructor;", true,
         findConstructor_);
  method(lookupClass_, "findStaticField", "(Ljava/lang/Class;Ljava/lang/String;)Ljava/lang/reflect/Field;", true,
         findStaticField_);
  method(lookupClass_, "shape", "(Ljava/lang/reflect/Executable;)Ljava/lang/String;", true, shape_);
  method(lookupClass_, "fieldShape", "(Ljava/lang/reflect/Field;)Ljava/lang/String;", true, fieldShape_);
  method(handlerClass_, "newProxy", "(Ljava/lang/Class;J)Ljava/lang/Object;", true, newProxy_);
  if (!error.empty()) return false;

  // Later lookups, from any thread, use the loader that found the helper classes here.
  jobject loader = env->CallObjectMethod(lookupClass_, classGetClassLoader_);
  if (env->ExceptionCheck()) {
    env->ExceptionClear();
    error = "the helper classes' class loader cannot be read";
    return false;
  }
  // Made global because Init's local references do not last and other threads will use the loader.
  loader_ = loader ? env->NewGlobalRef(loader) : nullptr;

  const JNINativeMethod natives[] = {
      {const_cast<char*>("nativeInvoke"),
       const_cast<char*>("(JLjava/lang/String;[Ljava/lang/Object;)Ljava/lang/Object;"),
       reinterpret_cast<void*>(&NativeInvoke)},
      {const_cast<char*>("nativeRelease"), const_cast<char*>("(J)V"), reinterpret_cast<void*>(&NativeRelease)},
  };
  // Ties the handler's native methods to the functions above by name and signature, so the Java
  // declarations and this table must change together. It happens in Init, before a bridge exists
  // that could make a proxy.
  if (env->RegisterNatives(handlerClass_, natives, 2) != JNI_OK) {
    env->ExceptionClear();
    error = "the native methods of zem.android.NativeInvocationHandler cannot be registered";
    return false;
  }
  return true;
}

// Shared path for methods, static methods and constructors. The Java helper picks the member from
// the argument kinds and boxed values, then describes it as a string of type letters, and that
// string decides which JNI call is made and how each argument is passed. The C++ side has no
// overload rules of its own.
JavaValue Vm::Invoke(Target how, jobject target, const std::string& className, const std::string& name,
                     const JavaArgs& args) {
  JNIEnv* env = Env();
  // Room for the fixed references plus two per argument. Three arguments ask for 8 + 6, to which
  // LocalFrame adds 16, making 30.
  LocalFrame frame(env, 8 + 2 * args.size());
  // An instance call uses the object's runtime class, so it finds methods that a declared
  // supertype would not show.
  jclass cls = how == Target::Instance ? env->GetObjectClass(target) : FindClass(env, className);
  const std::string where = how == Target::Instance ? ClassName(env, cls) : className;

  std::string kinds;
  // Keeps the references also placed in the array, because parameters that take an object are
  // passed from here later.
  std::vector<jobject> boxed(args.size(), nullptr);
  jobjectArray array = env->NewObjectArray(jsize(args.size()), objectClass_, nullptr);
  Check(env);
  for (std::size_t i = 0; i < args.size(); ++i) {
    kinds += KindOf(args[i]);
    boxed[i] = ToJava(env, args[i]);
    env->SetObjectArrayElement(array, jsize(i), boxed[i]);
    Check(env);
  }
  jstring jkinds = NewString(env, kinds);
  jobject member = nullptr;
  if (how == Target::Constructor) {
    member = env->CallStaticObjectMethod(lookupClass_, findConstructor_, cls, jkinds, array);
  } else {
    jstring jname = NewString(env, name);
    member = env->CallStaticObjectMethod(lookupClass_, findMethod_, cls, jname, jboolean(how == Target::Static), jkinds,
                                         array);
  }
  Check(env);
  if (!member) {
    const std::string what = how == Target::Constructor ? "public constructor of " + where
                             : how == Target::Static    ? "public static method " + where + "." + name
                                                        : "public method " + where + "." + name;
    throw JavaException("java.lang.NoSuchMethodException", "no " + what + " takes (" + DescribeArgs(args) + ")");
  }
  auto* jshape = static_cast<jstring>(env->CallStaticObjectMethod(lookupClass_, shape_, member));
  Check(env);
  const std::string shape = String(env, jshape);
  // The first letter is the result and one follows for each parameter, so two arguments need three
  // letters. The loop below indexes by argument and depends on this.
  if (shape.size() != args.size() + 1) throw JavaException("", "unexpected member description " + shape);
  const char result = shape[0];
  // Tested before the call, so a method whose result cannot be carried back is not run and has no
  // side effects.
  if (result == 'J' || result == 'F' || result == 'D')
    throw JavaException("", where + "." + name + " has a long, float or double result, which the bridge does not take");

  std::vector<jvalue> values(args.size());
  for (std::size_t i = 0; i < args.size(); ++i) {
    switch (shape[i + 1]) {
      case 'Z':
        // A primitive parameter takes the plain value and an object parameter takes the boxed one.
        // JNI does not check the union member against the signature, so the letter must decide.
        // std::get throws if the letter and the argument's type disagree.
        values[i].z = jboolean(std::get<bool>(args[i]));
        break;
      case 'I':
        values[i].i = jint(std::get<std::int32_t>(args[i]));
        break;
      case 'T':
      case 'L':
        values[i].l = boxed[i];
        break;
      default:
        throw JavaException("", "unexpected parameter type in " + shape);
    }
  }
  jmethodID id = env->FromReflectedMethod(member);
  Check(env);
  const jvalue* v = values.data();

  if (how == Target::Constructor) {
    jobject made = env->NewObjectA(cls, id, v);
    Check(env);
    // Skips FromJava, so a constructed String or Integer stays an object handle and is not turned
    // into its value. NewObject relies on this.
    return Wrap(env, made);
  }
  const bool isStatic = how == Target::Static;
  JavaValue out;
  // JNI has a separate call function for each primitive result, and the wrong one gives undefined
  // behavior. Short, byte and char widen to int: a byte keeps its sign, so 0xFF gives -1, while a
  // char is unsigned, so 0xFFFF gives 65535.
  switch (result) {
    case 'V':
      isStatic ? env->CallStaticVoidMethodA(cls, id, v) : env->CallVoidMethodA(target, id, v);
      break;
    case 'Z':
      out = bool(isStatic ? env->CallStaticBooleanMethodA(cls, id, v) : env->CallBooleanMethodA(target, id, v));
      break;
    case 'I':
      out = std::int32_t(isStatic ? env->CallStaticIntMethodA(cls, id, v) : env->CallIntMethodA(target, id, v));
      break;
    case 'S':
      out = std::int32_t(isStatic ? env->CallStaticShortMethodA(cls, id, v) : env->CallShortMethodA(target, id, v));
      break;
    case 'B':
      out = std::int32_t(isStatic ? env->CallStaticByteMethodA(cls, id, v) : env->CallByteMethodA(target, id, v));
      break;
    case 'C':
      out = std::int32_t(isStatic ? env->CallStaticCharMethodA(cls, id, v) : env->CallCharMethodA(target, id, v));
      break;
    default: {
      jobject o = isStatic ? env->CallStaticObjectMethodA(cls, id, v) : env->CallObjectMethodA(target, id, v);
      // FromJava makes further JNI calls, which are not allowed while an exception from the method
      // is pending.
      Check(env);
      return FromJava(env, o);
    }
  }
  // If the method threw, out holds no meaningful value, so this must come before the return.
  Check(env);
  return out;
}

// Follows the same steps as Invoke: the helper finds the field and gives its type letter, which
// selects the matching JNI getter. A missing field is reported by a null result and an unusable
// type by the default case.
JavaValue Vm::GetStatic(const std::string& className, const std::string& field) {
  JNIEnv* env = Env();
  LocalFrame frame(env, 8);
  jclass cls = FindClass(env, className);
  jstring jname = NewString(env, field);
  jobject f = env->CallStaticObjectMethod(lookupClass_, findStaticField_, cls, jname);
  Check(env);
  if (!f) throw JavaException("java.lang.NoSuchFieldException", "no public static field " + className + "." + field);
  auto* jshape = static_cast<jstring>(env->CallStaticObjectMethod(lookupClass_, fieldShape_, f));
  Check(env);
  const std::string shape = String(env, jshape);
  jfieldID id = env->FromReflectedField(f);
  Check(env);
  JavaValue out;
  // An empty description is mapped to a letter with no case, so it ends in the default branch and
  // the first character is not read from nothing.
  switch (shape.empty() ? 'V' : shape[0]) {
    case 'Z':
      out = bool(env->GetStaticBooleanField(cls, id));
      break;
    case 'I':
      out = std::int32_t(env->GetStaticIntField(cls, id));
      break;
    case 'S':
      out = std::int32_t(env->GetStaticShortField(cls, id));
      break;
    case 'B':
      out = std::int32_t(env->GetStaticByteField(cls, id));
      break;
    case 'C':
      out = std::int32_t(env->GetStaticCharField(cls, id));
      break;
    case 'T':
    case 'L': {
      jobject o = env->GetStaticObjectField(cls, id);
      Check(env);
      return FromJava(env, o);
    }
    default:
      throw JavaException("", className + "." + field + " is a long, float or double, which the bridge does not take");
  }
  Check(env);
  return out;
}

// Leaves a Java exception pending, which takes effect once the native method returns, so the
// caller should return promptly and make no other JNI calls. It is noexcept because it runs inside
// the handlers that keep C++ exceptions away from Java.
void Vm::ThrowToJava(JNIEnv* env, const std::string& javaClass, const std::string& message) noexcept {
  try {
    jclass c = nullptr;
    if (!javaClass.empty()) {
      try {
        c = FindClass(env, javaClass);
      } catch (const JavaException&) {
        c = nullptr;
      }
      // A class can load and still not be throwable. "java.lang.String" even has a String
      // constructor, but ends up as a RuntimeException through this test.
      if (c && !env->IsAssignableFrom(c, throwableClass_)) c = nullptr;
    }
    jmethodID ctor = c ? env->GetMethodID(c, "<init>", "(Ljava/lang/String;)V") : nullptr;
    if (!ctor) {
      // A failed constructor lookup leaves its own error pending, which would block the calls that
      // follow.
      env->ExceptionClear();
      c = runtimeExceptionClass_;
      ctor = env->GetMethodID(c, "<init>", "(Ljava/lang/String;)V");
    }
    jstring jmessage = NewString(env, message);
    auto* t = static_cast<jthrowable>(env->NewObject(c, ctor, jmessage));
    if (t) env->Throw(t);
  } catch (...) {
    // Nothing better to report with: the Java caller sees whatever is pending, or nothing.
  }
}

}  // namespace jni

// Returns a bridge over the process's one Vm, making it on the first call. A Vm that already
// exists is reused and the options are then ignored. The mutex is held throughout, so threads
// starting at the same time get the same Vm or the same error.
std::unique_ptr<JniJavaBridge> JniJavaBridge::StartVm(const JvmOptions& options, std::string* error) {
  std::lock_guard lock(jni::gStartMutex);
  auto fail = [&](const std::string& why) -> std::unique_ptr<JniJavaBridge> {
    jni::gStartError = why;
    if (error) *error = why;
    return nullptr;
  };
  if (jni::gVm) return std::unique_ptr<JniJavaBridge>(new JniJavaBridge(jni::gVm));
  if (jni::gStartTried) return fail(jni::gStartError);
  jni::gStartTried = true;

  JavaVM* vm = nullptr;
  JNIEnv* env = nullptr;
  jsize running = 0;
  // If other code in the process already started a VM, that one is used and the options do not
  // apply to it. Init still decides whether the helper classes can be found in it.
  if (JNI_GetCreatedJavaVMs(&vm, 1, &running) != JNI_OK || running < 1) {
    std::string classPath = options.helperClassPath.empty() ? kHelperJar : options.helperClassPath;
    // The helper's entry comes first and the caller's follow in order. "h.jar" with "a.jar" gives
    // "h.jar:a.jar", and an empty start adds no leading colon.
    for (const std::string& entry : options.classPath) classPath += (classPath.empty() ? "" : ":") + entry;
    // -Xrs makes the VM use fewer of the operating system's signals, leaving them to the host
    // program. The caller's options are added after these three.
    std::vector<std::string> texts{"-Djava.class.path=" + classPath, "-Xrs", "-XX:+DisableAttachMechanism"};
    texts.insert(texts.end(), options.options.begin(), options.options.end());
    std::vector<JavaVMOption> vmOptions(texts.size());
    // The VM options point into these strings, so texts must not be changed or resized until the
    // VM has been created.
    for (std::size_t i = 0; i < texts.size(); ++i) vmOptions[i] = JavaVMOption{texts[i].data(), nullptr};
    JavaVMInitArgs args{};
    args.version = JNI_VERSION_1_6;
    args.nOptions = jint(vmOptions.size());
    args.options = vmOptions.data();
    // An option the VM does not know makes the start fail instead of being skipped.
    args.ignoreUnrecognized = JNI_FALSE;
    const jint rc = JNI_CreateJavaVM(&vm, reinterpret_cast<void**>(&env), &args);
    if (rc != JNI_OK) return fail("the Java VM cannot be started (JNI error " + std::to_string(rc) + ")");
  }
  auto made = std::make_shared<jni::Vm>(vm);
  // Covers both paths: a VM found running has given no environment yet, and this thread may still
  // need attaching.
  env = made->EnvOrNull();
  std::string why;
  if (!env) return fail("this thread cannot be attached to the Java VM");
  if (!made->Init(env, why)) return fail(why);
  jni::gVm = made;
  // The release store pairs with the acquire load in the native methods, so a Java thread that
  // reads the pointer also sees what Init filled in.
  jni::gVmRaw.store(made.get(), std::memory_order_release);
  return std::unique_ptr<JniJavaBridge>(new JniJavaBridge(made));
}

// Takes a VM the caller already has. Unlike StartVm, a failure is not remembered, so the call may
// be repeated. Once a Vm exists, only the same JavaVM is accepted, because the cached classes and
// ids belong to it.
std::unique_ptr<JniJavaBridge> JniJavaBridge::Attach(JavaVM_* vm, std::string* error) {
  std::lock_guard lock(jni::gStartMutex);
  auto fail = [&](const std::string& why) -> std::unique_ptr<JniJavaBridge> {
    if (error) *error = why;
    return nullptr;
  };
  if (!vm) return fail("no Java VM given");
  if (jni::gVm) {
    if (jni::gVm->vm() != vm) return fail("the bridge works over another Java VM already");
    return std::unique_ptr<JniJavaBridge>(new JniJavaBridge(jni::gVm));
  }
  auto made = std::make_shared<jni::Vm>(vm);
  JNIEnv* env = made->EnvOrNull();
  std::string why;
  if (!env) return fail("this thread cannot be attached to the Java VM");
  if (!made->Init(env, why)) return fail(why);
  jni::gVm = made;
  jni::gVmRaw.store(made.get(), std::memory_order_release);
  return std::unique_ptr<JniJavaBridge>(new JniJavaBridge(made));
}

JavaObject JniJavaBridge::NewObject(const std::string& className, const JavaArgs& args) {
  // The get cannot fail, since the constructor branch of Invoke returns a JavaObject.
  return std::get<JavaObject>(vm_->Invoke(jni::Target::Constructor, nullptr, className, "<init>", args));
}

JavaValue JniJavaBridge::GetStatic(const std::string& className, const std::string& field) {
  return vm_->GetStatic(className, field);
}

JavaValue JniJavaBridge::CallStatic(const std::string& className, const std::string& method, const JavaArgs& args) {
  return vm_->Invoke(jni::Target::Static, nullptr, className, method, args);
}

JavaObject JniJavaBridge::NewProxy(std::shared_ptr<JavaProxy> proxy) {
  if (!proxy) throw JavaException("java.lang.NullPointerException", "no proxy given");
  JNIEnv* env = vm_->Env();
  jni::LocalFrame frame(env, 4);
  // Wrap takes a global reference before the frame closes and frees the local one.
  return vm_->Wrap(env, vm_->NewProxyObject(env, proxy));
}

// Counts for the whole process, not for one bridge, and gives 0 before a Vm exists. It takes the
// start mutex and then the proxy mutex, an order other code must keep to avoid deadlock.
std::size_t JniJavaBridge::LiveProxies() {
  std::lock_guard lock(jni::gStartMutex);
  return jni::gVm ? jni::gVm->LiveProxies() : 0;
}

}  // namespace zem::sdk
