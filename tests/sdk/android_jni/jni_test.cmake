include_guard(GLOBAL)
# zem_jni_test(NAME JARS jar-target...): properties of a test that runs a Java VM with the
# classes of those add_jar targets on its class path (ZEM_TEST_CLASS_PATH):
#  - the labels services and jni (the ThreadSanitizer run picks these);
#  - the VM's JNI check warnings fail the test;
#  - under AddressSanitizer the VM handles SIGSEGV itself (it uses it for null checks and
#    safepoints); under ThreadSanitizer the VM's own uninstrumented locking is not reported.
function(zem_jni_test name)
  cmake_parse_arguments(A "" "" "JARS" ${ARGN})
  if(NOT TARGET test_${name})
    return()
  endif()
  set(class_path)
  foreach(jar IN LISTS A_JARS)
    get_target_property(file ${jar} JAR_FILE)
    list(APPEND class_path ${file})
    add_dependencies(test_${name} ${jar})
  endforeach()
  list(JOIN class_path ":" class_path)
  target_compile_definitions(test_${name} PRIVATE ZEM_TEST_CLASS_PATH="${class_path}")
  set_tests_properties(${name} PROPERTIES LABELS "services;jni"
    FAIL_REGULAR_EXPRESSION "WARNING in native method|FATAL ERROR in native method")
  set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT
    "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1:handle_segv=0"
    "TSAN_OPTIONS=halt_on_error=1:suppressions=${CMAKE_SOURCE_DIR}/tests/sdk/android_jni/tsan_jvm.supp")
endfunction()
