#pragma once
// Drawing: an SDL2 window (or an offscreen surface when there is no display) with an
// OpenGL 3.3 core or OpenGL ES 3.0 context (the one a phone has); draws the cameras' view of mesh renderers, particles,
// the outline pass and the UI canvases. The only place that touches SDL video or GL.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/engine.hpp"
#include "engine/core/graphics.hpp"
#include "engine/ui/ui.hpp"

namespace zem {

struct WindowOptions {
  std::string title = "Zem Cleaner";
  int width = 540, height = 960;  // portrait 9:16
  bool resizable = true;
  bool vsync = true;
  bool hidden = false;     // no visible window (offscreen rendering for captures)
  bool offscreen = false;  // force SDL's offscreen video driver
  // Multisampled antialiasing: samples per pixel, or −1 for the default: 4 where the GL
  // driver runs on a GPU, none where it rasterizes in software (there every sample costs the
  // processor as much as a pixel).
  int samples = -1;
  // Where linked shader programs are kept between runs, so that a start compiles none:
  // "" = the user's cache folder (ProgramCache::DefaultFolder), "-" = nowhere.
  std::string programCache;
  // The surface only serves pictures read back with ReadPixels (offscreen only): a frame is
  // neither copied to a window nor presented, and its passes are not drawn one at a time (the
  // driver's pipelining kept: the binning of a pass goes on while the one before is shaded).
  bool picturesOnly = false;
  // The GL asked for first: OpenGL ES 3.0 (true) or desktop OpenGL 3.3 core (false), the other
  // one when that cannot be had. Unset: ES when the environment says ZEM_GLES=1 (so that a
  // whole test run or program draws on ES), else desktop.
  std::optional<bool> gles;
};

// Whether options ask for OpenGL ES 3.0 first (their gles, else ZEM_GLES).
bool GlesFirst(const WindowOptions& options);

// The texture a draw list entry is drawn with: one held by its DrawLists' `textures`, or
// none (plain colour). Entries get theirs from DrawLists::UseTexture, so a non-empty ref
// names a texture the lists keep alive until they are cleared. Two refs are equal when they
// name the same texture; the GL side caches uploads by it.
class TextureRef {
 public:
  TextureRef() = default;
  explicit TextureRef(const Texture* texture) : texture_(texture) {}
  const Texture* get() const { return texture_; }
  explicit operator bool() const { return texture_ != nullptr; }
  bool operator==(const TextureRef&) const = default;
  struct Hash {
    std::size_t operator()(TextureRef ref) const { return std::hash<const Texture*>{}(ref.texture_); }
  };

 private:
  const Texture* texture_ = nullptr;
};

// CPU-side draw lists, built each frame before GL calls (benchmarked without a GPU).
struct DrawLists {
  struct Mesh {
    const MeshRenderer* renderer = nullptr;  // valid until the frame ends
    Mat4 model;
    Color color;
    MeshKind mesh = MeshKind::Cube;
    const MeshShape* shape = nullptr;  // a made kind's parameters (the renderer's), valid until the frame ends
    std::uint64_t shapeKey = 0;        // ShapeKey of a made kind, 0 for a built-in one
    float localRadius = 0;             // of the mesh round its local origin, unscaled
    bool lit, transparent, gradient, outlined;
    bool castShadows = false;  // drawn into the shadow map
    Color outlineColor;
    TextureRef texture;                // none: untextured
    std::uint64_t textureVersion = 0;  // the texture's version when the lists were built
    Color gradientTop{0, 0, 0, 1}, gradientBottom{0, 0, 0, 1};
    float depth = 0;   // view-space distance of the origin along the camera axis
    float radius = 0;  // of a sphere round the origin that holds the mesh, in world units
  };
  enum class QuadKind {
    Particle,  // a camera-facing square in world units
    Image,     // a UI image in pixels, textured or one of the shapes
    Glyph,     // one glyph of a text run, from the glyph atlas
  };
  enum class QuadShape {
    Rect,     // the full rect (or the texture over it)
    Rounded,  // a rect with corners of `radius` pixels
    Ellipse,  // the ellipse inscribed in the full rect
  };
  struct Quad {                        // particles and UI: a screen- or camera-space quad
    Vec3 center;                       // world position (particles) or screen pixels, origin bottom-left (UI)
    Vec2 size;                         // world units (particles) or pixels (UI)
    Color color;                       // alpha already multiplied by the canvas groups above
    TextureRef texture;                // none: plain colour (particles: a soft dot)
    std::uint64_t textureVersion = 0;  // the texture's version when the lists were built
    Vec4 uv;                           // u0, v0, u1, v1
    QuadKind kind = QuadKind::Particle;
    QuadShape shape = QuadShape::Rect;  // images: a shape drawn as a distance field over the full rect
    Vec2 fullSize{0, 0};                // images: size of the uncropped rect in pixels (fill crops it)
    float radius = 0;                   // QuadShape::Rounded: corner radius in pixels
    bool bold = false;                  // glyphs: thickened
  };
  // Opaque front to back by their far side (depth + radius, so that the floor and the walls
  // behind everything come last and only their visible pixels are shaded), transparent back
  // to front by their origins.
  std::vector<Mesh> opaque, transparent;
  std::vector<Quad> particles, ui;  // particles back to front, UI in drawing order

  // The main camera (hasCamera false: nothing 3D is drawn, the UI still is).
  bool hasCamera = false;
  Mat4 view{1.0f}, projection{1.0f};
  Vec3 cameraPosition{0, 0, 0}, cameraRight{1, 0, 0}, cameraUp{0, 1, 0}, cameraForward{0, 0, 1};
  Color clearColor{0, 0, 0, 1};
  // The first enabled Light, or a default one from above and behind the camera.
  Vec3 lightDirection{0, -1, 0};  // direction the light travels
  Color lightColor{1, 1, 1, 1};
  Color ambient{0.35f, 0.35f, 0.4f, 1}, groundAmbient{0.35f, 0.35f, 0.4f, 1};
  Color fillColor{0, 0, 0, 1};
  Vec3 fillDirection{0, -1, 0};
  // The key light's shadow map (shadows false: none): world to the map's clip space, fitted
  // round the lit opaque meshes.
  bool shadows = false;
  Mat4 shadowViewProjection{1.0f};
  float shadowStrength = 0, shadowSoftness = 0;
  int screenWidth = 0, screenHeight = 0;
  // The outline pass of the first enabled OutlineRenderer (outline false when none).
  bool outline = false;
  int outlinePasses = 0;
  float outlineShift = 0;
  // Every texture the lists point at, kept alive until the lists are cleared.
  std::vector<std::shared_ptr<Texture>> textures;

  // A ref to the texture, adding it to `textures` once; an empty ref for nullptr.
  TextureRef UseTexture(const std::shared_ptr<Texture>& texture);

  void Clear() {
    opaque.clear();
    transparent.clear();
    particles.clear();
    ui.clear();
    textures.clear();
    hasCamera = false;
    outline = false;
    outlinePasses = 0;
    outlineShift = 0;
    shadows = false;
  }
};

// What differs between the lists of the frame on screen and the next one.
struct FrameChange {
  bool scene = true;  // the 3D part (camera, light, meshes, particles, outline) or the screen size
  bool ui = true;     // a UI quad came, went or changed
  // The screen pixels (origin bottom-left) that the differing UI quads covered before or cover
  // now, widened by their antialiasing.
  Rect2 uiArea;
  // When the 3D part differs only in some meshes and particles (the camera, the light, the
  // outlined meshes and the entries' order being the same): sceneWhole is false and sceneArea
  // holds the screen pixels they and their shadows covered before or cover now, shadowArea the
  // part of the shadow map (texture coordinates) the moved casters covered (empty: none).
  bool sceneWhole = true;
  Rect2 sceneArea, shadowArea;
  bool shadowMoved = false;
  // Outside uiArea and sceneArea the two frames' pictures are the same.
  bool any() const { return scene || ui; }
};

// The screen rect (pixels, origin bottom-left) round a sphere in the lists' camera view, with
// room for the widening of spheres seen off the axis. False when it reaches behind the near
// side of the camera (then the whole screen may hold it).
bool ScreenBounds(const DrawLists& lists, Vec3 centre, float radius, Rect2& out);
// The rect (shadow-map texture coordinates) round a sphere in the lists' shadow map.
Rect2 ShadowBounds(const DrawLists& lists, Vec3 centre, float radius);
bool Overlap(const Rect2& a, const Rect2& b);

// After a change that is local to some meshes: every entry of after that counts as still takes
// the place and colour it has on screen (before's), so a part drawn again matches the picture
// round it.
void KeepStillWhereTheyAre(const DrawLists& before, DrawLists& after);

// Compares the lists of the frame on screen (before) with the next one's (after). Entries are
// compared field by field, textures by identity and by the version each list recorded, so a
// painted texture is a change; a mesh counts as moved once some point of it is half a screen
// pixel or more away from where it is on screen. No GL; usable headless.
FrameChange CompareFrames(const DrawLists& before, const DrawLists& after);

// Fills lists from the engine's scene for the main camera (no GL; usable headless): culls
// inactive and off-screen meshes, sorts, lays out UI images and text into quads. Texture
// files named by materials and images are loaded once per engine (a failure is logged once
// and the mesh or image is drawn untextured). Glyphs are baked into a shared atlas on first use.
void BuildDrawLists(Engine& engine, DrawLists& lists);

// Why no renderer could be made: no GL context could be opened here at all (no video driver,
// no window or surface, neither GL 3.3 nor GL ES 3.0), or one was opened and the drawing did
// not start on it (a shader or program of ours that does not build, a framebuffer refused).
enum class DrawFailure { None, NoContext, Drawing };

class WindowOpening;

// The renderer hooks itself into the engine's loop (OnRender each frame, after the late
// systems). It may be destroyed before or after its engine.
class Renderer : public EngineSystem {
 public:
  // Opens the window (or offscreen surface). Returns nullptr with a message when no video
  // driver or GL context is available. Without a display (no DISPLAY or WAYLAND_DISPLAY), or
  // when a window cannot be made, it falls back to SDL's offscreen driver. Sets
  // engine.screen to the drawable size. *failure (when given) says which kind of failure it was.
  static std::unique_ptr<Renderer> Create(Engine& engine, const WindowOptions& options, std::string* error,
                                          DrawFailure* failure = nullptr);
  // The same with the window an opening has opened on its thread (waited for here); the
  // context is made current on the calling thread, which draws from then on.
  static std::unique_ptr<Renderer> Create(Engine& engine, std::unique_ptr<WindowOpening> opening, std::string* error,
                                          DrawFailure* failure = nullptr);
  ~Renderer() override;

  // Pumps window events into Input and the UI (mouse as first touch, a touch screen's first
  // finger as an injected touch, text input, resize, close) and the system's notices of the
  // application's life (background, foreground) into AppLifecycle (engine/device). Mouse and finger positions become
  // drawable pixels with the origin bottom-left. The mouse events SDL makes from fingers and
  // the finger events it makes from the mouse are left out, so one finger is one touch.
  // Returns false once the window was closed.
  bool PumpEvents();
  // Builds the draw lists and, when they differ from the frame on screen, draws what changed
  // (only the pixels under changed UI when nothing 3D changed, where the driver keeps the
  // picture between frames) and presents it. A frame where nothing changed draws nothing and
  // leaves the picture on screen, unless a window or input event came since the last one:
  // then the picture is presented again. Nothing is drawn while the application is in the
  // background. The engine's loop calls it every frame (render
  // stage); call it directly only outside RunFrame.
  void OnRender() override;

  // Writes the last drawn frame to a PNG file. Returns false with a message on failure
  // (nothing drawn yet, file not writable).
  [[nodiscard]] bool CapturePng(const std::string& path, std::string* error = nullptr);
  // The last drawn frame as RGBA8 rows, top row first (alpha 255). Empty, with 0 × 0, before
  // the first frame.
  std::vector<unsigned char> ReadPixels(int& width, int& height);
  // The same as GL holds them: bottom row first, alpha as drawn (not made opaque). For a caller
  // that turns them round elsewhere (a worker thread).
  std::vector<unsigned char> ReadPixelsAsDrawn(int& width, int& height);
  // Rows y .. y + count − 1 of the last drawn frame (row 0 at the bottom) as GL holds them, so
  // that a part of the frame is read without a copy of all of it; width is the frame's. Empty
  // before the first frame or when the rows are not all in the frame.
  std::vector<unsigned char> ReadRowsAsDrawn(int y, int count, int& width);
  // Turns rows read by ReadPixelsAsDrawn into ReadPixels' order and alpha, in place.
  static void AsRead(std::vector<unsigned char>& rgba, int width, int height);
  // The draw lists of the last frame.
  const DrawLists& lastLists() const;

  // Windowed loop on the wall clock until the window closes or the engine asks to quit;
  // then runs the engine's quit in order (OnQuit). onFrame runs before each frame. Frames
  // start at most 60 times a second, whether or not they draw.
  void RunWindowed(const std::function<void()>& onFrame = {});
  // The windowed loop's two halves, for a caller that runs its own loop. NextWindowFrame pumps
  // the window's events and returns the real seconds since the previous frame began (0 for the
  // first, at most 0.1 after a stall), or nothing once the window was closed. PaceWindowFrame,
  // after the frame, waits until the next one is due (60 a second).
  std::optional<float> NextWindowFrame();
  void PaceWindowFrame();

  // Frames presented so far (drawn, or presented again after a window or input event).
  long long framesDrawn() const;

  // Panels drawn over the game's picture by code with GL drawing of its own (an editor's).
  class Overlay {
   public:
    virtual ~Overlay() = default;
    // Every window event reaches it first (an SDL_Event); true keeps it from the game's input.
    // The window's close and size events reach the game in any case.
    virtual bool Event(const void* sdlEvent) = 0;
    // Draws into the window's framebuffer (bound, the viewport set) after the game's picture,
    // before the frame is presented.
    virtual void Draw(int width, int height) = 0;
  };
  // While an overlay is set, every frame is drawn whole and presented. nullptr removes it; the
  // overlay must outlive its use here. Main thread only.
  void SetOverlay(Overlay* overlay);
  // The window (an SDL_Window*) and its GL context (an SDL_GLContext), for an overlay's own
  // back-end; nullptr for an offscreen surface.
  void* nativeWindow() const;
  void* glContext() const;

  bool isOffscreen() const;
  // Whether the context is OpenGL ES (asked for, or the fallback).
  bool isGles() const;
  // "OpenGL 4.5 (Core Profile) Mesa …, llvmpipe …" — for logs.
  std::string description() const;

  struct Impl;

 private:
  explicit Renderer(Engine& engine);
  // Hooks an opened renderer into its engine's loop and sets engine.screen.
  void Attach();
  Engine& engine_;
  std::unique_ptr<Impl> impl_;
};

// A window opened on a thread of its own while the caller goes on (a game's session starts
// meanwhile): the video driver, the window, its GL context and the programs, as
// Renderer::Create opens them (the offscreen surface when there is no display or no window),
// then handed to Renderer::Create(engine, opening) on the thread that draws. The hand and the
// common glyphs start being made at once too (RenderAssets::PrepareEarly).
class WindowOpening {
 public:
  explicit WindowOpening(const WindowOptions& options);  // starts at once
  ~WindowOpening();                                      // waits; a window never taken is closed
  WindowOpening(const WindowOpening&) = delete;
  WindowOpening& operator=(const WindowOpening&) = delete;

  // Waits until the video driver has started (or the opening has ended) and runs fn while the
  // opening leaves SDL's state outside its window alone (it starts or stops no subsystem and
  // sets no hint meanwhile): other SDL subsystems (sound) may start beside the window's
  // creation. window: whether a window is being opened, not the offscreen surface. Caller's
  // thread only.
  void BesideVideo(const std::function<void(bool window)>& fn);

 private:
  friend class Renderer;
  struct State;
  std::unique_ptr<State> state_;
};

// Copies of what draw lists point at, so that lists built now can be drawn on another thread
// while the engine goes on: each texture as it is now (one copy per version of it, shared by
// the lists that name that version) and the shape of each made mesh (one per shape, kept as
// long as this is). Entries keep their renderer pointers, as names only.
class DrawListCopies {
 public:
  // Points the lists at copies of their textures and shapes.
  void Take(DrawLists& lists);

 private:
  struct Copy {
    std::weak_ptr<Texture> original;
    std::uint64_t version = 0;
    std::shared_ptr<Texture> texture;
  };
  std::unordered_map<const Texture*, Copy> textures_;
  std::unordered_map<std::uint64_t, std::unique_ptr<MeshShape>> shapes_;
};

// An offscreen renderer that opens and draws on a thread of its own, for pictures: the video
// driver's start, the programs' link, the driver's compiles and each picture's drawing and
// read-back go on beside the caller's play. Touches no engine: the caller builds the lists.
class PictureRenderer {
 public:
  // Called on the renderer's thread with the picture's rows as GL holds them (bottom row
  // first, alpha as drawn), or with empty rows and a message when nothing could be drawn.
  using Done = std::function<void(std::vector<unsigned char>&& rgba, int width, int height, const std::string& error)>;

  explicit PictureRenderer(const WindowOptions& options);  // starts opening at once
  ~PictureRenderer();                                      // draws what was asked for, then closes on its thread
  PictureRenderer(const PictureRenderer&) = delete;
  PictureRenderer& operator=(const PictureRenderer&) = delete;

  // Waits until the renderer is open. False, with the reason, when it could not be opened.
  [[nodiscard]] bool WaitOpen(std::string* error, DrawFailure* failure = nullptr);
  // Once open: whether it draws with OpenGL ES, and the GL it draws with ("OpenGL ES 3.2 Mesa …").
  bool isGles();
  std::string description();
  // Queues lists to be drawn after those queued before (only what differs from the picture
  // drawn last is drawn again) and read back; they are first pointed at copies of what they
  // name (DrawListCopies), so the engine may change or destroy it at once.
  void Draw(DrawLists&& lists, Done done);
  // Waits until everything queued has been drawn and handed to its Done.
  void Wait();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace zem
