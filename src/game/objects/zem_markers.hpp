#pragma once
// Marker components without behaviour.
#include "engine/core/component.hpp"

// Marks the drag plane: the invisible collider that touch control casts finger rays against
// to turn screen positions into world points.
class Zem_HitTarget : public zem::Component {
 public:
  ZEM_COMPONENT(Zem_HitTarget);
};

// Marks a wall of the room; the level controller switches walls off for the wash stage.
class Zem_Wall : public zem::Component {
 public:
  ZEM_COMPONENT(Zem_Wall);
};

// Marks an upper hit surface in level templates; nothing in the game looks for it.
class Zem_UpHitTarget : public zem::Component {
 public:
  ZEM_COMPONENT(Zem_UpHitTarget);
};
