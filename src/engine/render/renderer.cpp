#include "engine/render/renderer.hpp"

#include <SDL.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "engine/core/log.hpp"
#include "engine/input/input.hpp"
#include "engine/render/gl_api.hpp"
#include "engine/render/gl_scene.hpp"
#include "engine/ui/ui.hpp"

namespace zem {

using gl::api;

namespace {

// Forwards the engine's render hook to a renderer the caller owns; either side may go first.
class RenderHook : public EngineSystem {
 public:
  explicit RenderHook(Renderer::Impl* impl) : impl(impl) {}
  ~RenderHook() override;
  void OnRender() override;
  int Order() const override { return 100; }
  Renderer::Impl* impl;
};

bool HaveDisplay() {
  auto set = [](const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr && *v != '\0';
  };
  return set("DISPLAY") || set("WAYLAND_DISPLAY");
}

}  // namespace

struct Renderer::Impl {
  Renderer* owner = nullptr;
  RenderHook* hook = nullptr;
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
  bool videoStarted = false;
  bool gles = false;
  bool paced = false;  // no vsync: RunWindowed keeps to 60 frames a second itself
  bool closed = false;
  bool drawn = false;
  long long framesDrawn = 0;
  bool buttons[3] = {};
  std::string description;
  std::unique_ptr<render::GlScene> gpu;
  DrawLists lists;

  ~Impl() { Close(); }

  // Releases the GL objects (with their context current), the context, the window and the
  // video driver, in that order.
  void Close() {
    if (context != nullptr) {
      SDL_GL_MakeCurrent(window, context);
      gpu.reset();
      SDL_GL_MakeCurrent(window, nullptr);
      SDL_GL_DeleteContext(context);
      context = nullptr;
    }
    gpu.reset();
    if (window != nullptr) {
      SDL_StopTextInput();
      SDL_DestroyWindow(window);
      window = nullptr;
    }
    if (videoStarted) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    videoStarted = false;
  }

  // Opens the video driver, the window and a GL 3.3 core (or GLES 3.0) context.
  bool Open(const WindowOptions& o, bool offscreen, std::string* error) {
    if (offscreen) SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_OVERRIDE);
    bool started = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    if (offscreen) SDL_ResetHint(SDL_HINT_VIDEODRIVER);
    if (!started) {
      *error = std::string("video driver: ") + SDL_GetError();
      return false;
    }
    videoStarted = true;
    struct Attempt {
      int profile, major, minor;
      bool gles;
    };
    const Attempt attempts[] = {{SDL_GL_CONTEXT_PROFILE_CORE, 3, 3, false}, {SDL_GL_CONTEXT_PROFILE_ES, 3, 0, true}};
    std::string reasons;
    for (const Attempt& a : attempts) {
      SDL_GL_ResetAttributes();
      SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, a.profile);
      SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, a.major);
      SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, a.minor);
      SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
      SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 0);  // frames are drawn into our own targets
      Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
      if (o.resizable) flags |= SDL_WINDOW_RESIZABLE;
      flags |= o.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN;
      window = SDL_CreateWindow(o.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                std::max(o.width, 1), std::max(o.height, 1), flags);
      if (window == nullptr) {
        reasons += std::string(reasons.empty() ? "" : "; ") + "window: " + SDL_GetError();
        continue;
      }
      context = SDL_GL_CreateContext(window);
      std::string loadError;
      if (context != nullptr && SDL_GL_MakeCurrent(window, context) == 0 && gl::Load(&loadError)) {
        gles = a.gles;
        break;
      }
      reasons += std::string(reasons.empty() ? "" : "; ") + (a.gles ? "GLES 3.0: " : "GL 3.3 core: ") +
                 (loadError.empty() ? SDL_GetError() : loadError);
      if (context != nullptr) SDL_GL_DeleteContext(context);
      context = nullptr;
      SDL_DestroyWindow(window);
      window = nullptr;
    }
    if (context == nullptr) {
      *error = reasons.empty() ? "no GL context" : reasons;
      Close();
      return false;
    }
    if (o.vsync) {
      bool synced = SDL_GL_SetSwapInterval(-1) == 0 || SDL_GL_SetSwapInterval(1) == 0;
      paced = !synced && std::strcmp(SDL_GetCurrentVideoDriver(), "offscreen") != 0;
    } else {
      SDL_GL_SetSwapInterval(0);
    }
    gpu = std::make_unique<render::GlScene>();
    std::string gpuError;
    if (!gpu->Init(gles, &gpuError)) {
      *error = gpuError;
      Close();
      return false;
    }
    description = std::string(reinterpret_cast<const char*>(api.GetString(GL_VERSION))) + ", " +
                  reinterpret_cast<const char*>(api.GetString(GL_RENDERER)) + " (" + SDL_GetCurrentVideoDriver() +
                  (gpu->samples() > 0 ? ", " + std::to_string(gpu->samples()) + "× MSAA" : std::string()) + ")";
    SDL_StartTextInput();
    return true;
  }

  void DrawableSize(int& w, int& h) const {
    SDL_GL_GetDrawableSize(window, &w, &h);
    if (w <= 0 || h <= 0) SDL_GetWindowSize(window, &w, &h);
  }
};

namespace {

RenderHook::~RenderHook() {
  if (impl != nullptr) impl->hook = nullptr;
}

void RenderHook::OnRender() {
  if (impl != nullptr) impl->owner->OnRender();
}

}  // namespace

Renderer::Renderer(Engine& engine) : engine_(engine), impl_(std::make_unique<Impl>()) { impl_->owner = this; }

Renderer::~Renderer() {
  if (impl_->hook != nullptr) impl_->hook->impl = nullptr;
}

std::unique_ptr<Renderer> Renderer::Create(Engine& engine, const WindowOptions& options, std::string* error) {
  std::unique_ptr<Renderer> r(new Renderer(engine));
  std::string reason;
  const bool offscreenOnly = options.offscreen || !HaveDisplay();
  bool open = !offscreenOnly && r->impl_->Open(options, false, &reason);
  if (!open) {
    if (!offscreenOnly) Log::Warning("no window (" + reason + "): drawing offscreen");
    reason.clear();
    open = r->impl_->Open(options, true, &reason);
  }
  if (!open) {
    if (error) *error = "cannot draw: " + reason;
    return nullptr;
  }
  int w = 0, h = 0;
  r->impl_->DrawableSize(w, h);
  engine.screen = {w, h};
  if (auto* hook = engine.GetSystem<RenderHook>()) {
    if (hook->impl != nullptr) hook->impl->hook = nullptr;  // the newer renderer takes over
    hook->impl = r->impl_.get();
    r->impl_->hook = hook;
  } else {
    r->impl_->hook = &engine.AddSystem<RenderHook>(r->impl_.get());
  }
  Log::Info("drawing with " + r->impl_->description);
  return r;
}

bool Renderer::isOffscreen() const { return std::strcmp(SDL_GetCurrentVideoDriver(), "offscreen") == 0; }

std::string Renderer::description() const { return impl_->description; }

const DrawLists& Renderer::lastLists() const { return impl_->lists; }

long long Renderer::framesDrawn() const { return impl_->framesDrawn; }

bool Renderer::PumpEvents() {
  Impl& m = *impl_;
  Input& input = engine_.System<Input>();
  UiSystem& ui = engine_.System<UiSystem>();
  const Uint32 windowId = SDL_GetWindowID(m.window);
  auto mousePixel = [&](int x, int y) {
    int ww = 0, wh = 0, dw = 0, dh = 0;
    SDL_GetWindowSize(m.window, &ww, &wh);
    m.DrawableSize(dw, dh);
    float sx = ww > 0 ? float(dw) / float(ww) : 1.0f, sy = wh > 0 ? float(dh) / float(wh) : 1.0f;
    return Vec2((float(x) + 0.5f) * sx, (float(wh - y) - 0.5f) * sy);
  };
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    switch (e.type) {
      case SDL_QUIT: m.closed = true; break;
      case SDL_WINDOWEVENT:
        if (e.window.windowID != windowId) break;
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) m.closed = true;
        if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.window.event == SDL_WINDOWEVENT_RESIZED) {
          int w = 0, h = 0;
          m.DrawableSize(w, h);
          engine_.screen = {w, h};
        }
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        int index = e.button.button == SDL_BUTTON_LEFT ? 0 : e.button.button == SDL_BUTTON_RIGHT ? 1
                    : e.button.button == SDL_BUTTON_MIDDLE                                      ? 2
                                                                                                : -1;
        if (index >= 0) m.buttons[index] = e.type == SDL_MOUSEBUTTONDOWN;
        input.SetMouse(mousePixel(e.button.x, e.button.y), m.buttons[0], m.buttons[1], m.buttons[2]);
        break;
      }
      case SDL_MOUSEMOTION:
        input.SetMouse(mousePixel(e.motion.x, e.motion.y), m.buttons[0], m.buttons[1], m.buttons[2]);
        break;
      case SDL_TEXTINPUT: ui.TypeText(e.text.text); break;
      case SDL_KEYDOWN:
        if (e.key.keysym.sym == SDLK_BACKSPACE) ui.Backspace();
        break;
      default: break;
    }
  }
  return !m.closed;
}

void Renderer::OnRender() {
  Impl& m = *impl_;
  if (m.context == nullptr || !m.gpu) return;
  SDL_GL_MakeCurrent(m.window, m.context);
  int w = 0, h = 0;
  m.DrawableSize(w, h);
  if (w != engine_.screen.width || h != engine_.screen.height) engine_.screen = {w, h};
  m.gpu->passTimes().BeginFrame();
  BuildDrawLists(engine_, m.lists);
  m.gpu->passTimes().End("lists");
  m.gpu->Draw(m.lists, w, h);
  api.BindFramebuffer(GL_READ_FRAMEBUFFER, m.gpu->frameFramebuffer());
  api.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  api.BlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  api.BindFramebuffer(GL_FRAMEBUFFER, 0);
  SDL_GL_SwapWindow(m.window);
  m.gpu->passTimes().End("present");
  m.drawn = true;
  ++m.framesDrawn;
}

std::vector<unsigned char> Renderer::ReadPixels(int& width, int& height) {
  Impl& m = *impl_;
  width = height = 0;
  if (!m.drawn || m.context == nullptr) return {};
  SDL_GL_MakeCurrent(m.window, m.context);
  const int w = m.gpu->frameWidth(), h = m.gpu->frameHeight();
  std::vector<unsigned char> rows(std::size_t(w) * std::size_t(h) * 4);
  api.BindFramebuffer(GL_READ_FRAMEBUFFER, m.gpu->frameFramebuffer());
  api.PixelStorei(GL_PACK_ALIGNMENT, 4);
  api.ReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
  api.BindFramebuffer(GL_FRAMEBUFFER, 0);
  // GL rows run bottom-up.
  const std::size_t stride = std::size_t(w) * 4;
  std::vector<unsigned char> top(stride);
  for (int y = 0; y < h / 2; ++y) {
    unsigned char* a = rows.data() + std::size_t(y) * stride;
    unsigned char* b = rows.data() + std::size_t(h - 1 - y) * stride;
    std::memcpy(top.data(), a, stride);
    std::memcpy(a, b, stride);
    std::memcpy(b, top.data(), stride);
  }
  for (std::size_t i = 3; i < rows.size(); i += 4) rows[i] = 255;
  width = w;
  height = h;
  return rows;
}

bool Renderer::CapturePng(const std::string& path, std::string* error) {
  int w = 0, h = 0;
  std::vector<unsigned char> pixels = ReadPixels(w, h);
  if (pixels.empty()) {
    if (error) *error = "no frame has been drawn yet";
    return false;
  }
  std::vector<unsigned char> png;
  auto sink = [](void* context, void* data, int size) {
    auto* out = static_cast<std::vector<unsigned char>*>(context);
    const auto* bytes = static_cast<const unsigned char*>(data);
    out->insert(out->end(), bytes, bytes + size);
  };
  if (!stbi_write_png_to_func(sink, &png, w, h, 4, pixels.data(), w * 4)) {
    if (error) *error = "PNG encoding failed";
    return false;
  }
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
  file.close();
  if (!file) {
    if (error) *error = path + ": cannot write the file";
    return false;
  }
  return true;
}

void Renderer::RunWindowed(const std::function<void()>& onFrame) {
  const double frequency = double(SDL_GetPerformanceFrequency());
  Uint64 last = SDL_GetPerformanceCounter();
  constexpr double kPacedFrame = 1.0 / 60.0;
  constexpr double kLongestFrame = 0.1;  // a stall (dragging the window, a debugger) is not replayed
  while (PumpEvents() && !engine_.quitRequested()) {
    Uint64 now = SDL_GetPerformanceCounter();
    double dt = std::min(double(now - last) / frequency, kLongestFrame);
    last = now;
    if (onFrame) onFrame();
    engine_.RunFrame(float(dt));
    if (impl_->paced) {
      double spent = double(SDL_GetPerformanceCounter() - now) / frequency;
      if (spent < kPacedFrame) SDL_Delay(Uint32((kPacedFrame - spent) * 1000.0));
    }
  }
  engine_.Quit();
}

}  // namespace zem
