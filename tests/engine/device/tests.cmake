zem_test(engine_device LABEL engine FOLDERS engine/device DEPS engine_device)
