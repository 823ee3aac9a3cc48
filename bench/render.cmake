zem_bench(bench_render SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_render.cpp
  DEPS engine_render engine_core engine_ui engine_input)
