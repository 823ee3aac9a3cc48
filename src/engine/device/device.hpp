#pragma once
// Application and device facts, and opening links. The facts belong to the current engine
// (a new engine starts with the defaults); with no engine the defaults are reported.
#include <string>

namespace zem::Device {
// The per-user data directory ($XDG_DATA_HOME/zem-cleaner, else ~/.local/share/zem-cleaner),
// unless SetDataDirectory chose another for the current engine. Created on each call.
std::string DataDirectory();
void SetDataDirectory(const std::string& dir);
std::string Platform();  // "desktop"
}  // namespace zem::Device
