# The level editor's operations on an engine without a window, and the level files' layout.
zem_test(editor LABEL editor FOLDERS editor DEPS editor nlohmann_json::nlohmann_json)
