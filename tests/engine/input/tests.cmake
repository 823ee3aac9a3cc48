zem_test(engine_input LABEL engine FOLDERS engine/input DEPS engine_core engine_input)
