zem_test(engine_ui LABEL render FOLDERS engine/ui DEPS engine_ui engine_text engine_input)
