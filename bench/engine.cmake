zem_bench(bench_engine SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_engine.cpp
  DEPS engine_core engine_tween engine_store engine_device)
