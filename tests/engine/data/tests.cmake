zem_test(engine_data LABEL engine FOLDERS engine/data DEPS engine_data)
