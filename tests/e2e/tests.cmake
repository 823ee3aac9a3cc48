# The whole game played by the autoplay bot, headless, on the default scene.
zem_test(e2e LABEL e2e FOLDERS e2e DEPS app nlohmann_json::nlohmann_json)
# The version line: the project's version and the commit it was built from.
add_test(NAME version COMMAND zem-cleaner --version)
string(REPLACE "." "\\." version_re "${PROJECT_VERSION}")
set_tests_properties(version PROPERTIES LABELS e2e
  PASS_REGULAR_EXPRESSION "^zem-cleaner ${version_re} \\(commit ([0-9a-f]+(-dirty)?|unknown)\\)\n$")
