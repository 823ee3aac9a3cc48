#pragma once
// Drawing: an SDL2 window (or an offscreen surface when there is no display) with an
// OpenGL 3.3 core context; draws the cameras' view of mesh renderers, particles, the outline
// pass and the UI canvases. The only place that touches SDL video or GL.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine.hpp"

namespace zem {

struct WindowOptions {
  std::string title = "Zem Cleaner";
  int width = 540, height = 960;  // portrait 9:16
  bool resizable = true;
  bool vsync = true;
  bool hidden = false;     // no visible window (offscreen rendering for captures)
  bool offscreen = false;  // force SDL's offscreen video driver
};

// CPU-side draw lists, built each frame before GL calls (benchmarked without a GPU).
struct DrawLists {
  struct Mesh {
    const void* renderer;
    Mat4 model;
    Color color;
    int mesh;  // MeshKind
    bool lit, transparent, gradient, outlined;
    Color outlineColor;
    const void* texture;
  };
  struct Quad {  // particles and UI: a screen- or camera-space quad
    Vec3 center;
    Vec2 size;
    Color color;
    const void* texture;
    Vec4 uv;  // u0, v0, u1, v1
    int kind;  // 0 particle, 1 image, 2 glyph run
  };
  std::vector<Mesh> opaque, transparent;
  std::vector<Quad> particles, ui;
  void Clear() {
    opaque.clear();
    transparent.clear();
    particles.clear();
    ui.clear();
  }
};

// Fills lists from the engine's scene for the main camera (no GL; usable headless).
void BuildDrawLists(Engine& engine, DrawLists& lists);

class Renderer : public EngineSystem {
 public:
  // Opens the window (or offscreen surface). Returns nullptr with a message when no video
  // driver or GL context is available.
  static std::unique_ptr<Renderer> Create(Engine& engine, const WindowOptions& options, std::string* error);
  ~Renderer() override;

  // Pumps window events into Input and the UI (mouse as first touch, text input, resize,
  // close). Returns false when the window was closed.
  bool PumpEvents();
  void OnRender() override;
  int Order() const override { return 100; }

  // Writes the last drawn frame to a PNG file. Returns false with a message on failure.
  bool CapturePng(const std::string& path, std::string* error = nullptr);
  // The last drawn frame as RGBA8 rows, top row first.
  std::vector<unsigned char> ReadPixels(int& width, int& height);

  // Windowed loop on the wall clock until the window closes or the engine asks to quit;
  // then runs the engine's quit in order (OnQuit). onFrame runs before each frame.
  void RunWindowed(const std::function<void()>& onFrame = {});

  bool isOffscreen() const;

  struct Impl;

 private:
  explicit Renderer(Engine& engine);
  Engine& engine_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace zem
