zem_test(engine_store LABEL engine FOLDERS engine/store DEPS engine_store engine_device SQLite::SQLite3)
