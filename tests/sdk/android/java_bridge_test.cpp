// The Java bridge seam: the none bridge fails everything as a platform without Java does, and
// each engine has its own choice.
#include "sdk/android/java_bridge.hpp"

#include <gtest/gtest.h>

#include "engine/core/engine.hpp"

namespace zem::test {
namespace {

// Shows how code that asks for Java fares where there is none, and which bridge is current. A
// table runs failing operations and compares each exception text whole. The seam test then
// installs and clears a bridge with Use and recognises the current one by its dynamic type, before
// an engine exists, during one and after it. The last test calls a bare proxy directly, with no
// bridge in between.
TEST(NoneJavaBridge, EveryOperationFailsSayingThereIsNoJava) {
  sdk::NoneJavaBridge none;
  struct Case {
    std::function<void()> f;
    std::string message;
  };
  auto proxy = std::make_shared<sdk::JavaProxy>("com.example.Listener");
  const std::vector<Case> cases = {
      {[&] { none.NewObject("com.example.Thing", {"arg"}); },
       "there is no Java on this platform: cannot make com.example.Thing"},
      {[&] { none.GetStatic("com.example.Thing", "field"); },
       "there is no Java on this platform: cannot read com.example.Thing.field"},
      {[&] { none.CallStatic("com.example.Thing", "run"); },
       "there is no Java on this platform: cannot call com.example.Thing.run"},
      {[&] { none.NewProxy(proxy); }, "there is no Java on this platform: cannot implement com.example.Listener"},
  };
  for (const Case& c : cases) {
    try {
      c.f();
      ADD_FAILURE() << c.message << ": no exception";
    } catch (const sdk::JavaException& e) {
      // The empty class name marks a failure that no Java class stands behind.
      EXPECT_EQ(e.javaClass(), "");
      EXPECT_EQ(e.what(), c.message);
    }
  }
}

TEST(JavaBridgeSeam, EachEngineHasItsOwnChoiceAndNoneByDefault) {
  class Marker : public sdk::NoneJavaBridge {};
  {
    Engine first;
    EXPECT_NE(dynamic_cast<sdk::NoneJavaBridge*>(&sdk::Java::Of(first)), nullptr);
    sdk::Java::Use(first, std::make_unique<Marker>());
    EXPECT_NE(dynamic_cast<Marker*>(&sdk::Java::Of(first)), nullptr);
    sdk::Java::Use(first, nullptr);
    EXPECT_EQ(dynamic_cast<Marker*>(&sdk::Java::Of(first)), nullptr);
    sdk::Java::Use(first, std::make_unique<Marker>());
    Engine other;
    EXPECT_EQ(dynamic_cast<Marker*>(&sdk::Java::Of(other)), nullptr);
  }
  Engine second;
  EXPECT_EQ(dynamic_cast<Marker*>(&sdk::Java::Of(second)), nullptr);
}

TEST(JavaBridgeSeam, AProxyThatDoesNotKnowAMethodRefusesIt) {
  sdk::JavaProxy proxy("com.example.Listener");
  try {
    proxy.Invoke("onThing", {});
    ADD_FAILURE() << "no exception";
  } catch (const sdk::JavaException& e) {
    EXPECT_EQ(e.javaClass(), "java.lang.UnsupportedOperationException");
    EXPECT_EQ(e.message(), "com.example.Listener.onThing is not implemented");
  }
}

}  // namespace
}  // namespace zem::test
