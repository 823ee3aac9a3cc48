/*
 * Requests one picture of the room per level start and shows it again at the win. The start event
 * clears the last picture and sets a countdown, the frame update runs it down and requests the
 * snapshot, and the win event puts the stored result on the card. wait_ and level_ carry the state
 * between these steps.
 */
#include "game/ui/zem_before_picture.hpp"

#include <algorithm>
#include <cmath>

#include "engine/core/camera.hpp"
#include "engine/core/engine.hpp"
#include "engine/core/object.hpp"
#include "engine/core/ref.hpp"
#include "engine/ui/ui.hpp"
#include "game/flow/zem_state.hpp"

void Zem_BeforePicture::Describe(zem::data::TypeBuilder<Zem_BeforePicture>& t) {
  using zem::data::Required;
  t.Field("_CARD", &Zem_BeforePicture::_CARD, Required)
      .Field("_PICTURE", &Zem_BeforePicture::_PICTURE, Required)
      .Field("_CAMERA", &Zem_BeforePicture::_CAMERA)
      .Field("_DELAY", &Zem_BeforePicture::_DELAY)
      .Field("_TOP", &Zem_BeforePicture::_TOP)
      .Field("_BOTTOM", &Zem_BeforePicture::_BOTTOM)
      .Field("_SHRINK", &Zem_BeforePicture::_SHRINK);
}

void Zem_BeforePicture::OnEnable() {
  Zem_State::evt_main_start_trash.Subscribe<&Zem_BeforePicture::OnStartTrash>(this);
  Zem_State::evt_main_start_win.Subscribe<&Zem_BeforePicture::OnStartWin>(this);
}

void Zem_BeforePicture::OnDisable() {
  Zem_State::evt_main_start_trash.Unsubscribe<&Zem_BeforePicture::OnStartTrash>(this);
  Zem_State::evt_main_start_win.Unsubscribe<&Zem_BeforePicture::OnStartWin>(this);
}

void Zem_BeforePicture::OnStartTrash() {
  ++level_;
  picture_.reset();
  if (_PICTURE) _PICTURE->texture.reset();
  if (_CARD) _CARD->SetActive(false);
  // A delay of 0 still counts as waiting, since only a negative wait_ is idle; a delay that is not
  // finite is taken as 0.
  wait_ = std::isfinite(_DELAY) ? std::max(_DELAY, 0.0f) : 0.0f;
}

void Zem_BeforePicture::OnFrame() {
  if (wait_ < 0) return;
  wait_ -= engine().clock().deltaTime;
  if (wait_ > 0) return;
  // Going idle before the request keeps it to one per level start.
  wait_ = -1;
  zem::FrameSnapshot::Request(
      engine(), RoomRegion(),
      [self = zem::Ref<Zem_BeforePicture>(this), level = level_](std::shared_ptr<zem::Texture> picture) {
        Zem_BeforePicture* me = self.Get();
        if (me && me->level_ == level) me->picture_ = std::move(picture);
      });
}

zem::FrameSnapshot::Region Zem_BeforePicture::RoomRegion() const {
  const zem::Screen& screen = engine().screen;
  const float w = float(screen.width), h = float(screen.height);
  const float zoom = _CAMERA ? _CAMERA->zoom() : 1.0f;
  const float top = std::clamp(_TOP, 0.0f, 1.0f), bottom = std::clamp(_BOTTOM, top, 1.0f);
  // Zoom moves both edges away from the middle: a band of 0.16 to 0.8 at zoom 1.25 becomes 0.075
  // to 0.875. The clamps keep the edges on the screen and in order, so the height is never
  // negative.
  const float shownTop = std::clamp(0.5f - (0.5f - top) * zoom, 0.0f, 1.0f);
  const float shownBottom = std::clamp(0.5f + (bottom - 0.5f) * zoom, shownTop, 1.0f);
  const float height = (shownBottom - shownTop) * h;
  float width = w;
  if (const zem::RectTransform* rect = _PICTURE ? _PICTURE->rect() : nullptr) {
    const zem::Vec2 size = rect->CanvasRect().size();
    if (size.x > 0 && size.y > 0) width = std::min(w, height * size.x / size.y);
  }
  zem::FrameSnapshot::Region region;
  region.width = int(std::lround(width));
  region.x = (screen.width - region.width) / 2;
  // The band is counted from the top but y from the bottom: a lower edge at 0.8 of 1920 pixels
  // gives 384.
  region.y = int(std::lround((1 - shownBottom) * h));
  region.height = int(std::lround(height));
  region.shrink = _SHRINK;
  return region;
}

void Zem_BeforePicture::OnStartWin() {
  // A win before the picture has come leaves the card hidden; a later arrival is only stored.
  if (!picture_ || !_PICTURE || !_CARD) return;
  _PICTURE->texture = picture_;
  _CARD->SetActive(true);
}
