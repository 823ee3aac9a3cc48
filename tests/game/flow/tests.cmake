# The level controller and its touch control, on a small fixture scene.
zem_test(game_flow LABEL game FOLDERS game/flow DEPS game sdk_analytics)
