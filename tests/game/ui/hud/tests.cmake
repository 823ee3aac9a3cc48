# The HUD of the default scene drawn offscreen.
zem_test(game_hud LABEL game FOLDERS game/ui/hud DEPS app)
