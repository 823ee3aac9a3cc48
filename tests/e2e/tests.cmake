# The whole game played by the autoplay bot, headless, on the default scene.
zem_test(e2e LABEL e2e FOLDERS e2e DEPS app nlohmann_json::nlohmann_json)
