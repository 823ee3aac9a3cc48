zem_test(engine_platform LABEL engine FOLDERS engine/platform DEPS engine_platform engine_core)
