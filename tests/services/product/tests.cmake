# The default game with the A/B value "oskin" and the JNI bridge over the fake overlay plug-in
# (tests/services/overlay/java): the overlay's events reach the analytics file.
if(TARGET sdk_android_jni AND TARGET zem_test_overlay_plugin)
  zem_test(services_product_jni LABEL services FOLDERS services/product
    DEPS app sdk_android_jni services_overlay sdk_analytics nlohmann_json::nlohmann_json)
  zem_jni_test(services_product_jni JARS zem_test_overlay_plugin)
endif()
