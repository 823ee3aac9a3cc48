#pragma once
// The test process's Java VM: started on first use, on the calling (main) thread, with the
// bridge's helper classes and the test's own Java classes (ZEM_TEST_CLASS_PATH) on its class
// path. -Xcheck:jni makes the VM check every JNI call; CTest fails a test whose output has
// the VM's JNI warnings.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "sdk/android_jni/jni_java_bridge.hpp"

namespace zem::test {

inline std::unique_ptr<sdk::JniJavaBridge> TestJavaBridge() {
  sdk::JvmOptions options;
  options.classPath = {ZEM_TEST_CLASS_PATH};
  options.options = {"-Xcheck:jni", "-Xmx64m", "-XX:+UseSerialGC"};
  std::string error;
  auto bridge = sdk::JniJavaBridge::StartVm(options, &error);
  EXPECT_TRUE(bridge) << "the Java VM did not start: " << error;
  return bridge;
}

}  // namespace zem::test
