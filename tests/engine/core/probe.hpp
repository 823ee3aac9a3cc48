#pragma once
// A component that writes "<tag>:<hook>" for every notification it receives, and can run a
// piece of test code from any hook.
#include <functional>
#include <string>
#include <vector>

#include "engine/core/component.hpp"

namespace zem::test {

using Trace = std::vector<std::string>;

class Probe : public Component {
 public:
  Probe(Trace& trace, std::string tag, bool traceTicks = true)
      : trace_(&trace), tag_(std::move(tag)), traceTicks_(traceTicks) {}

  std::function<void()> onFrame;  // runs after the trace line of OnFrame
  int frames = 0;
  int steps = 0;

  void OnCreate() override { Note("Create"); }
  void OnEnable() override { Note("Enable"); }
  void OnStart() override { Note("Start"); }
  void OnFrame() override {
    ++frames;
    if (traceTicks_) Note("Frame");
    if (onFrame) onFrame();
  }
  void OnPhysicsStep() override {
    ++steps;
    if (traceTicks_) Note("Step");
  }
  void OnDisable() override { Note("Disable"); }
  void OnDestroy() override { Note("Destroy"); }

 private:
  void Note(const char* hook) { trace_->push_back(tag_ + ":" + hook); }
  Trace* trace_;
  std::string tag_;
  bool traceTicks_;
};

}  // namespace zem::test
