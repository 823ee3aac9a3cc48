zem_test(physics LABEL physics FOLDERS engine/physics DEPS engine_physics engine_data)
