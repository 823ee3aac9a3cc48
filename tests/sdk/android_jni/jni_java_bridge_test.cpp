// The JNI bridge inside a real Java VM: making objects, calling by name with overloads,
// results of every kind, static fields, failures as JavaExceptions, strings, proxies called
// from Java threads, many native threads at once, and the lifetime of proxies.
#include "sdk/android_jni/jni_java_bridge.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "test_vm.hpp"

namespace zem::test {
namespace {

using sdk::JavaArgs;
using sdk::JavaException;
using sdk::JavaObject;
using sdk::JavaValue;

// Drives the JNI bridge against helper Java classes and compares what comes back with exact
// values. Each test gets its own bridge from the fixture, while the Java VM behind it is shared by
// the whole process. Text and Failure turn results and exceptions into strings, so that tables of
// cases can be compared in one loop. Calls run both ways: tests call Java by name, and a Listener
// passed as an argument is called back through Invoke, perhaps on another thread, which is why its
// records sit behind a mutex.
constexpr const char* kSubject = "zem.test.bridge.Subject";
constexpr const char* kCallers = "zem.test.bridge.Callers";

class JniBridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Runs before each test, but a process can hold only one Java VM, so every start after the
    // first has to join the running one.
    bridge = TestJavaBridge();
    // A fatal failure in SetUp keeps the test body from running, so no test dereferences a null
    // bridge.
    ASSERT_TRUE(bridge);
  }
  // A result that is not a string comes back as its description in angle brackets instead of
  // throwing from std::get, so a mismatch shows what arrived. The brackets also keep a real null
  // apart from the Java text "null".
  std::string Text(const JavaValue& v) {
    const auto* s = std::get_if<std::string>(&v);
    return s ? *s : "<" + sdk::DescribeJavaValue(v) + ">";
  }
  // The JavaException that f throws, as "class|message".
  template <class F>
  std::string Failure(F&& f) {
    // Only JavaException is turned into text; another exception type passes through and fails the
    // test.
    try {
      f();
    } catch (const JavaException& e) {
      return e.javaClass() + "|" + e.what();
    }
    return "no exception";
  }
  std::unique_ptr<sdk::JniJavaBridge> bridge;
};

// A listener implemented here; records what arrives and on which thread.
class Listener : public sdk::JavaProxy {
 public:
  Listener() : JavaProxy("zem.test.bridge.Listener") {}
  JavaValue Invoke(const std::string& method, const JavaArgs& args) override {
    // Held for the whole call, since several Java threads may call one listener at once. The
    // throws below release it as they unwind.
    std::lock_guard lock(mutex);
    // Recorded before the name is looked at, so even a method refused at the end leaves a trace. A
    // test that expects no call to arrive can rely on the size of this list.
    calls.push_back(method);
    threads.insert(std::this_thread::get_id());
    if (method == "name") return std::string("listener é");
    if (method == "onValue") {
      const int v = std::get<std::int32_t>(args.at(0));
      // Stored before the checks below, so a value that makes Invoke throw, such as -4, is in the
      // list as well.
      values.push_back(v);
      if (v < 0) throw JavaException("java.lang.IllegalArgumentException", "negative " + std::to_string(v));
      if (v == 1000) throw std::runtime_error("plain failure");
      return std::monostate{};
    }
    if (method == "accept") {
      // Keeps the arguments, and with them any Java object they hold, until the next accept or the
      // end of the listener.
      received = args;
      return std::get<std::string>(args.at(0)) == "yes";
    }
    // Names not handled above go to the base, which refuses them with an
    // UnsupportedOperationException.
    return JavaProxy::Invoke(method, args);
  }
  std::mutex mutex;
  std::vector<std::string> calls;
  std::vector<int> values;
  std::set<std::thread::id> threads;
  JavaArgs received;
};

TEST_F(JniBridgeTest, ConstructorsAndOverloadsPickTheBestFit) {
  struct Case {
    JavaArgs args;
    std::string made;
  };
  // Each row has one expected winner, and the made text names the constructor that ran. A null
  // fits no primitive parameter, so the int and boolean constructors are out for it.
  const std::vector<Case> constructors = {
      {{}, "()"},
      {{"text"}, "(String text)"},
      {{std::int32_t(5)}, "(int 5)"},
      {{true}, "(boolean true)"},
      {{std::monostate{}}, "(String null)"},  // String is more specific than Object
      {{"a", std::int32_t(-3)}, "(String a, int -3)"},
  };
  for (const Case& c : constructors) {
    JavaObject o = bridge->NewObject(kSubject, c.args);
    ASSERT_TRUE(o);
    EXPECT_EQ(o.ClassName(), kSubject);
    EXPECT_EQ(Text(o.Call("made")), c.made);
  }

  JavaObject s = bridge->NewObject(kSubject);
  JavaObject other = bridge->NewObject(kSubject, {"other"});
  // Overloads of one name, told apart by the argument alone. The StringBuilder is neither a
  // Subject nor a String, so it falls through to the Object overload.
  const std::vector<std::pair<JavaArgs, std::string>> picks = {
      {{std::int32_t(7)}, "int 7"},
      {{"seven"}, "String seven"},
      {{false}, "boolean false"},
      {{other}, "Subject (String other)"},  // its own class beats Object
      {{bridge->NewObject("java.lang.StringBuilder", {"sb"})}, "Object sb"},
  };
  for (const auto& [args, expected] : picks) EXPECT_EQ(Text(s.Call("pick", args)), expected);
  // The parameter is an object type, so the int must be boxed first: 3 becomes an Integer, which
  // fits Number.
  EXPECT_EQ(Text(s.Call("wide", {std::int32_t(3)})), "Number 3");
  EXPECT_EQ(Text(s.Call("wide", {"cs"})), "CharSequence cs");
  EXPECT_EQ(Text(s.Call("wideFlag", {true})), "Boolean true");
  // An empty JavaObject travels as Java null. The expected "null" is text built in Java; a null
  // result would show in angle brackets.
  EXPECT_EQ(Text(s.Call("nullable", {JavaObject()})), "null");
}

TEST_F(JniBridgeTest, ResultsOfEveryKind) {
  JavaObject s = bridge->NewObject(kSubject);
  // 2147483600 + 47 is exactly the largest 32-bit int, so the full range has to survive the
  // crossing both ways.
  EXPECT_EQ(std::get<std::int32_t>(s.Call("add", {std::int32_t(2147483600), std::int32_t(47)})), 2147483647);
  EXPECT_EQ(std::get<bool>(s.Call("not", {false})), true);
  // Java's short, byte and char all arrive widened to a 32-bit int. The short keeps its sign, and
  // the char comes as its code, 122 for 'z'.
  EXPECT_EQ(std::get<std::int32_t>(s.Call("shortResult")), -2);
  EXPECT_EQ(std::get<std::int32_t>(s.Call("byteResult")), 5);
  EXPECT_EQ(std::get<std::int32_t>(s.Call("charResult")), 'z');
  EXPECT_TRUE(std::holds_alternative<std::monostate>(s.Call("nullResult")));
  // A void method and a null result both give monostate, so a caller cannot tell them apart by the
  // value.
  EXPECT_TRUE(std::holds_alternative<std::monostate>(bridge->CallStatic(kSubject, "note", {"void result"})));
  // Boxed values are unwrapped: an Integer comes back as a plain int, not as a JavaObject.
  EXPECT_EQ(std::get<std::int32_t>(s.Call("boxedResult")), 7);
  EXPECT_EQ(std::get<bool>(s.Call("booleanResult")), true);
  JavaObject child = std::get<JavaObject>(s.Call("child", {"kid"}));
  EXPECT_EQ(Text(child.Call("made")), "(String kid)");
  EXPECT_EQ(std::get<std::int32_t>(bridge->CallStatic(kSubject, "twice", {std::int32_t(21)})), 42);

  // The same Java object comes back as the same object.
  JavaValue back = bridge->CallStatic(kSubject, "self", {child});
  // IsSame asks about the Java object behind the handles, so two handles obtained separately can
  // be the same.
  EXPECT_TRUE(std::get<JavaObject>(back).IsSame(child));
  EXPECT_FALSE(std::get<JavaObject>(back).IsSame(s));
  EXPECT_TRUE(JavaObject().IsSame(JavaObject()));
}

TEST_F(JniBridgeTest, StaticFields) {
  EXPECT_EQ(Text(bridge->GetStatic(kSubject, "greeting")), "hello");
  EXPECT_EQ(std::get<std::int32_t>(bridge->GetStatic(kSubject, "answer")), 42);
  EXPECT_EQ(std::get<bool>(bridge->GetStatic(kSubject, "flag")), true);
  EXPECT_EQ(std::get<std::int32_t>(bridge->GetStatic(kSubject, "smallNumber")), -7);
  EXPECT_EQ(std::get<std::int32_t>(bridge->GetStatic(kSubject, "letter")), 'A');
  EXPECT_EQ(std::get<std::int32_t>(bridge->GetStatic(kSubject, "boxed")), 9);
  EXPECT_TRUE(std::holds_alternative<std::monostate>(bridge->GetStatic(kSubject, "nothing")));
  // Kept so that the second read of the field can be compared with it: reading twice must reach
  // one object, not a copy.
  JavaObject shared = std::get<JavaObject>(bridge->GetStatic(kSubject, "shared"));
  EXPECT_EQ(Text(shared.Call("made")), "(String shared)");
  EXPECT_TRUE(std::get<JavaObject>(bridge->GetStatic(kSubject, "shared")).IsSame(shared));
}

TEST_F(JniBridgeTest, FailuresAreJavaExceptions) {
  JavaObject s = bridge->NewObject(kSubject);
  struct Case {
    const char* what;
    std::function<void()> f;
    std::string javaClass;
    std::string messagePart;
  };
  // An empty class is expected where Java itself threw nothing: the call or field exists, but its
  // long or double has no matching kind here. A long parameter differs, because an int argument
  // then finds no fitting overload and the result is a NoSuchMethodException.
  const std::vector<Case> cases = {
      {"missing class", [&] { bridge->NewObject("zem.test.bridge.Missing"); }, "java.lang.ClassNotFoundException",
       "zem.test.bridge.Missing"},
      {"no such constructor",
       [&] {
         bridge->NewObject(kSubject, {true, true});
       },
       "java.lang.NoSuchMethodException", "(bool, bool)"},
      {"no such method", [&] { s.Call("nothingLikeThis", {std::int32_t(1)}); }, "java.lang.NoSuchMethodException",
       "zem.test.bridge.Subject.nothingLikeThis"},
      {"wrong arguments",
       [&] {
         s.Call("add", {"1", std::int32_t(2)});
       },
       "java.lang.NoSuchMethodException", "(string, int)"},
      {"null for a primitive", [&] { s.Call("not", {std::monostate{}}); }, "java.lang.NoSuchMethodException", "(null)"},
      {"an instance method called statically", [&] { bridge->CallStatic(kSubject, "made"); },
       "java.lang.NoSuchMethodException", "static"},
      {"a static method called on an object", [&] { s.Call("twice", {std::int32_t(1)}); },
       "java.lang.NoSuchMethodException", "twice"},
      {"thrown in Java", [&] { s.Call("fail", {"it broke"}); }, "java.lang.IllegalStateException", "it broke"},
      {"long result", [&] { s.Call("longResult"); }, "", "long, float or double"},
      {"double result", [&] { s.Call("doubleResult"); }, "", "long, float or double"},
      {"long parameter", [&] { s.Call("longParameter", {std::int32_t(1)}); }, "java.lang.NoSuchMethodException",
       "longParameter"},
      {"missing field", [&] { bridge->GetStatic(kSubject, "absent"); }, "java.lang.NoSuchFieldException", "absent"},
      {"private field", [&] { bridge->GetStatic(kSubject, "hidden"); }, "java.lang.NoSuchFieldException", "hidden"},
      {"instance field", [&] { bridge->GetStatic(kSubject, "instanceField"); }, "java.lang.NoSuchFieldException",
       "instanceField"},
      {"long field", [&] { bridge->GetStatic(kSubject, "big"); }, "", "long, float or double"},
      {"call on null", [&] { JavaObject().Call("made"); }, "java.lang.NullPointerException", "made"},
      {"interface as a class", [&] { bridge->NewObject("zem.test.bridge.Listener"); },
       "java.lang.NoSuchMethodException", "constructor"},
  };
  for (const Case& c : cases) {
    const std::string failure = Failure(c.f);
    // The class is the part before the first bar. "no exception" has no bar, so find gives npos
    // and the whole text is compared, which equals no expected class. For an empty class the text
    // starts with the bar and the part is empty.
    EXPECT_EQ(failure.substr(0, failure.find('|')), c.javaClass) << c.what << ": " << failure;
    EXPECT_NE(failure.find(c.messagePart), std::string::npos) << c.what << ": " << failure;
  }
  // The bridge still works after all of that.
  EXPECT_EQ(std::get<std::int32_t>(s.Call("add", {std::int32_t(1), std::int32_t(2)})), 3);
}

TEST_F(JniBridgeTest, StringsCrossAsUtf8AndUtf16) {
  // Covers two, three and four byte sequences: 14 bytes of UTF-8 that make 9 UTF-16 units.
  const std::string mixed = "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80";  // café € 😀
  EXPECT_EQ(Text(bridge->CallStatic(kSubject, "echo", {mixed})), mixed);
  EXPECT_EQ(std::get<std::int32_t>(bridge->CallStatic(kSubject, "length", {mixed})), 9);  // 😀 is two units
  // The index counts UTF-16 units: "caf", é, a space, € and a space fill 0 to 6, so the emoji's
  // pair starts at 7.
  EXPECT_EQ(std::get<std::int32_t>(bridge->CallStatic(kSubject, "codePoint", {mixed, std::int32_t(7)})), 0x1F600);
  // The highest code point followed by U+0000. JNI's own modified UTF-8 writes both differently,
  // so handing its bytes through unchanged would fail here.
  EXPECT_EQ(Text(bridge->CallStatic(kSubject, "fromCodePoints", {std::int32_t(0x10FFFF), std::int32_t(0)})),
            std::string("\xF4\x8F\xBF\xBF") + std::string(1, '\0'));
  // The length is given because a plain literal would end at the NUL and leave only "a".
  const std::string withNul("a\0b", 3);
  EXPECT_EQ(Text(bridge->CallStatic(kSubject, "echo", {withNul})), withNul);
  // Bad UTF-8 on this side and a lone surrogate on that side both become U+FFFD.
  const std::string replacement = "\xEF\xBF\xBD";
  struct Case {
    std::string in, out;
  };
  // Each bad byte is replaced on its own, not each bad sequence: E2 82 is a cut-off € and gives
  // two replacements, while the valid "a" before C3 is kept.
  const std::vector<Case> bad = {
      {"\xFF", replacement},
      {"a\xC3", "a" + replacement},
      {"\xE2\x82", replacement + replacement},
      {"\xED\xA0\x80", replacement + replacement + replacement},                    // an encoded surrogate
      {"\xC0\xAF", replacement + replacement},                                      // overlong
      {"\xF4\x90\x80\x80", replacement + replacement + replacement + replacement},  // past U+10FFFF
  };
  for (const Case& c : bad) EXPECT_EQ(Text(bridge->CallStatic(kSubject, "echo", {c.in})), c.out);
  EXPECT_EQ(Text(bridge->CallStatic(kSubject, "loneSurrogate")), "a" + replacement + "b");
}

TEST_F(JniBridgeTest, ProxiesReceiveCallsFromJava) {
  auto listener = std::make_shared<Listener>();
  // The reply is made by Invoke here, turned into a Java string, and returned through the helper
  // as UTF-8 again.
  EXPECT_EQ(Text(bridge->CallStatic(kCallers, "name", {listener})), "listener \xC3\xA9");

  JavaObject sb = bridge->NewObject("java.lang.StringBuilder", {"x"});
  // The first argument is the proxy to call; the other three are what the helper passes on to
  // accept, hence the size of 3 below.
  EXPECT_EQ(std::get<bool>(bridge->CallStatic(kCallers, "accept", {listener, "yes", true, sb})), true);
  ASSERT_EQ(listener->received.size(), 3u);
  EXPECT_EQ(std::get<std::string>(listener->received[0]), "yes");
  EXPECT_EQ(std::get<bool>(listener->received[1]), true);
  EXPECT_TRUE(std::get<JavaObject>(listener->received[2]).IsSame(sb));
  EXPECT_EQ(std::get<bool>(bridge->CallStatic(kCallers, "accept", {listener, "no", false, JavaObject()})), false);
  // Null does not come back in the form it was sent: an empty JavaObject goes out and monostate
  // arrives, so code in Invoke must not expect a JavaObject there.
  EXPECT_TRUE(std::holds_alternative<std::monostate>(listener->received[2]));

  // From a Java thread of its own, not this one.
  EXPECT_EQ(Text(bridge->CallStatic(kCallers, "onValueFromThread", {listener, std::int32_t(5)})), "");
  // Read without the mutex, which relies on the helper having finished with its thread before it
  // returns.
  EXPECT_EQ(listener->values, std::vector<int>{5});
  EXPECT_EQ(listener->threads.count(std::this_thread::get_id()), 1u);  // name() and accept() ran here
  EXPECT_EQ(listener->threads.size(), 2u);

  // Failures here become Java exceptions there; Java's own methods never come here.
  EXPECT_EQ(Text(bridge->CallStatic(kCallers, "onValueCatching", {listener, std::int32_t(-4)})),
            "java.lang.IllegalArgumentException: negative -4");
  EXPECT_EQ(Text(bridge->CallStatic(kCallers, "onValueCatching", {listener, std::int32_t(1000)})),
            "java.lang.RuntimeException: plain failure");
  const std::size_t calls = listener->calls.size();
  EXPECT_EQ(Text(bridge->CallStatic(kCallers, "objectMethods", {listener})), "true false true true");
  EXPECT_EQ(listener->calls.size(), calls);

  // Each pass makes a new Java object; NewProxy makes one to keep.
  EXPECT_FALSE(std::get<bool>(bridge->CallStatic(kCallers, "same", {listener, listener})));
  JavaObject made = bridge->NewProxy(listener);
  EXPECT_TRUE(std::get<bool>(bridge->CallStatic(kCallers, "same", {made, made})));
  EXPECT_EQ(Text(bridge->CallStatic(kCallers, "name", {made})), "listener \xC3\xA9");

  // A proxy of a class that is no interface is refused.
  auto notAnInterface = std::make_shared<sdk::JavaProxy>(kSubject);
  // 34 is the length of the expected class name, so the message after the bar is left out of the
  // comparison.
  EXPECT_EQ(Failure([&] { bridge->NewProxy(notAnInterface); }).substr(0, 34), "java.lang.IllegalArgumentException");
}

TEST_F(JniBridgeTest, AProxyLivesWhileJavaHoldsIt) {
  // Watches without owning; a shared_ptr here would keep the listener alive and make the test
  // meaningless.
  std::weak_ptr<Listener> watch;
  {
    auto listener = std::make_shared<Listener>();
    watch = listener;
    bridge->CallStatic(kCallers, "keep", {listener});
  }
  // Only Java holds it now: collections do not take it away.
  auto collect = [&] {
    bridge->CallStatic(kCallers, "collect");
    bridge->CallStatic("zem.android.NativeInvocationHandler", "releaseCollected");
  };
  collect();
  EXPECT_FALSE(watch.expired());
  // Being alive is not enough; the kept proxy must still deliver calls.
  bridge->CallStatic(kCallers, "onValueKept", {std::int32_t(3)});
  // The strong reference from lock() ends with this block. Held any longer, it would stop the
  // listener from expiring below.
  if (auto l = watch.lock()) {
    EXPECT_EQ(l->values, std::vector<int>{3});
  }

  // Once Java lets go, a collection gives the native side back.
  bridge->CallStatic(kCallers, "forget");
  // One collection is not certain to clear the object, so up to 20 are tried, stopping at the
  // first that does.
  for (int i = 0; i < 20 && !watch.expired(); ++i) collect();
  EXPECT_TRUE(watch.expired());
}

TEST_F(JniBridgeTest, ManyThreadsAtOnce) {
  // Native threads (attached on first use) call into Java while Java threads call a proxy.
  auto listener = std::make_shared<Listener>();
  // Shared by all six native threads. A JNI local reference is valid only on the thread that made
  // it, so the object must hold something longer lived.
  JavaObject subject = bridge->NewObject(kSubject);
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 40; ++i) {
        // Gives each thread its own range, 0 to 39, 1000 to 1039 and so on, so a result that
        // strays between threads is noticed. For t = 2 and i = 5, n is 2005 and twice must give
        // 4010.
        const int n = t * 1000 + i;
        if (std::get<std::int32_t>(bridge->CallStatic(kSubject, "twice", {n})) != 2 * n) ++wrong;
        if (std::get<std::int32_t>(subject.Call("add", {n, std::int32_t(1)})) != n + 1) ++wrong;
        JavaObject made = bridge->NewObject(kSubject, {std::to_string(n)});
        if (std::get<std::string>(made.Call("made")) != "(String " + std::to_string(n) + ")") ++wrong;
      }
    });
  // Runs while the native threads are still at work: 4 Java threads with 50 calls each make the
  // 200 values checked below.
  bridge->CallStatic(kCallers, "onValueFromThreads", {listener, std::int32_t(4), std::int32_t(50)});
  // The threads use subject and wrong by reference, so they must end before either is read for the
  // result or destroyed.
  for (auto& t : threads) t.join();
  EXPECT_EQ(wrong, 0);
  std::lock_guard lock(listener->mutex);
  EXPECT_EQ(listener->values.size(), 200u);
  // The set drops duplicates, so an equal size shows that no value was delivered twice.
  EXPECT_EQ(std::set<int>(listener->values.begin(), listener->values.end()).size(), 200u);
  EXPECT_EQ(listener->threads.count(std::this_thread::get_id()), 0u);  // all on the Java threads
}

TEST_F(JniBridgeTest, ALaterStartUsesTheRunningVm) {
  sdk::JvmOptions other;
  // Subject cannot be loaded from this path, so the call below works only because the running VM
  // keeps the class path it was started with.
  other.classPath = {"/nowhere"};
  std::string error;
  auto again = sdk::JniJavaBridge::StartVm(other, &error);
  ASSERT_TRUE(again) << error;
  EXPECT_EQ(std::get<std::int32_t>(again->CallStatic(kSubject, "twice", {std::int32_t(4)})), 8);
}

}  // namespace
}  // namespace zem::test
