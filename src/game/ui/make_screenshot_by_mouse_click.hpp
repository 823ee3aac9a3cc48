#pragma once
// A developer's tool: every frame in which the secondary (right) mouse button went down it
// asks the engine's screen capture for a PNG named
//   Assets/Screenshots/Sreenshot<counter, at least two digits>_<width>x<height>__SceneID<scene>.png
// (the main camera's pixel size and the active scene's name; relative to the data
// directory), then counts on. The counter starts at 1 whenever the component is created and
// is never saved. Touches and the primary button take no screenshot. Without mainCamera
// (required in scene data) it logs an error once and takes none.
#include <string>

#include "engine/core/component.hpp"
#include "engine/data/registry.hpp"

namespace zem {
class Camera;
}

class MakeScreenshotByMouseClick : public zem::Component {
 public:
  ZEM_COMPONENT(MakeScreenshotByMouseClick);
  static void Describe(zem::data::TypeBuilder<MakeScreenshotByMouseClick>& t);

  zem::Camera* mainCamera = nullptr;
  int counter = 1;

  // The file name for a counter, a camera size and a scene name, as described above.
  static std::string FileName(int counter, int width, int height, const std::string& scene);

  void OnCreate() override;
  void OnFrame() override;

 private:
  bool saidNoCamera_ = false;
};
