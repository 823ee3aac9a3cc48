#pragma once
// GPU side of a frame: programs, built-in mesh buffers, the texture cache and the render
// targets. Draws a frame's DrawLists into its output: the window's own framebuffer when the
// driver keeps the back buffer between frames and no multisampling is asked for, else the
// frame texture (resolved from a multisampled target when there is one), which the window
// shows by a copy. Either way the output keeps the picture, so a frame whose 3D part is
// unchanged redraws only the pixels under the UI that changed. Needs its context current.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/render/gl_api.hpp"
#include "engine/render/mesh_data.hpp"
#include "engine/render/renderer.hpp"

namespace zem::render {

// Profiling aid: with the environment variable ZEM_PASS_TIMES set, every pass of a frame ends
// with glFinish and the CPU time the whole process spent on it (the driver's threads too) is
// summed by pass; the means per drawn frame go to the log when the timer is destroyed.
// Finishing each pass stalls the driver's pipelining, so totals run a little high; off, each
// call is one branch.
class PassTimes {
 public:
  PassTimes();
  ~PassTimes();
  bool enabled() const { return enabled_; }
  void BeginFrame();
  // The frame begun draws nothing: it is not counted.
  void Cancel() {
    if (enabled_) --frames_;
  }
  void End(const char* pass);
  // While on, every pass ends with glFinish even with the timer off (see GlScene::Draw).
  void SetFinishing(bool on) { finishing_ = on; }

 private:
  bool enabled_ = false;
  bool finishing_ = false;
  double last_ = 0;
  long long frames_ = 0;
  struct Sum {
    const char* pass;
    double seconds;
    long long count;
  };
  std::vector<Sum> sums_;
};

class GlScene {
 public:
  GlScene() = default;
  ~GlScene();
  GlScene(const GlScene&) = delete;
  GlScene& operator=(const GlScene&) = delete;

  // Compiles the programs and uploads the meshes; gles selects the GLSL ES dialect. samples:
  // multisampling asked for (clamped to what the driver offers; 0 = none). toWindow: draw
  // straight into the default framebuffer, which must have a depth buffer and keep its
  // contents over a buffer swap (ignored with multisampling).
  // programCache: the folder of the linked programs kept between runs ("" = none).
  bool Init(bool gles, int samples, bool toWindow, const std::string& programCache, std::string* error);
  // Draws the lists at width × height pixels into the output: everything, or, when only the
  // UI changed (and the output holds the previous frame at this size), the pixels of
  // change.uiArea.
  void Draw(const DrawLists& lists, const FrameChange& change, int width, int height);
  // Whole frames draw their passes one at a time (each ends with glFinish), so the driver holds
  // one pass's triangles at once: less memory, less overlap of binning and shading. On by default.
  void SetPassesInTurn(bool on) { passesInTurn_ = on; }

  // The framebuffer that holds the last picture (0: the window's back buffer).
  GLuint outputFramebuffer() const { return toWindow_ ? 0 : frame_.fbo; }
  bool drawsToWindow() const { return toWindow_; }
  int frameWidth() const { return width_; }
  int frameHeight() const { return height_; }
  int samples() const { return samples_; }
  PassTimes& passTimes() { return passTimes_; }

 private:
  struct MeshBuffers {
    GLuint vao = 0, vbo = 0, ibo = 0;
    GLsizei count = 0;
  };
  struct CachedTexture {
    GLuint id = 0;
    int width = 0, height = 0;
    std::uint64_t version = 0;
    std::weak_ptr<Texture> owner;
  };
  struct Target {
    GLuint fbo = 0, color = 0, depth = 0;  // color: a texture, or a renderbuffer when multisampled
    int width = 0, height = 0;
  };
  struct QuadVertex {
    float position[3];
    float uv[2];
    float color[4];
    float shape[3];  // corner radius, full width, full height (pixels)
    GLint mode;      // a QuadMode
  };
  // One program per mesh variant, so that no fragment runs code its mesh does not need.
  enum MeshVariant { kShaded, kShadedTextured, kFlat, kMeshVariants };
  struct MeshProgram {
    GLuint id = 0;
    GLint mvp = -1, normal = -1, color = -1, texture = -1, lightDir = -1, lightColor = -1, ambient = -1,
          gradientTop = -1, gradientBottom = -1, viewportHeight = -1;
    GLint ground = -1, fillColor = -1, fillDir = -1, model = -1, shadowMatrix = -1, shadowMap = -1, shadow = -1,
          normalOffset = -1, lit = -1;
  };
  // Quads that read their texture (pictures, glyphs) and quads that are shapes or plain colour.
  enum QuadVariant { kQuadSampled, kQuadShapes, kQuadVariants };
  struct QuadProgram {
    GLuint id = 0;
    GLint matrix = -1, texture = -1;
  };

  // The buffers of an entry's mesh: a built-in one, or a made one, built on first use and kept.
  const MeshBuffers& BuffersOf(MeshKind kind, std::uint64_t shapeKey, const MeshShape* shape);
  static MeshBuffers Upload(const MeshData& data);
  void ResizeTargets(int width, int height);
  void DestroyTargets();
  void MakeOutlineTargets();
  void UploadTextures(const DrawLists& lists);
  GLuint TextureOf(TextureRef texture) const;
  void DrawScene(const DrawLists& lists, bool whole);
  void DrawMeshes(const DrawLists& lists, const std::vector<DrawLists::Mesh>& meshes, bool maskPass);
  void DrawQuads(const std::vector<DrawLists::Quad>& quads, const Mat4& matrix, const DrawLists& lists, bool world);
  bool Outlined(const DrawLists& lists) const;
  // The shadow map, whole or (part: shadow-map texture coordinates) in part.
  void DrawShadowMap(const DrawLists& lists, const Rect2* part);
  void DrawOutlineMask(const DrawLists& lists);
  void CompositeOutline(const DrawLists& lists);

  bool ready_ = false;
  bool passesInTurn_ = true;
  std::vector<Rect2> compositeRects_;              // the outline composite's rects, kept for their storage
  std::vector<DrawLists::Mesh> outlinedFarFirst_;  // the outline mask's meshes, kept likewise
  const Rect2* clip_ = nullptr;  // while a part of the frame is drawn: its pixels (meshes outside it are left out)
  bool toWindow_ = false;
  PassTimes passTimes_;
  bool partClearMade_ = false;  // a scissored clear has been drawn
  std::array<MeshProgram, kMeshVariants> meshPrograms_{};
  std::array<QuadProgram, kQuadVariants> quadPrograms_{};
  GLuint dilateProgram_ = 0, compositeProgram_ = 0, shadowProgram_ = 0;
  GLint shadowMvp_ = -1;
  // The key light's shadow map, and what it was last drawn from (drawn again when that changes).
  struct ShadowCaster {
    const MeshRenderer* renderer;
    MeshKind mesh;
    std::uint64_t shapeKey;
    const MeshShape* shape;
    Mat4 model;
    float radius;
    bool operator==(const ShadowCaster&) const = default;
  };
  GLuint shadowMap_ = 0, shadowFbo_ = 0, noShadow_ = 0;
  std::vector<ShadowCaster> shadowCasters_, shadowDrawn_;
  Mat4 shadowDrawnMatrix_{0.0f};
  GLint dilateSource_ = -1, dilateStep_ = -1;
  GLint compositeDilated_ = -1, compositeMask_ = -1;
  std::array<MeshBuffers, std::size(kMeshKinds)> meshes_{};  // by MeshIndex
  std::unordered_map<std::uint64_t, MeshBuffers> shapes_;    // made meshes by ShapeKey
  GLuint quadVao_ = 0, quadVbo_ = 0, quadIbo_ = 0, emptyVao_ = 0;
  std::size_t quadCapacity_ = 0;
  std::vector<QuadVertex> quadVertices_;
  std::vector<std::uint8_t> alphaRows_;  // the alpha channel of an alpha-only texture, for upload
  GLuint white_ = 0;
  std::unordered_map<TextureRef, CachedTexture, TextureRef::Hash> textures_;

  int width_ = 0, height_ = 0, samples_ = 0;
  bool pictureKept_ = false;  // the output holds the last frame at width_ × height_
  Target scene_;              // multisampled colour + depth (with multisampling only)
  Target frame_;              // colour texture (+ depth without multisampling); unused when drawing to the window
  // The outline at half the frame's size: the mask (colour texture + depth) and the dilation
  // ping-pong. spreadResult_ is the last dilation's output, kept for frames that only redraw
  // the UI.
  Target mask_;
  Target spread_[2];
  GLuint spreadResult_ = 0;
  bool outlineShown_ = false;  // the last whole frame drew an outline
};

}  // namespace zem::render
