#pragma once
// GPU side of a frame: programs, built-in mesh buffers, the texture cache and the render
// targets. Draws a frame's DrawLists into a multisampled target and resolves it into the
// frame texture, which the window shows and captures read. Needs its context current.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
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
  void End(const char* pass);

 private:
  bool enabled_ = false;
  double last_ = 0;
  long long frames_ = 0;
  std::vector<std::pair<const char*, double>> sums_;
};

class GlScene {
 public:
  GlScene() = default;
  ~GlScene();
  GlScene(const GlScene&) = delete;
  GlScene& operator=(const GlScene&) = delete;

  // Compiles the programs and uploads the meshes; gles selects the GLSL ES dialect.
  bool Init(bool gles, std::string* error);
  // Draws the lists at width × height pixels; the result is in frameFramebuffer().
  void Draw(const DrawLists& lists, int width, int height);

  GLuint frameFramebuffer() const { return frame_.fbo; }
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
  };
  struct QuadVertex {
    float position[3];
    float uv[2];
    float color[4];
    float shape[3];  // corner radius, full width, full height (pixels)
    GLint mode;      // a QuadMode
  };
  struct MeshProgram {
    GLuint id = 0;
    GLint mvp = -1, normal = -1, mode = -1, color = -1, useTexture = -1, texture = -1, lightDir = -1, lightColor = -1,
          ambient = -1, gradientTop = -1, gradientBottom = -1, viewportHeight = -1;
  };

  void ResizeTargets(int width, int height);
  void DestroyTargets();
  void UploadTextures(const DrawLists& lists);
  GLuint TextureOf(TextureRef texture) const;
  void DrawMeshes(const DrawLists& lists, const std::vector<DrawLists::Mesh>& meshes, bool maskPass);
  void DrawQuads(const std::vector<DrawLists::Quad>& quads, const Mat4& matrix, const DrawLists& lists, bool world);
  void DrawOutline(const DrawLists& lists);

  bool ready_ = false;
  PassTimes passTimes_;
  MeshProgram mesh_;
  GLuint quadProgram_ = 0, dilateProgram_ = 0, compositeProgram_ = 0;
  GLint quadMatrix_ = -1, quadTexture_ = -1;
  GLint dilateSource_ = -1, dilateStep_ = -1;
  GLint compositeDilated_ = -1, compositeMask_ = -1;
  std::array<MeshBuffers, std::size(kMeshKinds)> meshes_{};  // by MeshIndex
  GLuint quadVao_ = 0, quadVbo_ = 0, quadIbo_ = 0, emptyVao_ = 0;
  std::size_t quadCapacity_ = 0;
  std::vector<QuadVertex> quadVertices_;
  GLuint white_ = 0;
  std::unordered_map<TextureRef, CachedTexture, TextureRef::Hash> textures_;

  int width_ = 0, height_ = 0, samples_ = 0;
  Target scene_;      // multisampled colour + depth
  Target frame_;      // resolved colour texture
  Target mask_;       // outline mask: colour texture + depth
  Target spread_[2];  // dilation ping-pong
};

}  // namespace zem::render
