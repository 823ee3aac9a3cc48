zem_test(game_ui LABEL game FOLDERS game/ui DEPS game)
