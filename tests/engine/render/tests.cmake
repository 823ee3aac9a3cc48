zem_test(engine_render LABEL render FOLDERS engine/render
  DEPS engine_render engine_ui engine_input engine_tween SDL2::SDL2 PkgConfig::STB)
