#pragma once
// Application and device facts, and opening links.
#include <string>

namespace zem::Device {
// The per-user data directory ($XDG_DATA_HOME/zem-cleaner, else ~/.local/share/zem-cleaner),
// unless SetDataDirectory chose another. Created on first use.
std::string DataDirectory();
void SetDataDirectory(const std::string& dir);
std::string Platform();  // "desktop"
}  // namespace zem::Device
