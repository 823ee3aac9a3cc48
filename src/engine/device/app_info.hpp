#pragma once
// What the application and the device say about themselves: the package identifier and
// version (the program's owner sets them when a session opens), the device model and the
// operating-system description (read from the system on first use). They belong to the
// current engine; with no engine the system's readings and empty identity are reported.
// Main thread only.
#include <string>

namespace zem::Device {

struct ApplicationInfo {
  std::string identifier;  // package identifier ("com.example.game"); "" until set
  std::string version;     // "1.2.0"; "" until set
};

ApplicationInfo Application();
void SetApplication(ApplicationInfo info);

// The machine's model as the firmware names it ("ThinkPad X1 Carbon"), else "desktop".
std::string DeviceModel();
// The operating system, kernel release and machine ("Linux 6.1.0-13-amd64 x86_64").
std::string OperatingSystem();

}  // namespace zem::Device
