zem_bench(bench_paint SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_paint.cpp DEPS engine_core engine_paint)
