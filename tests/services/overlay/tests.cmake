# The overlay bridge and its manager.
include(${CMAKE_SOURCE_DIR}/tests/sdk/android_jni/jni_test.cmake)
# Without Java, as in the desktop game (and the default scene in a game session).
zem_test(services_overlay_without_java LABEL services FOLDERS services/overlay/without_java
  DEPS services_overlay sdk_android app)
# Against a fake plug-in written in Java (java/), inside OpenJDK's VM. The first use of the
# overlay's instance, raced by many threads, needs a process of its own.
if(TARGET sdk_android_jni)
  file(GLOB_RECURSE overlay_fake_java CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/java/*.java)
  add_jar(zem_test_overlay_plugin SOURCES ${overlay_fake_java} OUTPUT_DIR ${CMAKE_BINARY_DIR}/java)
  foreach(test services_overlay services_overlay_first_use)
    set(folder services/overlay)
    if(test STREQUAL services_overlay_first_use)
      set(folder services/overlay/first_use)
    endif()
    zem_test(${test} LABEL services FOLDERS ${folder} DEPS services_overlay sdk_android_jni sdk_analytics)
    zem_jni_test(${test} JARS zem_test_overlay_plugin)
  endforeach()
else()
  message(STATUS "tests services_overlay, services_overlay_first_use: no JDK, skipped")
endif()
