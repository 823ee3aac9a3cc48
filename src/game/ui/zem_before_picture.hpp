#pragma once
// The room as the level began, shown beside the restored room when the level is won. _DELAY
// seconds after a level starts ("start_trash", once the level's fade has gone and before the
// player has moved much) it asks the engine's FrameSnapshot for a picture of the room's part
// of the screen, _SHRINK times smaller a side; "start_win" shows _CARD with that picture in
// _PICTURE. The room's part is the band from _TOP to _BOTTOM of the height (counted from the
// top) as _CAMERA frames the room on a phone; where the camera comes closer (a landscape
// window, Camera::zoom) the band grows about the screen's middle as the room does. The band
// is cut about the middle to _PICTURE's proportions, never wider than the screen. The next level
// hides the card and forgets the picture. Where nothing takes pictures (a headless run
// without screenshots) the card never shows, and nothing is drawn for it. It sits on an
// object that stays active (the card itself is shown and hidden).
#include <cstdint>
#include <memory>

#include "engine/core/component.hpp"
#include "engine/core/graphics.hpp"
#include "engine/data/registry.hpp"
#include "engine/device/frame_snapshot.hpp"

namespace zem {
class Camera;
class Image;
}  // namespace zem

class Zem_BeforePicture : public zem::Component {
 public:
  ZEM_COMPONENT(Zem_BeforePicture);
  static void Describe(zem::data::TypeBuilder<Zem_BeforePicture>& t);

  zem::Object* _CARD = nullptr;
  zem::Camera* _CAMERA = nullptr;  // optional: without it the band is taken as it stands
  zem::Image* _PICTURE = nullptr;
  float _DELAY = 0.5f;
  float _TOP = 0.16f, _BOTTOM = 0.8f;
  int _SHRINK = 4;

  void OnEnable() override;
  void OnDisable() override;
  void OnFrame() override;

  // The picture of the level being played, once it has come (nullptr before).
  const std::shared_ptr<zem::Texture>& picture() const { return picture_; }

 private:
  void OnStartTrash();
  void OnStartWin();
  zem::FrameSnapshot::Region RoomRegion() const;

  std::shared_ptr<zem::Texture> picture_;
  float wait_ = -1;          // seconds until the picture is asked for; < 0: not waiting
  std::uint64_t level_ = 0;  // counts level starts, so a picture of an earlier one is dropped
};
