#pragma once
// Scene tests that draw: a hidden (offscreen when there is no display) window on a fresh
// engine, frames stepped with a fixed delta, pixels read back in screen coordinates.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/camera.hpp"
#include "engine/core/graphics.hpp"
#include "engine/core/object.hpp"
#include "engine/render/renderer.hpp"
#include "scene_test.hpp"
#include "support/no_renderer.hpp"

namespace zem::test {

struct Rgb {
  int r = 0, g = 0, b = 0;
  bool Near(const Rgb& o, int tolerance) const {
    return std::abs(r - o.r) <= tolerance && std::abs(g - o.g) <= tolerance && std::abs(b - o.b) <= tolerance;
  }
  static Rgb Of(const Color& c) {
    auto q = [](float v) { return int(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    return {q(c.x), q(c.y), q(c.z)};
  }
};

inline std::ostream& operator<<(std::ostream& os, const Rgb& c) {
  return os << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

class RenderTest : public SceneTest {
 protected:
  void SetUp() override {
    SceneTest::SetUp();
    WindowOptions options;
    options.hidden = true;
    std::string error;
    DrawFailure failure = DrawFailure::None;
    renderer = Renderer::Create(*engine, options, &error, &failure);
    if (!renderer) ZEM_NO_RENDERER(failure, error);
  }
  void TearDown() override {
    renderer.reset();
    SceneTest::TearDown();
  }

  // A camera at the origin-facing position (0, 0, −10) looking along +Z.
  Camera& MakeCamera(Color clear = {0.05f, 0.05f, 0.08f, 1}) {
    Object& o = engine->CreateObject("Camera");
    o.transform().SetLocalPosition({0, 0, -10});
    auto& cam = o.AddComponent<Camera>();
    cam.clearColor = clear;
    return cam;
  }

  MeshRenderer& MakeMesh(const std::string& name, MeshKind kind, Vec3 position, Color color, Object* parent = nullptr) {
    Object& o = engine->CreateObject(name, parent);
    o.transform().SetLocalPosition(position);
    auto& r = o.AddComponent<MeshRenderer>();
    r.mesh = kind;
    r.material.color = color;
    return r;
  }

  // Draws one frame and reads it back.
  void Draw() {
    Step();
    pixels = renderer->ReadPixels(width, height);
    ASSERT_FALSE(pixels.empty());
  }

  // Pixel at screen coordinates (origin bottom-left, as the engine counts).
  Rgb At(int x, int y) const {
    const unsigned char* p = &pixels[(std::size_t(height - 1 - y) * std::size_t(width) + std::size_t(x)) * 4];
    return {p[0], p[1], p[2]};
  }

  // Saves the last frame under build/render/shots for people to look at.
  void Shot(const std::string& name) {
    auto dir = std::filesystem::path(ZEM_SOURCE_DIR) / "build" / "render" / "shots";
    std::filesystem::create_directories(dir);
    std::string error;
    EXPECT_TRUE(renderer->CapturePng((dir / (name + ".png")).string(), &error)) << error;
  }

  std::unique_ptr<Renderer> renderer;
  std::vector<unsigned char> pixels;
  int width = 0, height = 0;
};

}  // namespace zem::test
