zem_test(engine_tween LABEL engine FOLDERS engine/tween DEPS engine_core engine_tween)
