#pragma once
// For scene builders only (the scene loader, test fixtures that assemble objects by hand):
// objects made quiet, filled, then built in one go. Game code uses Engine::CreateObject.
#include <string>

#include "engine/core/engine.hpp"

namespace zem::detail {

struct EngineBuild {
  // A new object that stays quiet (no notifications) until Build runs on its subtree.
  static Object& CreateUnbuilt(Engine& engine, std::string name, Object* parent = nullptr, bool active = true) {
    return engine.CreateUnbuilt(std::move(name), parent, active);
  }
  // Runs the creation and enable notifications of the active objects of root's subtree.
  static void Build(Engine& engine, Object& root) { engine.Build(root); }
};

}  // namespace zem::detail
