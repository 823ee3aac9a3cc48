# The Java bridge seam and its none implementation.
zem_test(sdk_android LABEL services FOLDERS sdk/android DEPS sdk_android)
