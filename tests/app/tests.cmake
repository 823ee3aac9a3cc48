# The program's tools that need no run: the level lint, the picture files.
zem_test(app LABEL app FOLDERS app DEPS app nlohmann_json::nlohmann_json PkgConfig::STB)
