#include "game/objects/zem_bin_catch.hpp"

#include <cmath>

#include "engine/core/camera.hpp"
#include "engine/core/engine.hpp"
#include "engine/core/graphics.hpp"
#include "engine/core/object.hpp"
#include "engine/physics/physics.hpp"
#include "game/objects/zem_box.hpp"
#include "game/objects/zem_markers.hpp"

void Zem_BinCatch::Describe(zem::data::TypeBuilder<Zem_BinCatch>& t) {
  t.Field("_HEIGHT", &Zem_BinCatch::_HEIGHT).Field("_SIZE", &Zem_BinCatch::_SIZE);
}

void Zem_BinCatch::OnStart() {
  // Added once the bin's object is built: a component added while its object is still being
  // activated would miss that activation.
  for (zem::Object* root : engine().roots())
    if (const Zem_HitTarget* plane = root->GetComponentInChildren<Zem_HitTarget>()) {
      planeHeight_ = plane->transform().position().y;
      plane_ = true;
      break;
    }
  area_ = &object().AddComponent<zem::BoxCollider>();
  area_->SetEnabled(false);  // enters the world as a trigger, never as a solid box
  area_->isTrigger = true;
  Place();
  area_->SetEnabled(true);
}

void Zem_BinCatch::Place() {
  if (!area_) return;
  const Zem_Box* box = object().GetComponent<Zem_Box>();
  const zem::Vec3 mouth = box && box->_PART ? box->_PART->transform().position() : transform().position();
  const zem::Vec3 above(mouth.x, _HEIGHT, mouth.z);
  zem::Vec3 sight = above, beyond = above;
  if (zem::Camera* cam = zem::Camera::main()) {
    const zem::Vec3 eye = cam->transform().position();
    // Where the line of sight from the eye through the mouth meets height y, brought to _HEIGHT.
    auto meet = [&](float y) {
      if (eye.y <= y || eye.y - mouth.y <= 1e-3f) return above;
      const zem::Vec3 p = eye + (mouth - eye) * ((eye.y - y) / (eye.y - mouth.y));
      return zem::Vec3(p.x, _HEIGHT, p.z);
    };
    sight = meet(_HEIGHT);
    if (plane_) beyond = meet(planeHeight_);
  }
  // The box runs along the line of sight, so an item stopped on its way to the near end (by
  // the room's edge) still counts as over the bin.
  const zem::Vec3 lo = glm::min(glm::min(above, sight), beyond) - glm::abs(_SIZE) * 0.5f;
  const zem::Vec3 hi = glm::max(glm::max(above, sight), beyond) + glm::abs(_SIZE) * 0.5f;
  const zem::Vec3 at = (lo + hi) * 0.5f;
  const zem::Vec3 scale = glm::max(glm::abs(transform().lossyScale()), zem::Vec3(1e-4f));
  const zem::Vec3 centre = transform().InverseTransformPoint(at);
  const zem::Vec3 size = (hi - lo) / scale;
  if (glm::length(centre - area_->center) > 1e-4f || glm::length(size - area_->size) > 1e-4f) {
    area_->center = centre;
    area_->size = size;
    area_->MarkShapeChanged();
  }
  centre_ = sight;
}
