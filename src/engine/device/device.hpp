#pragma once
// Application and device facts, and opening links. The facts belong to the current engine
// (a new engine starts with the defaults); with no engine the defaults are reported.
#include <functional>
#include <string>

namespace zem::Device {
// The per-user data directory, unless SetDataDirectory chose another for the current engine
// (ChooseDataDirectory with the process's environment). Created on each call.
std::string DataDirectory();
void SetDataDirectory(const std::string& dir);

// Where the data directory may come from, as ChooseDataDirectory reads them.
struct DataDirectorySources {
  std::string chosen;       // --data-dir (SetDataDirectory); "" = none
  std::string xdgDataHome;  // $XDG_DATA_HOME; "" = not set
  std::string home;         // $HOME; "" = not set
  // The place the platform gives an application for its files (PlatformDataDirectory: on a
  // phone its private storage), asked only on a phone; "" = none.
  std::function<std::string()> platform;
  // A phone, whose home is no place for an application's files (an Android build). On the
  // desktop the platform is not asked: SDL's answer there is the home-based directory anyway.
  bool onPhone = false;
  std::string temp;  // the temporary directory, the last resort; "" = /tmp
};
// --data-dir, else $XDG_DATA_HOME/zem-cleaner, else (on a phone) the platform's place, else
// $HOME/.local/share/zem-cleaner, else <temp>/.local/share/zem-cleaner (the store then says
// why it cannot save, when that is not writable either).
std::string ChooseDataDirectory(const DataDirectorySources& sources);
// SDL's preference path for the game (SDL_GetPrefPath: the organization left empty, the
// application "zem-cleaner", so that on Linux it names the same directory as the home-based
// default), without its final separator; "" when SDL has none. SDL makes the directory.
std::string PlatformDataDirectory();
std::string Platform();  // "desktop"
}  // namespace zem::Device
