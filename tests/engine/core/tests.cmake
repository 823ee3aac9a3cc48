zem_test(engine_core LABEL engine FOLDERS engine/core DEPS engine_core engine_data engine_tween engine_input nlohmann_json::nlohmann_json)
