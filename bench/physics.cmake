zem_bench(bench_physics SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_physics.cpp DEPS engine_core engine_physics)
