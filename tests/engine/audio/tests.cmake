zem_test(engine_audio LABEL engine FOLDERS engine/audio DEPS engine_audio)
if(TEST engine_audio)
  set_tests_properties(engine_audio PROPERTIES ENVIRONMENT "SDL_AUDIODRIVER=dummy")
endif()
