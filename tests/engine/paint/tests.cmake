zem_test(engine_paint LABEL paint FOLDERS engine/paint DEPS engine_paint engine_data)
