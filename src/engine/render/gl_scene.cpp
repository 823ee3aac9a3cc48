#include "engine/render/gl_scene.hpp"

#include <sys/resource.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/core/log.hpp"
#include "engine/render/glyph_atlas.hpp"
#include "engine/render/mesh_data.hpp"
#include "engine/render/shader_modes.hpp"

namespace zem::render {

namespace {

using gl::api;

// Outline spread is given in pixels of a 960-pixel-high screen, so it looks alike on any.
constexpr float kOutlineReferenceHeight = 960.0f;

const char* kMeshVertex = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
uniform mat4 uMvp;
uniform mat3 uNormal;
out vec3 vNormal;
out vec2 vUv;
void main() {
  vNormal = uNormal * aNormal;
  vUv = aUv;
  gl_Position = uMvp * vec4(aPosition, 1.0);
}
)";

// uMode: a MeshMode (shader_modes.hpp).
const char* kMeshFragment = R"(
in vec3 vNormal;
in vec2 vUv;
uniform int uMode;
uniform vec4 uColor;
uniform int uUseTexture;
uniform sampler2D uTexture;
uniform vec3 uLightDir;
uniform vec3 uLightColor;
uniform vec3 uAmbient;
uniform vec4 uGradientTop;
uniform vec4 uGradientBottom;
uniform float uViewportHeight;
layout(location = 0) out vec4 fragColor;
void main() {
  if (uMode == MESH_MODE_MASK) {
    fragColor = uColor;
    return;
  }
  if (uMode == MESH_MODE_GRADIENT) {
    float t = clamp(gl_FragCoord.y / uViewportHeight, 0.0, 1.0);
    fragColor = mix(uGradientBottom, uGradientTop, t);
    return;
  }
  vec4 c = uColor;
  if (uUseTexture != 0) c *= texture(uTexture, vUv);
  if (uMode == MESH_MODE_LIT) {
    vec3 n = normalize(vNormal);
    if (!gl_FrontFacing) n = -n;
    // Lambert with a little wrap, so faces turned away keep some shape beside the ambient.
    float diffuse = clamp((dot(n, -uLightDir) + 0.2) / 1.2, 0.0, 1.0);
    c.rgb *= uAmbient + uLightColor * diffuse;
  }
  fragColor = c;
}
)";

const char* kQuadVertex = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec3 aShape;
layout(location = 4) in int aMode;
uniform mat4 uMatrix;
out vec2 vUv;
out vec4 vColor;
out vec3 vShape;
flat out int vMode;
void main() {
  vUv = aUv;
  vColor = aColor;
  vShape = aShape;
  vMode = aMode;
  gl_Position = uMatrix * vec4(aPosition, 1.0);
}
)";

const char* kQuadFragmentTemplate = R"(
in vec2 vUv;
in vec4 vColor;
in vec3 vShape;
flat in int vMode;
uniform sampler2D uTexture;
layout(location = 0) out vec4 fragColor;
void main() {
  vec4 c = vColor;
  if (vMode == QUAD_MODE_TEXTURED) {
    c *= texture(uTexture, vUv);
  } else if (vMode == QUAD_MODE_ROUNDED) {
    float radius = vShape.x;
    vec2 size = vShape.yz;
    vec2 q = abs((vUv - 0.5) * size) - size * 0.5 + radius;
    float d = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - radius;
    c.a *= clamp(0.5 - d, 0.0, 1.0);
  } else if (vMode == QUAD_MODE_ELLIPSE) {
    float e = length((vUv - 0.5) * 2.0);
    c.a *= clamp((1.0 - e) / max(fwidth(e), 1e-4) + 0.5, 0.0, 1.0);
  } else if (vMode == QUAD_MODE_GLYPH || vMode == QUAD_MODE_BOLD_GLYPH) {
    float d = texture(uTexture, vUv).a;
    float edge = vMode == QUAD_MODE_GLYPH ? EDGE : BOLD_EDGE;
    float w = max(fwidth(d) * 0.7, 1e-3);
    c.a *= smoothstep(edge - w, edge + w, d);
  } else {  // QUAD_MODE_DOT
    float r = length((vUv - 0.5) * 2.0);
    c.a *= 1.0 - smoothstep(0.35, 1.0, r);
  }
  if (c.a <= 0.002) discard;
  fragColor = c;
}
)";

const char* kFullscreenVertex = R"(
out vec2 vUv;
void main() {
  vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
  vUv = p;
  gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)";

// One dilation step: the strongest of the centre and eight neighbours uStep away. The mask
// holds premultiplied colour, so filtered samples keep their hue.
const char* kDilateFragment = R"(
in vec2 vUv;
uniform sampler2D uSource;
uniform vec2 uStep;
layout(location = 0) out vec4 fragColor;
void main() {
  vec4 best = texture(uSource, vUv);
  for (int i = 0; i < 8; ++i) {
    float a = float(i) * 0.78539816;
    vec4 s = texture(uSource, vUv + vec2(cos(a), sin(a)) * uStep);
    if (s.a > best.a) best = s;
  }
  fragColor = best;
}
)";

// The outline: the dilated mask where the original mask is not set.
const char* kCompositeFragment = R"(
in vec2 vUv;
uniform sampler2D uDilated;
uniform sampler2D uMask;
layout(location = 0) out vec4 fragColor;
void main() {
  vec4 d = texture(uDilated, vUv);
  float a = d.a * (1.0 - texture(uMask, vUv).a);
  if (a <= 0.002) discard;
  fragColor = vec4(d.rgb / max(d.a, 1e-4), a);
}
)";

GLuint Compile(GLenum type, const std::string& source, std::string* error) {
  GLuint s = api.CreateShader(type);
  const char* text = source.c_str();
  api.ShaderSource(s, 1, &text, nullptr);
  api.CompileShader(s);
  GLint ok = 0;
  api.GetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[2048] = {};
    api.GetShaderInfoLog(s, sizeof log, nullptr, log);
    if (error) *error = std::string("shader does not compile: ") + log;
    api.DeleteShader(s);
    return 0;
  }
  return s;
}

GLuint Link(const std::string& header, const char* vertex, const std::string& fragment, std::string* error) {
  GLuint vs = Compile(GL_VERTEX_SHADER, header + vertex, error);
  if (!vs) return 0;
  GLuint fs = Compile(GL_FRAGMENT_SHADER, header + fragment, error);
  if (!fs) {
    api.DeleteShader(vs);
    return 0;
  }
  GLuint p = api.CreateProgram();
  api.AttachShader(p, vs);
  api.AttachShader(p, fs);
  api.LinkProgram(p);
  api.DeleteShader(vs);
  api.DeleteShader(fs);
  GLint ok = 0;
  api.GetProgramiv(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[2048] = {};
    api.GetProgramInfoLog(p, sizeof log, nullptr, log);
    if (error) *error = std::string("shader program does not link: ") + log;
    api.DeleteProgram(p);
    return 0;
  }
  return p;
}

void SetTextureParameters() {
  api.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  api.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  api.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  api.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

GLuint MakeColorTexture(int width, int height) {
  GLuint t = 0;
  api.GenTextures(1, &t);
  api.BindTexture(GL_TEXTURE_2D, t);
  SetTextureParameters();
  api.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  return t;
}

GLuint MakeRenderbuffer(GLenum format, int samples, int width, int height) {
  GLuint rb = 0;
  api.GenRenderbuffers(1, &rb);
  api.BindRenderbuffer(GL_RENDERBUFFER, rb);
  api.RenderbufferStorageMultisample(GL_RENDERBUFFER, samples, format, width, height);
  return rb;
}

// A shader mode as the integer its GLSL name stands for.
template <typename Mode>
GLint GlValue(Mode mode) {
  return static_cast<GLint>(mode);
}

void Uniform(GLint loc, const Color& c) { api.Uniform4f(loc, c.x, c.y, c.z, c.w); }
void Uniform(GLint loc, const Vec3& v) { api.Uniform3f(loc, v.x, v.y, v.z); }

double ProcessCpuSeconds() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; };
  return seconds(ru.ru_utime) + seconds(ru.ru_stime);
}

}  // namespace

PassTimes::PassTimes() {
  const char* v = std::getenv("ZEM_PASS_TIMES");
  enabled_ = v != nullptr && *v != '\0';
}

PassTimes::~PassTimes() {
  if (!enabled_ || frames_ == 0) return;
  std::string line = "pass times, CPU ms per drawn frame over " + std::to_string(frames_) + " frames:";
  double total = 0;
  for (const auto& [name, sum] : sums_) {
    char buf[64];
    std::snprintf(buf, sizeof buf, " %s %.2f", name, sum * 1e3 / double(frames_));
    line += buf;
    total += sum;
  }
  char buf[32];
  std::snprintf(buf, sizeof buf, "; total %.2f", total * 1e3 / double(frames_));
  Log::Info(line + buf);
}

void PassTimes::BeginFrame() {
  if (!enabled_) return;
  api.Finish();
  last_ = ProcessCpuSeconds();
  ++frames_;
}

void PassTimes::End(const char* pass) {
  if (!enabled_) return;
  api.Finish();
  const double now = ProcessCpuSeconds();
  auto it = std::find_if(sums_.begin(), sums_.end(), [&](const auto& e) { return std::strcmp(e.first, pass) == 0; });
  if (it == sums_.end()) it = sums_.insert(sums_.end(), {pass, 0.0});
  it->second += now - last_;
  last_ = now;
}

GlScene::~GlScene() {
  if (!ready_ && quadProgram_ == 0 && mesh_.id == 0) return;
  DestroyTargets();
  for (MeshBuffers& m : meshes_) {
    api.DeleteVertexArrays(1, &m.vao);
    api.DeleteBuffers(1, &m.vbo);
    api.DeleteBuffers(1, &m.ibo);
  }
  api.DeleteVertexArrays(1, &quadVao_);
  api.DeleteVertexArrays(1, &emptyVao_);
  api.DeleteBuffers(1, &quadVbo_);
  api.DeleteBuffers(1, &quadIbo_);
  api.DeleteTextures(1, &white_);
  for (auto& [key, t] : textures_) api.DeleteTextures(1, &t.id);
  for (GLuint p : {mesh_.id, quadProgram_, dilateProgram_, compositeProgram_})
    if (p) api.DeleteProgram(p);
}

bool GlScene::Init(bool gles, std::string* error) {
  const std::string header =
      std::string(gles ? "#version 300 es\nprecision highp float;\nprecision highp int;\n" : "#version 330 core\n") +
      ShaderModeDefines();
  std::string quadFragment = kQuadFragmentTemplate;
  auto define = [&](const std::string& name, float value) {
    std::string v = std::to_string(value);
    for (std::size_t at; (at = quadFragment.find(name)) != std::string::npos;) quadFragment.replace(at, name.size(), v);
  };
  define("BOLD_EDGE", GlyphAtlas::kBoldEdge);
  define("EDGE", GlyphAtlas::kEdge);

  mesh_.id = Link(header, kMeshVertex, kMeshFragment, error);
  quadProgram_ = Link(header, kQuadVertex, quadFragment, error);
  dilateProgram_ = Link(header, kFullscreenVertex, kDilateFragment, error);
  compositeProgram_ = Link(header, kFullscreenVertex, kCompositeFragment, error);
  if (!mesh_.id || !quadProgram_ || !dilateProgram_ || !compositeProgram_) return false;

  auto loc = [](GLuint p, const char* name) { return api.GetUniformLocation(p, name); };
  mesh_.mvp = loc(mesh_.id, "uMvp");
  mesh_.normal = loc(mesh_.id, "uNormal");
  mesh_.mode = loc(mesh_.id, "uMode");
  mesh_.color = loc(mesh_.id, "uColor");
  mesh_.useTexture = loc(mesh_.id, "uUseTexture");
  mesh_.texture = loc(mesh_.id, "uTexture");
  mesh_.lightDir = loc(mesh_.id, "uLightDir");
  mesh_.lightColor = loc(mesh_.id, "uLightColor");
  mesh_.ambient = loc(mesh_.id, "uAmbient");
  mesh_.gradientTop = loc(mesh_.id, "uGradientTop");
  mesh_.gradientBottom = loc(mesh_.id, "uGradientBottom");
  mesh_.viewportHeight = loc(mesh_.id, "uViewportHeight");
  quadMatrix_ = loc(quadProgram_, "uMatrix");
  quadTexture_ = loc(quadProgram_, "uTexture");
  dilateSource_ = loc(dilateProgram_, "uSource");
  dilateStep_ = loc(dilateProgram_, "uStep");
  compositeDilated_ = loc(compositeProgram_, "uDilated");
  compositeMask_ = loc(compositeProgram_, "uMask");

  for (MeshKind kind : kMeshKinds) {
    MeshData data = MakeMesh(kind);
    MeshBuffers& m = meshes_[MeshIndex(kind)];
    api.GenVertexArrays(1, &m.vao);
    api.BindVertexArray(m.vao);
    api.GenBuffers(1, &m.vbo);
    api.BindBuffer(GL_ARRAY_BUFFER, m.vbo);
    api.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(data.vertices.size() * sizeof(Vertex)), data.vertices.data(),
                   GL_STATIC_DRAW);
    api.GenBuffers(1, &m.ibo);
    api.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.ibo);
    api.BufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(data.indices.size() * sizeof(std::uint32_t)),
                   data.indices.data(), GL_STATIC_DRAW);
    api.EnableVertexAttribArray(0);
    api.VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                            reinterpret_cast<const void*>(offsetof(Vertex, position)));
    api.EnableVertexAttribArray(1);
    api.VertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                            reinterpret_cast<const void*>(offsetof(Vertex, normal)));
    api.EnableVertexAttribArray(2);
    api.VertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                            reinterpret_cast<const void*>(offsetof(Vertex, uv)));
    m.count = GLsizei(data.indices.size());
  }

  api.GenVertexArrays(1, &quadVao_);
  api.BindVertexArray(quadVao_);
  api.GenBuffers(1, &quadVbo_);
  api.BindBuffer(GL_ARRAY_BUFFER, quadVbo_);
  api.GenBuffers(1, &quadIbo_);
  api.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, quadIbo_);
  const GLsizei stride = sizeof(QuadVertex);
  api.EnableVertexAttribArray(0);
  api.VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(offsetof(QuadVertex, position)));
  api.EnableVertexAttribArray(1);
  api.VertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offsetof(QuadVertex, uv)));
  api.EnableVertexAttribArray(2);
  api.VertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offsetof(QuadVertex, color)));
  api.EnableVertexAttribArray(3);
  api.VertexAttribPointer(3, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(offsetof(QuadVertex, shape)));
  api.EnableVertexAttribArray(4);
  api.VertexAttribIPointer(4, 1, GL_INT, stride, reinterpret_cast<const void*>(offsetof(QuadVertex, mode)));
  api.GenVertexArrays(1, &emptyVao_);
  api.BindVertexArray(0);

  api.GenTextures(1, &white_);
  api.BindTexture(GL_TEXTURE_2D, white_);
  SetTextureParameters();
  const std::uint8_t white[4] = {255, 255, 255, 255};
  api.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);

  GLint maxSamples = 0;
  api.GetIntegerv(GL_MAX_SAMPLES, &maxSamples);
  samples_ = std::clamp(int(maxSamples), 0, 4);
  ready_ = true;
  return true;
}

void GlScene::DestroyTargets() {
  for (Target* t : {&scene_, &frame_, &mask_, &spread_[0], &spread_[1]}) {
    if (t->fbo) api.DeleteFramebuffers(1, &t->fbo);
    if (t == &scene_) {
      if (t->color) api.DeleteRenderbuffers(1, &t->color);
    } else if (t->color) {
      api.DeleteTextures(1, &t->color);
    }
    if (t->depth) api.DeleteRenderbuffers(1, &t->depth);
    *t = Target{};
  }
  width_ = height_ = 0;
}

void GlScene::ResizeTargets(int width, int height) {
  if (width == width_ && height == height_) return;
  DestroyTargets();
  width_ = width;
  height_ = height;

  api.GenFramebuffers(1, &scene_.fbo);
  api.BindFramebuffer(GL_FRAMEBUFFER, scene_.fbo);
  scene_.color = MakeRenderbuffer(GL_RGBA8, samples_, width, height);
  api.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, scene_.color);
  scene_.depth = MakeRenderbuffer(GL_DEPTH24_STENCIL8, samples_, width, height);
  api.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, scene_.depth);
  if (api.CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE && samples_ > 0) {
    Log::Warning("multisampled frame target incomplete: drawing without antialiasing");
    samples_ = 0;
    DestroyTargets();
    ResizeTargets(width, height);
    return;
  }

  auto textureTarget = [&](Target& t, bool depth) {
    api.GenFramebuffers(1, &t.fbo);
    api.BindFramebuffer(GL_FRAMEBUFFER, t.fbo);
    t.color = MakeColorTexture(width, height);
    api.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.color, 0);
    if (depth) {
      t.depth = MakeRenderbuffer(GL_DEPTH24_STENCIL8, 0, width, height);
      api.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, t.depth);
    }
  };
  textureTarget(frame_, false);
  textureTarget(mask_, true);
  textureTarget(spread_[0], false);
  textureTarget(spread_[1], false);
  api.BindFramebuffer(GL_FRAMEBUFFER, 0);
}

void GlScene::UploadTextures(const DrawLists& lists) {
  // Forget textures whose owner is gone (their address may be reused by a new one).
  for (auto it = textures_.begin(); it != textures_.end();) {
    if (it->second.owner.expired()) {
      api.DeleteTextures(1, &it->second.id);
      it = textures_.erase(it);
    } else {
      ++it;
    }
  }
  api.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
  for (const std::shared_ptr<Texture>& tex : lists.textures) {
    if (!tex || tex->width() <= 0 || tex->height() <= 0) continue;
    CachedTexture& c = textures_[TextureRef(tex.get())];
    const bool fresh = c.id == 0 || c.width != tex->width() || c.height != tex->height();
    if (!fresh && c.version == tex->version()) continue;
    if (c.id == 0) {
      api.GenTextures(1, &c.id);
      c.owner = tex;
    }
    api.BindTexture(GL_TEXTURE_2D, c.id);
    const Texture::Rect r = tex->changed();
    if (fresh || r.empty()) {
      SetTextureParameters();
      api.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, tex->width(), tex->height(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     tex->pixels().data());
    } else {
      api.PixelStorei(GL_UNPACK_ROW_LENGTH, tex->width());
      api.TexSubImage2D(GL_TEXTURE_2D, 0, r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0, GL_RGBA, GL_UNSIGNED_BYTE,
                        tex->texel(r.x0, r.y0));
      api.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    }
    c.width = tex->width();
    c.height = tex->height();
    c.version = tex->version();
    tex->ClearChanged();
  }
}

GLuint GlScene::TextureOf(TextureRef texture) const {
  if (!texture) return white_;
  auto it = textures_.find(texture);
  return it == textures_.end() ? white_ : it->second.id;
}

void GlScene::DrawMeshes(const DrawLists& lists, const std::vector<DrawLists::Mesh>& meshes, bool maskPass) {
  api.UseProgram(mesh_.id);
  api.Uniform1i(mesh_.texture, 0);
  Uniform(mesh_.lightDir, glm::normalize(lists.lightDirection));
  Uniform(mesh_.lightColor, Vec3(lists.lightColor));
  Uniform(mesh_.ambient, Vec3(lists.ambient));
  api.Uniform1f(mesh_.viewportHeight, float(std::max(height_, 1)));
  api.ActiveTexture(GL_TEXTURE0);
  const Mat4 viewProjection = lists.projection * lists.view;
  for (const DrawLists::Mesh& m : meshes) {
    if (maskPass && !m.outlined) continue;
    const MeshBuffers& buffers = meshes_[MeshIndex(m.mesh)];
    const Mat4 mvp = viewProjection * m.model;
    const glm::mat3 linear(m.model);
    const float det = glm::determinant(linear);
    const glm::mat3 normal = std::abs(det) > 1e-12f ? glm::transpose(glm::inverse(linear)) : linear;
    api.UniformMatrix4fv(mesh_.mvp, 1, GL_FALSE, &mvp[0][0]);
    api.UniformMatrix3fv(mesh_.normal, 1, GL_FALSE, &normal[0][0]);
    if (IsTwoSided(m.mesh)) {
      api.Disable(GL_CULL_FACE);
    } else {
      api.Enable(GL_CULL_FACE);
      api.FrontFace(det < 0 ? GL_CCW : GL_CW);  // a mirroring scale turns the winding over
    }
    if (maskPass) {
      api.Uniform1i(mesh_.mode, GlValue(MeshMode::Mask));
      Uniform(mesh_.color, Color(Vec3(m.outlineColor), 1.0f));
    } else {
      api.Uniform1i(mesh_.mode, GlValue(MeshModeOf(m)));
      Uniform(mesh_.color, m.color);
      Uniform(mesh_.gradientTop, m.gradientTop);
      Uniform(mesh_.gradientBottom, m.gradientBottom);
      api.Uniform1i(mesh_.useTexture, m.texture ? 1 : 0);
      api.BindTexture(GL_TEXTURE_2D, TextureOf(m.texture));
    }
    api.BindVertexArray(buffers.vao);
    api.DrawElements(GL_TRIANGLES, buffers.count, GL_UNSIGNED_INT, nullptr);
  }
  api.Disable(GL_CULL_FACE);
  api.BindVertexArray(0);
}

void GlScene::DrawQuads(const std::vector<DrawLists::Quad>& quads, const Mat4& matrix, const DrawLists& lists,
                        bool world) {
  if (quads.empty()) return;
  quadVertices_.clear();
  quadVertices_.reserve(quads.size() * 4);
  const Vec3 right = lists.cameraRight, up = lists.cameraUp;
  for (const DrawLists::Quad& q : quads) {
    const GLint mode = GlValue(QuadModeOf(q));
    const Vec2 h = q.size * 0.5f;
    Vec3 dx = world ? right * h.x : Vec3(h.x, 0, 0);
    Vec3 dy = world ? up * h.y : Vec3(0, h.y, 0);
    const Vec3 corners[4] = {q.center - dx - dy, q.center + dx - dy, q.center + dx + dy, q.center - dx + dy};
    const Vec2 uvs[4] = {{q.uv.x, q.uv.y}, {q.uv.z, q.uv.y}, {q.uv.z, q.uv.w}, {q.uv.x, q.uv.w}};
    for (int k = 0; k < 4; ++k) {
      QuadVertex v{};
      v.position[0] = corners[k].x;
      v.position[1] = corners[k].y;
      v.position[2] = corners[k].z;
      v.uv[0] = uvs[k].x;
      v.uv[1] = uvs[k].y;
      for (int c = 0; c < 4; ++c) v.color[c] = q.color[c];
      v.shape[0] = q.radius;
      v.shape[1] = q.fullSize.x;
      v.shape[2] = q.fullSize.y;
      v.mode = mode;
      quadVertices_.push_back(v);
    }
  }

  api.BindVertexArray(quadVao_);
  api.BindBuffer(GL_ARRAY_BUFFER, quadVbo_);
  api.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(quadVertices_.size() * sizeof(QuadVertex)), quadVertices_.data(),
                 GL_STREAM_DRAW);
  if (quads.size() > quadCapacity_) {
    quadCapacity_ = std::max(quads.size(), quadCapacity_ * 2);
    std::vector<std::uint32_t> indices;
    indices.reserve(quadCapacity_ * 6);
    for (std::uint32_t i = 0; i < quadCapacity_; ++i) {
      std::uint32_t b = i * 4;
      indices.insert(indices.end(), {b, b + 1, b + 2, b, b + 2, b + 3});
    }
    api.BufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * sizeof(std::uint32_t)), indices.data(),
                   GL_STATIC_DRAW);
  }

  api.UseProgram(quadProgram_);
  api.UniformMatrix4fv(quadMatrix_, 1, GL_FALSE, &matrix[0][0]);
  api.Uniform1i(quadTexture_, 0);
  api.ActiveTexture(GL_TEXTURE0);
  // One draw per run of quads that share a texture, in list order.
  std::size_t first = 0;
  while (first < quads.size()) {
    std::size_t last = first + 1;
    while (last < quads.size() && quads[last].texture == quads[first].texture) ++last;
    api.BindTexture(GL_TEXTURE_2D, TextureOf(quads[first].texture));
    api.DrawElements(GL_TRIANGLES, GLsizei((last - first) * 6), GL_UNSIGNED_INT,
                     reinterpret_cast<const void*>(first * 6 * sizeof(std::uint32_t)));
    first = last;
  }
  api.BindVertexArray(0);
}

void GlScene::DrawOutline(const DrawLists& lists) {
  auto outlined = [](const std::vector<DrawLists::Mesh>& v) {
    return std::any_of(v.begin(), v.end(), [](const DrawLists::Mesh& m) { return m.outlined; });
  };
  if (!lists.outline || !(outlined(lists.opaque) || outlined(lists.transparent))) return;

  // Mask: the outlined meshes in their outline colour, nearest in front.
  api.BindFramebuffer(GL_FRAMEBUFFER, mask_.fbo);
  api.ClearColor(0, 0, 0, 0);
  api.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  api.Disable(GL_BLEND);
  api.Enable(GL_DEPTH_TEST);
  api.DepthMask(GL_TRUE);
  DrawMeshes(lists, lists.opaque, true);
  DrawMeshes(lists, lists.transparent, true);
  api.Disable(GL_DEPTH_TEST);

  // Dilation, ping-pong between the two spread targets.
  const float pixels = lists.outlineShift * std::max(1.0f, float(height_) / kOutlineReferenceHeight);
  api.UseProgram(dilateProgram_);
  api.Uniform1i(dilateSource_, 0);
  api.Uniform2f(dilateStep_, pixels / float(width_), pixels / float(height_));
  api.BindVertexArray(emptyVao_);
  api.ActiveTexture(GL_TEXTURE0);
  GLuint source = mask_.color;
  int out = 0;
  for (int pass = 0; pass < lists.outlinePasses; ++pass) {
    api.BindFramebuffer(GL_FRAMEBUFFER, spread_[out].fbo);
    api.BindTexture(GL_TEXTURE_2D, source);
    api.DrawArrays(GL_TRIANGLES, 0, 3);
    source = spread_[out].color;
    out = 1 - out;
  }

  // Composite over the scene where the dilated mask is set and the original is not.
  api.BindFramebuffer(GL_FRAMEBUFFER, scene_.fbo);
  api.Enable(GL_BLEND);
  api.BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  api.UseProgram(compositeProgram_);
  api.Uniform1i(compositeDilated_, 0);
  api.Uniform1i(compositeMask_, 1);
  api.ActiveTexture(GL_TEXTURE1);
  api.BindTexture(GL_TEXTURE_2D, mask_.color);
  api.ActiveTexture(GL_TEXTURE0);
  api.BindTexture(GL_TEXTURE_2D, source);
  api.DrawArrays(GL_TRIANGLES, 0, 3);
  api.BindVertexArray(0);
}

void GlScene::Draw(const DrawLists& lists, int width, int height) {
  if (!ready_ || width <= 0 || height <= 0) return;
  ResizeTargets(width, height);
  UploadTextures(lists);
  passTimes_.End("upload");

  api.BindFramebuffer(GL_FRAMEBUFFER, scene_.fbo);
  api.Viewport(0, 0, width, height);
  const Color& clear = lists.clearColor;
  api.ClearColor(clear.x, clear.y, clear.z, 1.0f);
  api.DepthMask(GL_TRUE);
  api.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  passTimes_.End("clear");

  if (lists.hasCamera) {
    api.Enable(GL_DEPTH_TEST);
    api.DepthFunc(GL_LEQUAL);
    api.Disable(GL_BLEND);
    DrawMeshes(lists, lists.opaque, false);
    passTimes_.End("opaque");

    api.Enable(GL_BLEND);
    api.BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    api.DepthMask(GL_FALSE);
    DrawMeshes(lists, lists.transparent, false);
    DrawQuads(lists.particles, lists.projection * lists.view, lists, true);
    api.DepthMask(GL_TRUE);
    api.Disable(GL_DEPTH_TEST);
    passTimes_.End("transparent");

    DrawOutline(lists);
    passTimes_.End("outline");
  }

  api.BindFramebuffer(GL_FRAMEBUFFER, scene_.fbo);
  api.Disable(GL_DEPTH_TEST);
  api.Enable(GL_BLEND);
  api.BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  const Mat4 pixels = glm::ortho(0.0f, float(width), 0.0f, float(height), -1.0f, 1.0f);
  DrawQuads(lists.ui, pixels, lists, false);
  api.Disable(GL_BLEND);
  passTimes_.End("ui");

  // Resolve the samples into the frame texture.
  api.BindFramebuffer(GL_READ_FRAMEBUFFER, scene_.fbo);
  api.BindFramebuffer(GL_DRAW_FRAMEBUFFER, frame_.fbo);
  api.BlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  api.BindFramebuffer(GL_FRAMEBUFFER, 0);
  passTimes_.End("resolve");
}

}  // namespace zem::render
