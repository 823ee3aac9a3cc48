#include "app/pictures.hpp"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "app/png_file.hpp"
#include "engine/core/engine.hpp"
#include "engine/render/render_assets.hpp"
#include "engine/render/renderer.hpp"

namespace zem::app {

namespace {

struct Job {
  std::string path;
  int width = 0, height = 0;
  std::vector<unsigned char> rgba;  // as drawn: bottom row first, alpha as it is
};

bool WritePng(Job& job, std::string& error) {
  Renderer::AsRead(job.rgba, job.width, job.height);
  return WritePngFile(job.path, job.width, job.height, job.rgba, error);
}

}  // namespace

struct Pictures::Impl {
  Engine& engine;
  Renderer* window;
  std::unique_ptr<PictureRenderer> drawer;  // headless, started beforehand: draws on its thread
  bool drawerChecked = false;               // its opening has been waited for
  std::unique_ptr<Renderer> offscreen;
  std::string pending;  // headless: the picture drawn and not read back yet (its file), or ""
  bool offscreenFailed = false;
  std::string offscreenError;
  int taken = 0;

  std::mutex mutex;
  std::condition_variable wake, idle;
  std::deque<Job> jobs;
  int busy = 0;  // jobs being written
  bool stopping = false;
  std::string failure;
  std::vector<std::thread> workers;

  Impl(Engine& e, Renderer* w, std::unique_ptr<PictureRenderer> d) : engine(e), window(w), drawer(std::move(d)) {}

  void Run() {
    std::unique_lock lock(mutex);
    for (;;) {
      wake.wait(lock, [&] { return stopping || !jobs.empty(); });
      if (jobs.empty()) return;
      Job job = std::move(jobs.front());
      jobs.pop_front();
      ++busy;
      lock.unlock();
      std::string error;
      const bool ok = WritePng(job, error);
      lock.lock();
      --busy;
      if (!ok && failure.empty()) failure = error;
      if (jobs.empty() && busy == 0) idle.notify_all();
    }
  }

  Renderer* Drawer(std::string* error) {
    if (window) return window;
    if (offscreen) return offscreen.get();
    if (offscreenFailed) {
      if (error) *error = offscreenError;
      return nullptr;
    }
    offscreen = Renderer::Create(engine, Options(engine.screen.width, engine.screen.height), &offscreenError);
    if (!offscreen) {
      offscreenFailed = true;
      if (error) *error = offscreenError;
      return nullptr;
    }
    engine.SetDrawFrames(false);  // the run's frames stay undrawn; pictures draw themselves
    return offscreen.get();
  }

  static WindowOptions Options(int width, int height) {
    WindowOptions o;
    o.width = width;
    o.height = height;
    o.hidden = true;
    o.offscreen = true;
    o.vsync = false;
    o.picturesOnly = true;
    return o;
  }

  // Reads the drawn frame back and has it written to path.
  bool Queue(Renderer& r, const std::string& path, std::string* error) {
    Job job;
    job.path = path;
    job.rgba = r.ReadPixelsAsDrawn(job.width, job.height);  // turned round by the worker
    if (job.rgba.empty()) {
      if (error) *error = "no frame has been drawn yet";
      return false;
    }
    Write(std::move(job));
    return true;
  }

  // Hands a read-back picture to the writers (any thread).
  void Write(Job&& job) {
    {
      std::lock_guard lock(mutex);
      if (workers.empty()) {
        const unsigned n = std::clamp(std::thread::hardware_concurrency() / 2, 1u, 4u);
        for (unsigned i = 0; i < n; ++i) workers.emplace_back([this] { Run(); });
      }
      jobs.push_back(std::move(job));
    }
    wake.notify_one();
  }

  // Headless with a started renderer: the lists of this moment go to its thread.
  // The started renderer, once open (waited for at the first use).
  bool DrawerOpen() {
    if (!drawerChecked) {
      drawerChecked = true;
      offscreenFailed = !drawer->WaitOpen(&offscreenError);
    }
    return !offscreenFailed;
  }

  bool DrawOnItsThread(const std::string& path, std::string* error) {
    if (!DrawerOpen()) {
      if (error) *error = offscreenError;
      return false;
    }
    DrawLists lists;
    BuildDrawLists(engine, lists);
    drawer->Draw(std::move(lists),
                 [this, path](std::vector<unsigned char>&& rgba, int width, int height, const std::string& why) {
                   if (rgba.empty()) {
                     std::lock_guard lock(mutex);
                     if (failure.empty()) failure = path + ": " + why;
                     return;
                   }
                   Write(Job{path, width, height, std::move(rgba)});
                 });
    return true;
  }

  // The headless picture drawn last, read back now.
  void ReadPending() {
    if (pending.empty() || !offscreen) return;
    const std::string path = std::move(pending);
    pending.clear();
    std::string error;
    if (!Queue(*offscreen, path, &error)) {
      std::lock_guard lock(mutex);
      if (failure.empty()) failure = path + ": " + error;
    }
  }
};

Pictures::Pictures(Engine& engine, Renderer* window) : Pictures(engine, window, nullptr) {}

Pictures::Pictures(Engine& engine, Renderer* window, std::unique_ptr<PictureRenderer> start)
    : impl_(std::make_unique<Impl>(engine, window, window ? nullptr : std::move(start))) {
  // The renderer opening beside play: what its first picture draws is made meanwhile too.
  if (impl_->drawer) engine.System<render::RenderAssets>().Prepare();
}

std::unique_ptr<PictureRenderer> Pictures::StartOffscreen(int width, int height) {
  render::RenderAssets::PrepareEarly();  // what the first picture draws besides the scene
  return std::make_unique<PictureRenderer>(Impl::Options(width, height));
}

Pictures::~Pictures() {
  impl_->drawer.reset();  // draws what it was given, handing each picture to the writers
  impl_->ReadPending();
  {
    std::lock_guard lock(impl_->mutex);
    impl_->stopping = true;
  }
  impl_->wake.notify_all();
  for (std::thread& t : impl_->workers) t.join();
  // The offscreen renderer goes before the engine: the engine's drawing stage comes back.
  if (impl_->offscreen) impl_->engine.SetDrawFrames(true);
}

int Pictures::taken() const { return impl_->taken; }

bool Pictures::Take(const std::string& path, std::string* error) {
  if (impl_->drawer && !impl_->window) {
    if (!impl_->DrawOnItsThread(path, error)) return false;
    ++impl_->taken;
    return true;
  }
  Renderer* r = impl_->Drawer(error);
  if (!r) return false;
  if (impl_->window) {
    if (!impl_->Queue(*r, path, error)) return false;
  } else {
    impl_->ReadPending();  // the frame holds the last picture until this one is drawn
    r->OnRender();
    if (r->framesDrawn() == 0) {
      if (error) *error = "no frame has been drawn yet";
      return false;
    }
    impl_->pending = path;
  }
  ++impl_->taken;
  return true;
}

bool Pictures::Snapshot(const FrameSnapshot::Region& asked, FrameSnapshot::Deliver deliver) {
  Impl& m = *impl_;
  if (m.window) {
    const FrameSnapshot::Region r = FrameSnapshot::Clamp(asked, m.engine.screen.width, m.engine.screen.height);
    if (r.width == 0 || r.height == 0 || m.window->framesDrawn() == 0) return false;
    std::shared_ptr<Texture> picture = FrameSnapshot::Picture(r);
    for (int row = 0; row < picture->height(); ++row) {
      int width = 0;
      const std::vector<unsigned char> band = m.window->ReadRowsAsDrawn(r.y + row * r.shrink, r.shrink, width);
      if (band.empty()) return false;
      FrameSnapshot::ShrinkBand(*picture, row, band.data(), width, r);
    }
    deliver(std::move(picture));
    return true;
  }
  if (!m.drawer || !m.DrawerOpen()) return false;
  DrawLists lists;
  BuildDrawLists(m.engine, lists);
  lists.ui.clear();
  m.drawer->Draw(std::move(lists), [asked, deliver = std::move(deliver)](std::vector<unsigned char>&& rgba, int width,
                                                                         int height, const std::string&) {
    const FrameSnapshot::Region r = FrameSnapshot::Clamp(asked, width, height);
    deliver(rgba.empty() || r.width == 0 || r.height == 0 ? nullptr : FrameSnapshot::Shrink(rgba.data(), width, r));
  });
  // Waited for: headless play runs far ahead of the wall clock, and the picture is wanted
  // within the level (once a level, so this costs a picture run little).
  m.drawer->Wait();
  return true;
}

std::string Pictures::Flush() {
  if (impl_->drawer) impl_->drawer->Wait();
  impl_->ReadPending();
  std::unique_lock lock(impl_->mutex);
  impl_->idle.wait(lock, [&] { return impl_->jobs.empty() && impl_->busy == 0; });
  std::string failure = std::move(impl_->failure);
  impl_->failure.clear();
  return failure;
}

}  // namespace zem::app
