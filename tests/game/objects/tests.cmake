# Stage objects, the game state hub and the save data.
zem_test(game_objects LABEL game FOLDERS game/objects game/flow/state DEPS game)
