#include "engine/render/renderer.hpp"

#include <SDL.h>
#include <dlfcn.h>
#include <link.h>
#include <stb_image_write.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/log.hpp"
#include "engine/device/app_lifecycle.hpp"
#include "engine/input/input.hpp"
#include "engine/render/gl_api.hpp"
#include "engine/render/gl_scene.hpp"
#include "engine/render/program_cache.hpp"
#include "engine/render/render_assets.hpp"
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
  int Order() const override { return SystemOrder::kRender; }
  Renderer::Impl* impl;
};

// Keeps every shared library loaded now (after a context exists: the GL driver and all it
// pulled in) loaded until the process exits. Reopening a window needs no reload then, and a
// leak checker at exit can name the driver's own allocations by library, which it cannot once
// the driver has been unloaded with the video subsystem. The picture thread runs this while
// the main thread may load libraries: both go through the loader's own lock (which
// ThreadSanitizer does not see; tests/tsan.supp names this function).
void KeepGlDriverLoaded() {
  std::vector<std::string> names;
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void* out) {
        if (info->dlpi_name != nullptr && info->dlpi_name[0] != '\0')
          static_cast<std::vector<std::string>*>(out)->emplace_back(info->dlpi_name);
        return 0;
      },
      &names);
  for (const std::string& name : names)  // outside the iteration, which holds the loader's lock
    if (void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE)) dlclose(handle);
}

// Loads the GL driver of the X display the video driver will open, on a connection of its own,
// so that the video driver's start on another thread (the display, its input method) and the
// driver's loading (the GL library, the driver and its compiler: tens of milliseconds of
// relocations) go on side by side. Only where SDL will draw on X11 with the system's GL
// library; the driver stays loaded (KeepGlDriverLoaded) when this connection closes, for the
// window's context to find. Runs on the caller's thread, whose malloc arena then holds what the
// driver keeps, as when the window opens there.
void LoadGlDriverBeside() {
  const char* video = std::getenv("SDL_VIDEODRIVER");
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == '\0' || (video != nullptr && *video != '\0' && std::strcmp(video, "x11") != 0))
    return;
  if (std::getenv("SDL_VIDEO_GL_DRIVER") != nullptr || std::getenv("SDL_VIDEO_X11_FORCE_EGL") != nullptr) return;
  void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
  if (x11 == nullptr) return;
  using OpenDisplay = void* (*)(const char*);
  using CloseDisplay = int (*)(void*);
  using DefaultScreen = int (*)(void*);
  using QueryExtensions = const char* (*)(void*, int);
  auto open = reinterpret_cast<OpenDisplay>(dlsym(x11, "XOpenDisplay"));
  auto close = reinterpret_cast<CloseDisplay>(dlsym(x11, "XCloseDisplay"));
  auto screen = reinterpret_cast<DefaultScreen>(dlsym(x11, "XDefaultScreen"));
  if (open != nullptr && close != nullptr && screen != nullptr)
    if (void* gl = dlopen("libGL.so.1", RTLD_NOW | RTLD_LOCAL)) {
      if (auto query = reinterpret_cast<QueryExtensions>(dlsym(gl, "glXQueryExtensionsString")))
        if (void* dpy = open(nullptr)) {
          query(dpy, screen(dpy));  // the display's GL vendor library opens its screen: the driver loads
          KeepGlDriverLoaded();
          close(dpy);
        }
      dlclose(gl);
    }
  dlclose(x11);
}

// Mesa's rasterizers that run on the processor.
bool IsSoftwareRasterizer(const std::string& renderer) {
  for (const char* name : {"llvmpipe", "softpipe", "swrast", "SWR", "Software Rasterizer"})
    if (renderer.find(name) != std::string::npos) return true;
  return false;
}

// Mesa's llvmpipe starts a rasterizer thread per core and wakes every one of them for each
// batch of a frame; with many cores the waking costs the frame thread more than the extra
// threads save. Four at most, unless the user chose (read when the driver opens its screen).
// A surface that only serves pictures has no frame to keep smooth, and its thread waits for
// each picture to be shaded: it takes every core but three (play, the picture thread and a
// writer of the files), four at least and sixteen (the driver's most) at most.
void LimitDriverThreads(bool picturesOnly) {
  const unsigned cores = std::thread::hardware_concurrency();
  const unsigned most = picturesOnly ? std::clamp(cores > 3 ? cores - 3 : 1u, 4u, 16u) : 4u;
  setenv("LP_NUM_THREADS", std::to_string(cores == 0 ? 4u : std::min(cores, most)).c_str(), 0);
}

bool HaveDisplay() {
  auto set = [](const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr && *v != '\0';
  };
  return set("DISPLAY") || set("WAYLAND_DISPLAY");
}

}  // namespace

bool GlesFirst(const WindowOptions& options) {
  if (options.gles) return *options.gles;
  const char* v = std::getenv("ZEM_GLES");
  return v != nullptr && std::strcmp(v, "1") == 0;
}

struct Renderer::Impl {
  Renderer* owner = nullptr;
  RenderHook* hook = nullptr;
  Renderer::Overlay* overlay = nullptr;
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
  bool videoStarted = false;
  bool gles = false;
  bool closed = false;
  double frameLast = -1, frameDue = 0;  // the windowed loop's last frame start and next one due
  bool drawn = false;
  bool picturesOnly = false;  // nothing shown: frames are read back, never presented
  bool presentAgain = true;   // a window or input event came: present the picture even if unchanged
  long long framesDrawn = 0;
  bool buttons[3] = {};
  // The finger the input follows (a phone's touch screen): the first one put down while none
  // was followed; the others are not seen until it is lifted.
  bool fingerDown = false;
  SDL_TouchID fingerTouch = 0;
  SDL_FingerID finger = 0;
  std::string description;
  DrawFailure failure = DrawFailure::None;  // why the last Open failed
  std::unique_ptr<render::GlScene> gpu;
  DrawLists lists;  // of the picture on screen
  DrawLists next;   // built for the coming frame

  // An opening beside other SDL users (WindowOpening) holds this around starting and stopping
  // the video subsystem and setting its hints, and hears of it (up: started, window: not the
  // offscreen driver) while holding it.
  std::mutex* sdlState = nullptr;
  std::function<void(bool up, bool window)> videoChanged;
  std::function<void()> beforeGl;  // called once the video driver is up, before its GL starts

  ~Impl() { Close(); }

  std::unique_lock<std::mutex> LockSdlState() {
    return sdlState != nullptr ? std::unique_lock<std::mutex>(*sdlState) : std::unique_lock<std::mutex>();
  }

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
    if (videoStarted) {
      const std::unique_lock lock = LockSdlState();
      SDL_QuitSubSystem(SDL_INIT_VIDEO);
      if (videoChanged) videoChanged(false, false);
    }
    videoStarted = false;
  }

  // Opens the video driver, the window and a GL 3.3 core (or GLES 3.0) context.
  bool Open(const WindowOptions& o, bool offscreen, std::string* error) {
    failure = DrawFailure::NoContext;  // until a context is current
    LimitDriverThreads(offscreen && o.picturesOnly);
    // A real window gets a depth buffer: frames may be drawn straight into it.
    {
      const std::unique_lock lock = LockSdlState();
      if (offscreen) SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_OVERRIDE);
      videoStarted = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
      if (offscreen) SDL_ResetHint(SDL_HINT_VIDEODRIVER);
      if (!videoStarted) {
        *error = std::string("video driver: ") + SDL_GetError();
        return false;
      }
      if (videoChanged) videoChanged(true, !offscreen);
    }
    if (beforeGl) beforeGl();
    struct Attempt {
      int profile, major, minor;
      bool gles;
    };
    const Attempt desktop{SDL_GL_CONTEXT_PROFILE_CORE, 3, 3, false}, es{SDL_GL_CONTEXT_PROFILE_ES, 3, 0, true};
    const bool esFirst = GlesFirst(o);
    const Attempt attempts[] = {esFirst ? es : desktop, esFirst ? desktop : es};
    std::string reasons;
    for (const Attempt& a : attempts) {
      SDL_GL_ResetAttributes();
      SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, a.profile);
      SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, a.major);
      SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, a.minor);
      SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
      SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, offscreen ? 0 : 24);
      Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
      if (o.resizable) flags |= SDL_WINDOW_RESIZABLE;
      flags |= o.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN;
      window = SDL_CreateWindow(o.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, std::max(o.width, 1),
                                std::max(o.height, 1), flags);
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
    failure = DrawFailure::Drawing;  // from here on a failure is ours, not the machine's
    KeepGlDriverLoaded();
    if (o.vsync) {
      if (SDL_GL_SetSwapInterval(-1) != 0) SDL_GL_SetSwapInterval(1);
    } else {
      SDL_GL_SetSwapInterval(0);
    }
    const std::string renderer = reinterpret_cast<const char*>(api.GetString(GL_RENDERER));
    const bool software = IsSoftwareRasterizer(renderer);
    const int samples = o.samples >= 0 ? o.samples : software ? 0 : 4;
    int depthBits = 0;
    if (!offscreen && SDL_GL_GetAttribute(SDL_GL_DEPTH_SIZE, &depthBits) != 0) depthBits = 0;
    const bool toWindow = !offscreen && samples == 0 && depthBits >= 16 && BackBufferKept();
    gpu = std::make_unique<render::GlScene>();
    std::string gpuError;
    const std::string programs = o.programCache.empty()  ? render::ProgramCache::DefaultFolder()
                                 : o.programCache == "-" ? std::string()
                                                         : o.programCache;
    if (!gpu->Init(gles, samples, toWindow, programs, &gpuError)) {
      *error = gpuError;
      Close();
      return false;
    }
    picturesOnly = offscreen && o.picturesOnly;
    gpu->SetPassesInTurn(!picturesOnly);
    description = std::string(reinterpret_cast<const char*>(api.GetString(GL_VERSION))) + ", " + renderer + " (" +
                  SDL_GetCurrentVideoDriver() +
                  (gpu->samples() > 0 ? ", " + std::to_string(gpu->samples()) + "× MSAA" : std::string()) +
                  (gpu->drawsToWindow() ? ", drawn in the window's kept back buffer" : std::string()) +
                  (gles != esFirst ? std::string("; ") + reasons : std::string()) + ")";
    SDL_StartTextInput();
    failure = DrawFailure::None;
    return true;
  }

  // Whether the window's back buffer keeps what was drawn into it over a buffer swap (true
  // of drivers that present by copying, such as Mesa's software ones on X11): two frames of
  // different dark greys are presented and read back. Leaves the window black.
  bool BackBufferKept() {
    bool kept = true;
    api.BindFramebuffer(GL_FRAMEBUFFER, 0);
    api.ReadBuffer(GL_BACK);
    for (int grey : {24, 48}) {
      const float v = float(grey) / 255.0f;
      api.ClearColor(v, v, v, 1);
      api.Clear(GL_COLOR_BUFFER_BIT);
      SDL_GL_SwapWindow(window);
      unsigned char p[4] = {};
      api.ReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
      kept = kept && std::abs(int(p[0]) - grey) <= 1 && std::abs(int(p[1]) - grey) <= 1;
    }
    api.ClearColor(0, 0, 0, 1);
    api.Clear(GL_COLOR_BUFFER_BIT);
    SDL_GL_SwapWindow(window);
    while (api.GetError() != GL_NO_ERROR) {
    }
    return kept;
  }

  void DrawableSize(int& w, int& h) const {
    SDL_GL_GetDrawableSize(window, &w, &h);
    if (w <= 0 || h <= 0) SDL_GetWindowSize(window, &w, &h);
  }

  // What differs between the picture drawn last and next: everything, unless that picture
  // is this size.
  FrameChange ChangeToNext(int w, int h) const {
    if (drawn && w == gpu->frameWidth() && h == gpu->frameHeight()) return CompareFrames(lists, next);
    return FrameChange{};
  }

  // Draws what changed; next's entries then are the ones drawn (lists).
  void DrawNext(const FrameChange& change, int w, int h) {
    if (change.scene) {
      if (!change.sceneWhole) KeepStillWhereTheyAre(lists, next);  // the part drawn matches the rest
      gpu->Draw(next, change, w, h);
      std::swap(lists, next);
    } else if (change.ui) {
      // The 3D part stays as it is on screen (what moved, moved less than a pixel): only the UI
      // is taken from the new lists, with its textures.
      std::swap(lists.ui, next.ui);
      for (const std::shared_ptr<Texture>& t : next.textures) lists.UseTexture(t);
      gpu->Draw(lists, change, w, h);
    }
  }

  // The frame drawn last as GL holds it; empty before the first.
  std::vector<unsigned char> ReadBack(int& width, int& height) {
    width = height = 0;
    if (!drawn || context == nullptr) return {};
    const int w = gpu->frameWidth(), h = gpu->frameHeight();
    std::vector<unsigned char> rows = ReadRows(0, h);
    width = w;
    height = h;
    return rows;
  }
  // Rows y .. y + count − 1 of it (bottom-up, whole rows, count within the frame).
  std::vector<unsigned char> ReadRows(int y, int count) {
    std::vector<unsigned char> rows(std::size_t(gpu->frameWidth()) * std::size_t(count) * 4);
    api.BindFramebuffer(GL_READ_FRAMEBUFFER, gpu->outputFramebuffer());
    if (gpu->drawsToWindow()) api.ReadBuffer(GL_BACK);  // kept over the swap
    api.PixelStorei(GL_PACK_ALIGNMENT, 4);
    api.ReadPixels(0, y, gpu->frameWidth(), count, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    api.BindFramebuffer(GL_FRAMEBUFFER, 0);
    return rows;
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

namespace {

// Opens a window, or the offscreen surface without a display or when no window can be had.
// False with the reason when neither opens; *noWindow then or otherwise names why a window
// was wanted and not had ("" when there was none to want).
bool OpenWindowOrSurface(Renderer::Impl& impl, const WindowOptions& options, std::string& reason,
                         std::string& noWindow) {
  const bool offscreenOnly = options.offscreen || !HaveDisplay();
  bool open = !offscreenOnly && impl.Open(options, false, &reason);
  if (!open) {
    if (!offscreenOnly) noWindow = "no window (" + reason + "): drawing offscreen";
    reason.clear();
    open = impl.Open(options, true, &reason);
  }
  return open;
}

}  // namespace

std::unique_ptr<Renderer> Renderer::Create(Engine& engine, const WindowOptions& options, std::string* error,
                                           DrawFailure* failure) {
  std::unique_ptr<Renderer> r(new Renderer(engine));
  engine.System<render::RenderAssets>().Prepare();  // beside the driver's start
  std::string reason, noWindow;
  const bool open = OpenWindowOrSurface(*r->impl_, options, reason, noWindow);
  if (!noWindow.empty()) Log::Warning(noWindow);
  if (failure) *failure = r->impl_->failure;
  if (!open) {
    if (error) *error = "cannot draw: " + reason;
    return nullptr;
  }
  r->Attach();
  return r;
}

struct WindowOpening::State {
  WindowOptions options;
  std::unique_ptr<Renderer::Impl> impl = std::make_unique<Renderer::Impl>();
  // Written on the opening's thread before it ends; read after SDL_WaitThread.
  bool open = false;
  std::string reason, noWindow;
  DrawFailure failure = DrawFailure::None;
  SDL_Thread* thread = nullptr;

  std::mutex sdlState;       // Impl::sdlState
  bool windowVideo = false;  // the video driver up now is a window's (under sdlState)
  std::mutex mutex;
  std::condition_variable changed;
  bool videoSettled = false;  // the video driver started once, or the opening has ended
  bool driverLoaded = false;  // LoadGlDriverBeside has ended: the GL driver may be started

  void Open() {
    impl->sdlState = &sdlState;
    impl->videoChanged = [this](bool up, bool window) {
      windowVideo = up && window;
      if (!up) return;
      std::lock_guard lock(mutex);
      videoSettled = true;
      changed.notify_all();
    };
    // Two screens of the driver must not start at once (its compiler's start is not made for it).
    impl->beforeGl = [this] {
      std::unique_lock lock(mutex);
      changed.wait(lock, [&] { return driverLoaded; });
    };
    open = OpenWindowOrSurface(*impl, options, reason, noWindow);
    failure = impl->failure;
    // The thread that draws makes the context current there.
    if (open) SDL_GL_MakeCurrent(impl->window, nullptr);
    std::lock_guard lock(mutex);
    videoSettled = true;
    changed.notify_all();
  }

  static int Run(void* self) {
    static_cast<State*>(self)->Open();
    return 0;
  }

  void Wait() {
    if (thread == nullptr) return;
    SDL_WaitThread(thread, nullptr);
    thread = nullptr;
  }

  // Waits for the opening's thread; the window, if any, is then used on the caller's thread
  // alone, without the hooks it had beside the other SDL users.
  void Finish() {
    Wait();
    if (!impl) return;
    impl->sdlState = nullptr;
    impl->videoChanged = {};
    impl->beforeGl = {};
  }
};

WindowOpening::WindowOpening(const WindowOptions& options) : state_(std::make_unique<State>()) {
  render::RenderAssets::PrepareEarly();  // beside the driver's start
  LimitDriverThreads(false);             // here, not beside the caller's reading of the environment
  state_->options = options;
  state_->thread = SDL_CreateThread(&State::Run, "window", state_.get());
  if (state_->thread != nullptr && !options.offscreen && HaveDisplay()) LoadGlDriverBeside();
  {
    std::lock_guard lock(state_->mutex);
    state_->driverLoaded = true;
  }
  state_->changed.notify_all();
  if (state_->thread == nullptr) state_->Open();  // no thread to be had: here, then
}

WindowOpening::~WindowOpening() { state_->Finish(); }

void WindowOpening::BesideVideo(const std::function<void(bool window)>& fn) {
  State& s = *state_;
  {
    std::unique_lock lock(s.mutex);
    s.changed.wait(lock, [&] { return s.videoSettled; });
  }
  const std::lock_guard lock(s.sdlState);
  fn(s.windowVideo);
}

std::unique_ptr<Renderer> Renderer::Create(Engine& engine, std::unique_ptr<WindowOpening> opening, std::string* error,
                                           DrawFailure* failure) {
  WindowOpening::State& s = *opening->state_;
  s.Finish();
  if (!s.noWindow.empty()) Log::Warning(s.noWindow);
  if (failure) *failure = s.failure;
  if (!s.open) {
    if (error) *error = "cannot draw: " + s.reason;
    return nullptr;
  }
  std::unique_ptr<Renderer> r(new Renderer(engine));
  r->impl_ = std::move(s.impl);
  r->impl_->owner = r.get();
  SDL_GL_MakeCurrent(r->impl_->window, r->impl_->context);
  engine.System<render::RenderAssets>().Prepare();  // takes what PrepareEarly made
  r->Attach();
  return r;
}

void Renderer::Attach() {
  int w = 0, h = 0;
  impl_->DrawableSize(w, h);
  engine_.screen = {w, h};
  if (auto* hook = engine_.GetSystem<RenderHook>()) {
    if (hook->impl != nullptr) hook->impl->hook = nullptr;  // the newer renderer takes over
    hook->impl = impl_.get();
    impl_->hook = hook;
  } else {
    impl_->hook = &engine_.AddSystem<RenderHook>(impl_.get());
  }
  Log::Info("drawing with " + impl_->description);
}

struct PictureRenderer::State {
  struct Job {
    DrawLists lists;
    Done done;
  };
  WindowOptions options;
  std::unique_ptr<Renderer::Impl> impl = std::make_unique<Renderer::Impl>();
  DrawListCopies copies;  // the caller's side

  std::mutex mutex;
  std::condition_variable wake, settled;
  bool opened = false;  // the opening has ended, well or not
  bool open = false;
  DrawFailure failure = DrawFailure::None;
  std::string error;
  std::deque<Job> jobs;
  bool busy = false;  // a job taken from the queue is being drawn
  bool stopping = false;
  // An SDL thread: SDL keeps per-thread data (the current context, the error text) that it
  // lets go only when a thread of its own ends.
  SDL_Thread* thread = nullptr;

  void Open() {
    std::string why;
    const bool ok = impl->Open(options, true, &why);
    std::lock_guard lock(mutex);
    open = ok;
    failure = impl->failure;
    error = ok ? std::string() : "cannot draw: " + why;
    opened = true;
    settled.notify_all();
  }

  void DrawOne(Job& job) {
    std::vector<unsigned char> rows;
    int width = 0, height = 0;
    std::string why = error;
    if (open) {
      Renderer::Impl& m = *impl;
      int w = 0, h = 0;
      m.DrawableSize(w, h);
      m.next = std::move(job.lists);
      const FrameChange change = m.ChangeToNext(w, h);
      if (change.any()) m.DrawNext(change, w, h);
      m.drawn = true;
      ++m.framesDrawn;
      rows = m.ReadBack(width, height);
      m.next.Clear();  // the entries drawn before this picture, and their copies, go now
      if (rows.empty()) why = "nothing was drawn";
    }
    job.done(std::move(rows), width, height, why);
  }

  static int Run(void* self) {
    auto* s = static_cast<State*>(self);
    s->Open();
    std::unique_lock lock(s->mutex);
    for (;;) {
      s->wake.wait(lock, [&] { return s->stopping || !s->jobs.empty(); });
      if (s->jobs.empty()) break;
      Job job = std::move(s->jobs.front());
      s->jobs.pop_front();
      s->busy = true;
      lock.unlock();
      s->DrawOne(job);
      job = {};
      lock.lock();
      s->busy = false;
      if (s->jobs.empty()) s->settled.notify_all();
    }
    lock.unlock();
    s->impl.reset();  // the GL objects and the context go on the thread they are current on
    return 0;
  }
};

PictureRenderer::PictureRenderer(const WindowOptions& options) : state_(std::make_unique<State>()) {
  LimitDriverThreads(options.picturesOnly);  // here, not beside the caller's reading of the environment
  state_->options = options;
  state_->options.offscreen = true;
  state_->thread = SDL_CreateThread(&State::Run, "pictures", state_.get());
  if (state_->thread == nullptr) state_->Open();  // no thread to be had: everything here, then
}

PictureRenderer::~PictureRenderer() {
  State& s = *state_;
  if (s.thread == nullptr) return;
  {
    std::lock_guard lock(s.mutex);
    s.stopping = true;
  }
  s.wake.notify_all();
  SDL_WaitThread(s.thread, nullptr);
}

bool PictureRenderer::WaitOpen(std::string* error, DrawFailure* failure) {
  State& s = *state_;
  std::unique_lock lock(s.mutex);
  s.settled.wait(lock, [&] { return s.opened; });
  if (!s.open && error) *error = s.error;
  if (failure) *failure = s.failure;
  return s.open;
}

bool PictureRenderer::isGles() { return WaitOpen(nullptr) && state_->impl->gles; }

std::string PictureRenderer::description() { return WaitOpen(nullptr) ? state_->impl->description : std::string(); }

void PictureRenderer::Draw(DrawLists&& lists, Done done) {
  State& s = *state_;
  s.copies.Take(lists);
  State::Job job{std::move(lists), std::move(done)};
  if (s.thread == nullptr) {
    s.DrawOne(job);
    return;
  }
  {
    std::lock_guard lock(s.mutex);
    s.jobs.push_back(std::move(job));
  }
  s.wake.notify_one();
}

void PictureRenderer::Wait() {
  State& s = *state_;
  std::unique_lock lock(s.mutex);
  s.settled.wait(lock, [&] { return s.opened && s.jobs.empty() && !s.busy; });
}

bool Renderer::isOffscreen() const { return std::strcmp(SDL_GetCurrentVideoDriver(), "offscreen") == 0; }

bool Renderer::isGles() const { return impl_->gles; }

std::string Renderer::description() const { return impl_->description; }

const DrawLists& Renderer::lastLists() const { return impl_->lists; }

long long Renderer::framesDrawn() const { return impl_->framesDrawn; }

void Renderer::SetOverlay(Overlay* overlay) {
  impl_->overlay = overlay;
  impl_->presentAgain = true;
}

void* Renderer::nativeWindow() const { return isOffscreen() ? nullptr : impl_->window; }
void* Renderer::glContext() const { return isOffscreen() ? nullptr : impl_->context; }

namespace {

std::optional<AppNotice> LifecycleNotice(Uint32 type) {
  switch (type) {
    case SDL_APP_WILLENTERBACKGROUND:
      return AppNotice::WillEnterBackground;
    case SDL_APP_DIDENTERBACKGROUND:
      return AppNotice::DidEnterBackground;
    case SDL_APP_WILLENTERFOREGROUND:
      return AppNotice::WillEnterForeground;
    case SDL_APP_DIDENTERFOREGROUND:
      return AppNotice::DidEnterForeground;
    default:
      return std::nullopt;
  }
}

}  // namespace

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
  // A finger's place, 0 to 1 across the window from its top-left corner, in drawable pixels.
  auto fingerPixel = [&](float x, float y) {
    int dw = 0, dh = 0;
    m.DrawableSize(dw, dh);
    return Vec2(std::clamp(x, 0.0f, 1.0f) * float(dw), (1.0f - std::clamp(y, 0.0f, 1.0f)) * float(dh));
  };
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    // Anything but the pointer passing over the window may change or uncover the picture.
    if (e.type != SDL_MOUSEMOTION || e.motion.state != 0) m.presentAgain = true;
    // The system's word on the application's life reaches the engine whatever the overlay does.
    if (const std::optional<AppNotice> notice = LifecycleNotice(e.type)) {
      AppLifecycle::Report(engine_, *notice);
      continue;
    }
    if (m.overlay && m.overlay->Event(&e) && e.type != SDL_QUIT && e.type != SDL_WINDOWEVENT) {
      if (e.type == SDL_MOUSEBUTTONUP && e.button.button >= 1 && e.button.button <= 3) {
        // A release the overlay took still ends a press the game saw begin.
        const int index = e.button.button == SDL_BUTTON_LEFT ? 0 : e.button.button == SDL_BUTTON_RIGHT ? 1 : 2;
        if (m.buttons[index]) {
          m.buttons[index] = false;
          input.SetMouse(mousePixel(e.button.x, e.button.y), m.buttons[0], m.buttons[1], m.buttons[2]);
        }
      }
      continue;
    }
    switch (e.type) {
      case SDL_QUIT:
      case SDL_APP_TERMINATING:  // the system ends the application: an orderly quit while it may
        m.closed = true;
        break;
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
        if (e.button.which == SDL_TOUCH_MOUSEID) break;  // made by SDL from a finger, which comes itself
        int index = e.button.button == SDL_BUTTON_LEFT     ? 0
                    : e.button.button == SDL_BUTTON_RIGHT  ? 1
                    : e.button.button == SDL_BUTTON_MIDDLE ? 2
                                                           : -1;
        if (index >= 0) m.buttons[index] = e.type == SDL_MOUSEBUTTONDOWN;
        input.SetMouse(mousePixel(e.button.x, e.button.y), m.buttons[0], m.buttons[1], m.buttons[2]);
        break;
      }
      case SDL_MOUSEMOTION:
        if (e.motion.which == SDL_TOUCH_MOUSEID) break;
        input.SetMouse(mousePixel(e.motion.x, e.motion.y), m.buttons[0], m.buttons[1], m.buttons[2]);
        break;
      case SDL_FINGERDOWN:
      case SDL_FINGERMOTION:
      case SDL_FINGERUP: {
        const SDL_TouchFingerEvent& f = e.tfinger;
        if (f.touchId == SDL_MOUSE_TOUCHID) break;  // made by SDL from the mouse, which comes itself
        const bool followed = m.fingerDown && f.touchId == m.fingerTouch && f.fingerId == m.finger;
        if (e.type == SDL_FINGERDOWN && !m.fingerDown) {
          m.fingerDown = true;
          m.fingerTouch = f.touchId;
          m.finger = f.fingerId;
          input.InjectTouchDown(0, fingerPixel(f.x, f.y));
        } else if (e.type == SDL_FINGERMOTION && followed) {
          input.InjectTouchMove(0, fingerPixel(f.x, f.y));
        } else if (e.type == SDL_FINGERUP && followed) {
          input.InjectTouchMove(0, fingerPixel(f.x, f.y));
          input.InjectTouchUp(0);
          m.fingerDown = false;
        }
        break;
      }
      case SDL_TEXTINPUT:
        ui.TypeText(e.text.text);
        break;
      case SDL_KEYDOWN:
        if (e.key.keysym.sym == SDLK_BACKSPACE) ui.Backspace();
        // A line break in a field of several lines (a field of one line does not take it).
        if (e.key.keysym.sym == SDLK_RETURN || e.key.keysym.sym == SDLK_KP_ENTER) ui.TypeText("\n");
        if (e.key.keysym.sym == SDLK_v && (e.key.keysym.mod & KMOD_CTRL) && SDL_HasClipboardText()) {
          // Paste: the field takes what it accepts of the clipboard (one line, its limit).
          if (char* clip = SDL_GetClipboardText()) {
            ui.TypeText(clip);
            SDL_free(clip);
          }
          break;
        }
        if (!e.key.repeat && e.key.keysym.sym > 0 && e.key.keysym.sym < 128) input.PressKey(char(e.key.keysym.sym));
        break;
      default:
        break;
    }
  }
  return !m.closed;
}

void Renderer::OnRender() {
  Impl& m = *impl_;
  if (m.context == nullptr || !m.gpu) return;
  // In the background a phone's system may take the surface away: nothing is drawn there (the
  // picture is presented again once the application is back: the notice was a window event).
  if (AppLifecycle::InBackground(engine_)) return;
  SDL_GL_MakeCurrent(m.window, m.context);
  int w = 0, h = 0;
  m.DrawableSize(w, h);
  if (w != engine_.screen.width || h != engine_.screen.height) engine_.screen = {w, h};
  render::PassTimes& times = m.gpu->passTimes();
  times.BeginFrame();
  BuildDrawLists(engine_, m.next);
  // Panels over the picture are drawn anew each frame, so the picture under them is too.
  const FrameChange change = m.overlay ? FrameChange{} : m.ChangeToNext(w, h);
  if (!change.any() && !m.presentAgain) {
    times.Cancel();
    return;
  }
  times.End("lists");
  m.DrawNext(change, w, h);
  if (m.picturesOnly) {
    // Read back, not shown: the driver starts shading now, beside whatever comes before the read.
    api.Flush();
    m.presentAgain = false;
    m.drawn = true;
    ++m.framesDrawn;
    return;
  }
  if (!m.gpu->drawsToWindow()) {
    api.BindFramebuffer(GL_READ_FRAMEBUFFER, m.gpu->outputFramebuffer());
    api.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    api.BlitFramebuffer(0, 0, w, h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    api.BindFramebuffer(GL_FRAMEBUFFER, 0);
    times.End("copy to window");
  }
  if (m.overlay) {
    api.BindFramebuffer(GL_FRAMEBUFFER, 0);
    api.Viewport(0, 0, w, h);
    m.overlay->Draw(w, h);
    times.End("overlay");
  }
  SDL_GL_SwapWindow(m.window);
  times.End("swap");
  m.presentAgain = false;
  m.drawn = true;
  ++m.framesDrawn;
}

std::vector<unsigned char> Renderer::ReadPixels(int& width, int& height) {
  std::vector<unsigned char> rows = ReadPixelsAsDrawn(width, height);
  AsRead(rows, width, height);
  return rows;
}

std::vector<unsigned char> Renderer::ReadPixelsAsDrawn(int& width, int& height) {
  Impl& m = *impl_;
  if (m.context != nullptr) SDL_GL_MakeCurrent(m.window, m.context);
  return m.ReadBack(width, height);
}

std::vector<unsigned char> Renderer::ReadRowsAsDrawn(int y, int count, int& width) {
  Impl& m = *impl_;
  width = 0;
  if (!m.drawn || m.context == nullptr) return {};
  SDL_GL_MakeCurrent(m.window, m.context);
  if (y < 0 || count <= 0 || y + count > m.gpu->frameHeight()) return {};
  width = m.gpu->frameWidth();
  return m.ReadRows(y, count);
}

void Renderer::AsRead(std::vector<unsigned char>& rows, int w, int h) {
  if (w <= 0 || h <= 0 || rows.size() < std::size_t(w) * std::size_t(h) * 4) return;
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

namespace {
double PerformanceSeconds() { return double(SDL_GetPerformanceCounter()) / double(SDL_GetPerformanceFrequency()); }
constexpr double kWindowFrame = 1.0 / 60.0;
}  // namespace

std::optional<float> Renderer::NextWindowFrame() {
  constexpr double kLongestFrame = 0.1;  // a stall (dragging the window, a debugger) is not replayed
  Impl& m = *impl_;
  if (!PumpEvents()) return std::nullopt;
  const double now = PerformanceSeconds();
  if (m.frameLast < 0) m.frameLast = m.frameDue = now;  // the first frame covers no time
  const double dt = std::min(now - m.frameLast, kLongestFrame);
  m.frameLast = now;
  if (now > m.frameDue + kWindowFrame) m.frameDue = now;  // more than a frame late: the schedule moves on
  return float(dt);
}

void Renderer::PaceWindowFrame() {
  // Frames start 60 times a second: a frame that drew nothing, or a display that does not
  // hold the swap until its refresh, leaves time to sleep.
  Impl& m = *impl_;
  m.frameDue += kWindowFrame;
  const double wait = m.frameDue - PerformanceSeconds();
  if (wait > 0.001) SDL_Delay(Uint32(wait * 1000.0));
}

void Renderer::RunWindowed(const std::function<void()>& onFrame) {
  while (!engine_.quitRequested()) {
    const std::optional<float> dt = NextWindowFrame();
    if (!dt || engine_.quitRequested()) break;
    if (onFrame) onFrame();
    engine_.RunFrame(*dt);
    PaceWindowFrame();
  }
  engine_.Quit();
}

}  // namespace zem
