zem_test(engine_device LABEL engine FOLDERS engine/device DEPS engine_device)
# Opening links: which links are opened, and that the opener gets an argument vector.
zem_test(engine_device_links LABEL services FOLDERS engine/device/links DEPS engine_device)
