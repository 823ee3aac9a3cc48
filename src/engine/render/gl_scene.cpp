/*
 * Draws a frame from DrawLists with GL, either whole or only in the rectangle that changed. Draw
 * is the way in: it sizes the targets, uploads changed textures, settles the part to draw,
 * refreshes the shadow map and outline mask where needed, then draws opaque meshes, transparent
 * meshes and particles, the outline and last the UI. The picture, the shadow map and the mask of
 * earlier frames are reused, so the members that record them must change together with them. Init
 * has to succeed first, and a GL context must be current for drawing and for destruction.
 */
#include "engine/render/gl_scene.hpp"

#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/core/log.hpp"
#include "engine/render/glyph_atlas.hpp"
#include "engine/render/mesh_data.hpp"
#include "engine/render/program_cache.hpp"
#include "engine/render/shader_modes.hpp"

namespace zem::render {

namespace {

using gl::api;

// Outline spread is given in pixels of a 960-pixel-high screen, so it looks alike on any.
constexpr float kOutlineReferenceHeight = 960.0f;
// A frame whose changed UI covers more than this share of the screen is drawn whole: the
// scissored pass would cost as much.
constexpr float kWholeFrameShare = 0.6f;

// Shadow-map size, texels a side; a 16-bit depth map of it takes 0.5 MiB (the driver keeps a
// second buffer of that size for drawing into it).
constexpr int kShadowSize = 512;
// Bytes of alpha staging kept between uploads: enough for the rects of a few new glyphs.
constexpr std::size_t kKeptAlphaRows = 64 * 1024;
// Shadow acne: the receiving point moves this far along its normal (world units) before it
// is looked up, and the caster's depth is pushed back by a slope-scaled offset.
constexpr float kShadowNormalOffset = 0.03f;
// Taken from the receiver's depth in the mesh shader before the comparison, in the map's own 0 to
// 1 range. In a 16-bit map 0.0015 is about 98 of the 65535 steps.
constexpr float kShadowDepthBias = 0.0015f;

// The attribute locations match what Upload sets up. vShadow goes from -1..1 to 0..1 without a
// divide by w, so uShadowMatrix must be an orthographic (affine) transform; a perspective one
// would give wrong lookups. The normal is brought to unit length before the offset because uNormal
// may scale it, and a zero normal gets no offset instead of a division by zero.
const char* kMeshVertex = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
uniform mat4 uMvp;
uniform mat3 uNormal;
uniform mat4 uModel;
uniform mat4 uShadowMatrix;
uniform float uNormalOffset;
out vec3 vNormal;
out vec2 vUv;
out vec3 vShadow;
void main() {
  vNormal = uNormal * aNormal;
  vUv = aUv;
#if LIT
  vec3 world = (uModel * vec4(aPosition, 1.0)).xyz;
  float n = length(vNormal);
  vec3 toward = n > 0.0 ? vNormal / n : vec3(0.0);
  vShadow = (uShadowMatrix * vec4(world + toward * uNormalOffset, 1.0)).xyz * 0.5 + 0.5;
#else
  vShadow = vec3(0.0);
#endif
  gl_Position = uMvp * vec4(aPosition, 1.0);
}
)";

// Depth only, for the shadow map.
const char* kShadowVertex = R"(
layout(location = 0) in vec3 aPosition;
uniform mat4 uMvp;
void main() { gl_Position = uMvp * vec4(aPosition, 1.0); }
)";
// Nothing to write: the shadow framebuffer has no colour attachment, and the depth test stores the
// fragment's depth by itself. The stage is still supplied because GLSL ES links a program only
// with both shaders present.
const char* kShadowFragment = R"(
void main() {}
)";

// Compiled once per variant: GRADIENT (flat: the gradient, or the outline mask as a gradient
// of one colour), TEXTURED and LIT are 0 or 1. A software rasterizer runs every branch a
// fragment could take, so each variant holds only its own; uLit switches the light off for
// the few unlit meshes.
const char* kMeshFragment = R"(
in vec3 vNormal;
in vec2 vUv;
in vec3 vShadow;
uniform vec4 uColor;
uniform sampler2D uTexture;
uniform vec3 uLightDir;
uniform vec3 uLightColor;
uniform vec3 uAmbient;
uniform vec3 uGround;
uniform vec3 uFillColor;
uniform vec3 uFillDir;
uniform highp sampler2DShadow uShadowMap;
uniform vec3 uShadow;  // tap offset (shadow-map uv), strength, depth bias
uniform float uLit;    // 1: shaded by the lights, 0: the colour as it is
uniform vec4 uGradientTop;
uniform vec4 uGradientBottom;
uniform float uViewportHeight;
layout(location = 0) out vec4 fragColor;
void main() {
#if GRADIENT
  float t = clamp(gl_FragCoord.y / uViewportHeight, 0.0, 1.0);
  fragColor = mix(uGradientBottom, uGradientTop, t);
#else
  vec4 c = uColor;
#if TEXTURED
  c *= texture(uTexture, vUv);
#endif
#if LIT
  vec3 n = normalize(vNormal);
  if (!gl_FrontFacing) n = -n;
  // The key light: Lambert with a little wrap, so faces turned away keep some shape, in four
  // filtered taps of the shadow map (soft edges); nothing outside the map is in shadow.
  float diffuse = clamp((dot(n, -uLightDir) + 0.2) / 1.2, 0.0, 1.0);
  vec2 d = vec2(uShadow.x);
  float z = vShadow.z - uShadow.z;
  float lit = 0.25 * (texture(uShadowMap, vec3(vShadow.xy + vec2(-d.x, -d.y), z)) +
                      texture(uShadowMap, vec3(vShadow.xy + vec2(d.x, -d.y), z)) +
                      texture(uShadowMap, vec3(vShadow.xy + vec2(-d.x, d.y), z)) +
                      texture(uShadowMap, vec3(vShadow.xy + vec2(d.x, d.y), z)));
  vec3 inside = step(vec3(0.0), vShadow) * step(vShadow, vec3(1.0));
  lit = mix(1.0, lit, inside.x * inside.y * inside.z);
  // Hemisphere ambient (sky above, ground below) and a fill light from another side.
  vec3 ambient = mix(uGround, uAmbient, n.y * 0.5 + 0.5);
  float fill = max(dot(n, -uFillDir), 0.0);
  c.rgb *= mix(vec3(1.0), ambient + uFillColor * fill + uLightColor * diffuse * (1.0 - uShadow.y * (1.0 - lit)), uLit);
#endif
  fragColor = c;
#endif
}
)";

// The locations match the attribute setup of quadVao_ in Init. GLSL requires an integer passed
// between the stages to be flat; the four corners of a quad carry the same mode, so it does not
// matter which vertex supplies it.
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

// SAMPLED 1: pictures and glyphs, one texture read each. SAMPLED 0: the shapes and plain
// colour (a Textured quad without a texture), no texture read at all.
const char* kQuadFragment = R"(
in vec2 vUv;
in vec4 vColor;
in vec3 vShape;
flat in int vMode;
uniform sampler2D uTexture;
layout(location = 0) out vec4 fragColor;
void main() {
  vec4 c = vColor;
#if SAMPLED
  vec4 t = texture(uTexture, vUv);
  float w = max(fwidth(t.a) * 0.7, 1e-3);
  if (vMode == QUAD_MODE_GLYPH || vMode == QUAD_MODE_BOLD_GLYPH) {
    float edge = vMode == QUAD_MODE_GLYPH ? EDGE : BOLD_EDGE;
    c.a *= smoothstep(edge - w, edge + w, t.a);
  } else {
    c *= t;
  }
#else
  float e = length((vUv - 0.5) * 2.0);
  float de = max(fwidth(e), 1e-4);
  if (vMode == QUAD_MODE_ROUNDED) {
    float radius = vShape.x;
    vec2 size = vShape.yz;
    vec2 q = abs((vUv - 0.5) * size) - size * 0.5 + radius;
    float d = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - radius;
    c.a *= clamp(0.5 - d, 0.0, 1.0);
  } else if (vMode == QUAD_MODE_ELLIPSE) {
    c.a *= clamp((1.0 - e) / de + 0.5, 0.0, 1.0);
  } else if (vMode == QUAD_MODE_DOT) {
    c.a *= 1.0 - smoothstep(0.35, 1.0, e);
  }
#endif
  if (c.a <= 0.002) discard;
  fragColor = c;
}
)";

// One triangle that covers the screen, made from the vertex number alone. Vertices 0, 1 and 2 give
// p = (0,0), (2,0) and (0,2), hence the positions (-1,-1), (3,-1) and (-1,3); the visible part has
// vUv from 0 to 1. A single triangle has no diagonal seam, where two would shade some pixels
// twice.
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

// The outline: the dilated mask where the original mask is not set. Both are drawn at half
// size; filtered up, each edge lies where its coverage crosses one half (steps of a fraction
// of a texel spread a ramp rather than a hard edge), and is drawn there antialiased.
const char* kCompositeFragment = R"(
in vec2 vUv;
uniform sampler2D uDilated;
uniform sampler2D uMask;
layout(location = 0) out vec4 fragColor;
float Edge(float coverage) {
  return clamp((coverage - 0.5) / max(fwidth(coverage), 1e-3) + 0.5, 0.0, 1.0);
}
void main() {
  vec4 d = texture(uDilated, vUv);
  float a = Edge(d.a) * (1.0 - Edge(texture(uMask, vUv).a));
  if (a <= 0.002) discard;
  fragColor = vec4(d.rgb / max(d.a, 1e-4), a);
}
)";

// Returns 0 when the shader does not compile, with the driver's log in error if one was given; the
// failed shader object is deleted here. A log longer than the buffer is cut by GL and still ends
// in a null.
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

// Gives a program for the two sources, from the cache when it returns one, else compiled and
// linked here. The header goes in front of both stages, so the cache is asked with the full text,
// version line and defines included, and each variant counts as a source of its own. Returns 0 on
// failure with the reason in error. The caller owns the program.
GLuint Link(ProgramCache& cache, const std::string& header, const char* vertex, const std::string& fragment,
            std::string* error) {
  const std::string vertexSource = header + vertex, fragmentSource = header + fragment;
  if (GLuint kept = cache.Load(vertexSource, fragmentSource)) return kept;
  GLuint vs = Compile(GL_VERTEX_SHADER, vertexSource, error);
  if (!vs) return 0;
  GLuint fs = Compile(GL_FRAGMENT_SHADER, fragmentSource, error);
  if (!fs) {
    api.DeleteShader(vs);
    return 0;
  }
  GLuint p = api.CreateProgram();
  // Comes before the link, while Store follows the check of the link status, so a program that
  // failed to link is never stored.
  cache.Prepare(p);
  api.AttachShader(p, vs);
  api.AttachShader(p, fs);
  api.LinkProgram(p);
  // The linked program no longer needs the shaders. One that is still attached is only marked for
  // deletion and goes when the program does.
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
  cache.Store(vertexSource, fragmentSource, p);
  return p;
}

// Works on the texture bound at the moment. The minifying filter has to be set: GL's default
// expects mipmaps, and a texture with level 0 alone would then count as incomplete. Clamping keeps
// filtered reads at one border from mixing in the opposite one, which also matters for the
// dilation, whose samples reach past the edge.
void SetTextureParameters() {
  api.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  api.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  api.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  api.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

// Leaves the new texture bound. Its contents are undefined until something is drawn into it, as no
// pixels are given.
GLuint MakeColorTexture(int width, int height) {
  GLuint t = 0;
  api.GenTextures(1, &t);
  api.BindTexture(GL_TEXTURE_2D, t);
  SetTextureParameters();
  api.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  return t;
}

// With samples at 0 this allocates an ordinary single-sampled renderbuffer, so one function serves
// both kinds of target.
GLuint MakeRenderbuffer(GLenum format, int samples, int width, int height) {
  GLuint rb = 0;
  api.GenRenderbuffers(1, &rb);
  api.BindRenderbuffer(GL_RENDERBUFFER, rb);
  api.RenderbufferStorageMultisample(GL_RENDERBUFFER, samples, format, width, height);
  return rb;
}

// A depth texture read with comparison (a shadow map), filtered: each lookup is the share of
// the four nearest texels that pass, a first softening of the edge.
GLuint MakeShadowTexture(int size) {
  GLuint t = 0;
  api.GenTextures(1, &t);
  api.BindTexture(GL_TEXTURE_2D, t);
  api.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  api.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  api.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  api.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // A sampler2DShadow gives undefined results without this mode. With GL_LEQUAL a lookup passes
  // where the receiver's depth is at most the stored one, that is, where nothing nearer to the
  // light was drawn.
  api.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
  api.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
  // A size of 1 gets no storage here: Init fills that single texel itself while the texture is
  // still bound.
  if (size > 1)
    api.TexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT16, size, size, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT,
                   nullptr);
  return t;
}

// A shader mode as the integer its GLSL name stands for.
template <typename Mode>
GLint GlValue(Mode mode) {
  return static_cast<GLint>(mode);
}

void Uniform(GLint loc, const Color& c) { api.Uniform4f(loc, c.x, c.y, c.z, c.w); }
void Uniform(GLint loc, const Vec3& v) { api.Uniform3f(loc, v.x, v.y, v.z); }

// User and system time of all threads in the process, so the worker threads of a software
// rasterizer count too, while time spent by a GPU does not. Only the difference between two calls
// is of use.
double ProcessCpuSeconds() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; };
  return seconds(ru.ru_utime) + seconds(ru.ru_stime);
}

}  // namespace

// Timing is on when the variable holds anything but an empty string, so a value of 0 turns it on
// as well. It is read once, here.
PassTimes::PassTimes() {
  const char* v = std::getenv("ZEM_PASS_TIMES");
  enabled_ = v != nullptr && *v != '\0';
}

// Logs the sums in one line at the end. Without timing or without a counted frame it stays silent,
// which also keeps frames_ from being zero in the divisions below.
PassTimes::~PassTimes() {
  if (!enabled_ || frames_ == 0) return;
  std::string line = "pass times, CPU ms per drawn frame over " + std::to_string(frames_) +
                     " frames (and per frame that ran the pass, × how many):";
  double total = 0;
  for (const Sum& e : sums_) {
    char buf[96];
    // Two averages for each pass: over all frames, and over those that ran it. A pass that took 30
    // ms in total over 100 frames but ran in 10 of them reads 0.30 (3.00 × 10).
    std::snprintf(buf, sizeof buf, " %s %.2f (%.2f × %lld)", e.pass, e.seconds * 1e3 / double(frames_),
                  e.seconds * 1e3 / double(std::max(e.count, 1LL)), e.count);
    line += buf;
    total += e.seconds;
  }
  char buf[32];
  std::snprintf(buf, sizeof buf, "; total %.2f", total * 1e3 / double(frames_));
  Log::Info(line + buf);
}

// Waits for GL work that is still queued, so that its CPU time is not charged to the first pass of
// this frame. The first End then measures from the time taken here.
void PassTimes::BeginFrame() {
  finishing_ = false;
  if (!enabled_) return;
  api.Finish();
  last_ = ProcessCpuSeconds();
  ++frames_;
}

// Books the CPU time since BeginFrame or the previous End under the given name, so a stretch
// without an End of its own counts towards the next one. The sums keep the pointer and not a copy
// of the text: pass must outlive this object, as string literals do. With timing off, it only
// waits for the driver, and only while finishing_ is set.
void PassTimes::End(const char* pass) {
  if (!enabled_) {
    if (finishing_) api.Finish();
    return;
  }
  // GL may queue commands, so without this wait the work of one pass would show up in a later one.
  api.Finish();
  const double now = ProcessCpuSeconds();
  // Compared by text, since equal literals in different places need not share an address. A new
  // name is appended, so the log lists passes in the order they first ran.
  auto it = std::find_if(sums_.begin(), sums_.end(), [&](const Sum& e) { return std::strcmp(e.pass, pass) == 0; });
  if (it == sums_.end()) it = sums_.insert(sums_.end(), {pass, 0.0, 0});
  it->seconds += now - last_;
  ++it->count;
  last_ = now;
}

// Copies a mesh into GL buffers and records their layout in a vertex array, so that drawing needs
// only the vao and the index count. The indices are 32-bit, which has to agree with the
// GL_UNSIGNED_INT of the draw calls. The caller owns the three objects.
GlScene::MeshBuffers GlScene::Upload(const MeshData& data) {
  MeshBuffers m;
  api.GenVertexArrays(1, &m.vao);
  api.BindVertexArray(m.vao);
  api.GenBuffers(1, &m.vbo);
  api.BindBuffer(GL_ARRAY_BUFFER, m.vbo);
  api.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(data.vertices.size() * sizeof(Vertex)), data.vertices.data(),
                 GL_STATIC_DRAW);
  api.GenBuffers(1, &m.ibo);
  // The index buffer binding is part of the vertex array's state, so this has to happen while
  // m.vao is bound.
  api.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.ibo);
  api.BufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(data.indices.size() * sizeof(std::uint32_t)), data.indices.data(),
                 GL_STATIC_DRAW);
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
  // Unbound so that an index buffer bound later for something else does not replace the one
  // recorded in this vertex array.
  api.BindVertexArray(0);
  return m;
}

// A key of 0 or a missing shape means the shared mesh of that kind, uploaded by Init. Any other
// key is built on first use and found again by key alone: the shape is not read a second time, so
// a key must stand for one kind and one unchanging shape. May upload, which leaves no vertex array
// bound, so call it before binding one.
const GlScene::MeshBuffers& GlScene::BuffersOf(MeshKind kind, std::uint64_t shapeKey, const MeshShape* shape) {
  if (shapeKey == 0 || shape == nullptr) return meshes_[MeshIndex(kind)];
  auto found = shapes_.find(shapeKey);
  if (found != shapes_.end()) return found->second;
  return shapes_.emplace(shapeKey, Upload(MakeMesh(kind, *shape))).first->second;
}

// ready_ is set at the very end of Init, so past this check gl::api is loaded and the objects
// exist. The context that made them, or one sharing with it, must still be current.
GlScene::~GlScene() {
  if (!ready_) return;
  DestroyTargets();
  for (MeshBuffers& m : meshes_) {
    api.DeleteVertexArrays(1, &m.vao);
    api.DeleteBuffers(1, &m.vbo);
    api.DeleteBuffers(1, &m.ibo);
  }
  for (auto& [key, m] : shapes_) {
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
  for (const MeshProgram& p : meshPrograms_)
    if (p.id) api.DeleteProgram(p.id);
  for (const QuadProgram& p : quadPrograms_)
    if (p.id) api.DeleteProgram(p.id);
  for (GLuint p : {dilateProgram_, compositeProgram_, shadowProgram_})
    if (p) api.DeleteProgram(p);
  for (GLuint t : {noShadow_, shadowMap_})
    if (t) api.DeleteTextures(1, &t);
  if (shadowFbo_) api.DeleteFramebuffers(1, &shadowFbo_);
}

// Builds what does not depend on the frame size: the programs, the shared meshes, the quad buffers
// and the small fallback textures. Targets follow in ResizeTargets once Draw knows the size, and
// the shadow map when it is first needed. Returns false with the reason in error as soon as a
// program fails, and ready_ then stays unset, so Draw does nothing.
bool GlScene::Init(bool gles, int samples, bool toWindow, const std::string& programCache, std::string* error) {
  ProgramCache cache(programCache);
  // The version directive has to come before any other code, so this text leads every source. GLSL
  // ES has no default float precision in fragment shaders, hence the precision lines there.
  const std::string header =
      std::string(gles ? "#version 300 es\nprecision highp float;\nprecision highp int;\n" : "#version 330 core\n") +
      ShaderModeDefines();
  auto flag = [](const char* name, bool on) { return std::string("#define ") + name + (on ? " 1\n" : " 0\n"); };

  bool linked = true;
  for (int v = 0; v < kMeshVariants; ++v) {
    // The defines pick the branches of the mesh shaders: kFlat gives GRADIENT 1, TEXTURED 0, LIT
    // 0; kShaded gives 0, 0, 1; kShadedTextured gives 0, 1, 1.
    const std::string defines =
        flag("GRADIENT", v == kFlat) + flag("TEXTURED", v == kShadedTextured) + flag("LIT", v != kFlat);
    MeshProgram& p = meshPrograms_[std::size_t(v)];
    p.id = Link(cache, header + defines, kMeshVertex, kMeshFragment, error);
    if (!p.id) return false;
    // A uniform that a variant does not use has location -1. GL ignores values sent there, so most
    // need no check; DrawMeshes tests a few locations only to spare the work.
    auto loc = [&](const char* name) { return api.GetUniformLocation(p.id, name); };
    p.mvp = loc("uMvp");
    p.normal = loc("uNormal");
    p.color = loc("uColor");
    p.texture = loc("uTexture");
    p.lightDir = loc("uLightDir");
    p.lightColor = loc("uLightColor");
    p.ambient = loc("uAmbient");
    p.ground = loc("uGround");
    p.fillColor = loc("uFillColor");
    p.fillDir = loc("uFillDir");
    p.model = loc("uModel");
    p.shadowMatrix = loc("uShadowMatrix");
    p.shadowMap = loc("uShadowMap");
    p.shadow = loc("uShadow");
    p.normalOffset = loc("uNormalOffset");
    p.lit = loc("uLit");
    p.gradientTop = loc("uGradientTop");
    p.gradientBottom = loc("uGradientBottom");
    p.viewportHeight = loc("uViewportHeight");
  }
  const std::string edges = "#define EDGE " + std::to_string(GlyphAtlas::kEdge) + "\n#define BOLD_EDGE " +
                            std::to_string(GlyphAtlas::kBoldEdge) + "\n";
  for (int v = 0; v < kQuadVariants; ++v) {
    QuadProgram& p = quadPrograms_[std::size_t(v)];
    p.id = Link(cache, header + edges + flag("SAMPLED", v == kQuadSampled), kQuadVertex, kQuadFragment, error);
    if (!p.id) return false;
    p.matrix = api.GetUniformLocation(p.id, "uMatrix");
    p.texture = api.GetUniformLocation(p.id, "uTexture");
  }
  shadowProgram_ = Link(cache, header, kShadowVertex, kShadowFragment, error);
  if (!shadowProgram_) return false;
  shadowMvp_ = api.GetUniformLocation(shadowProgram_, "uMvp");
  dilateProgram_ = Link(cache, header, kFullscreenVertex, kDilateFragment, error);
  compositeProgram_ = Link(cache, header, kFullscreenVertex, kCompositeFragment, error);
  linked = dilateProgram_ != 0 && compositeProgram_ != 0;
  if (!linked) return false;
  dilateSource_ = api.GetUniformLocation(dilateProgram_, "uSource");
  dilateStep_ = api.GetUniformLocation(dilateProgram_, "uStep");
  compositeDilated_ = api.GetUniformLocation(compositeProgram_, "uDilated");
  compositeMask_ = api.GetUniformLocation(compositeProgram_, "uMask");

  // Each kind is uploaded once and drawn from any number of times; BuffersOf finds it by the same
  // MeshIndex.
  for (MeshKind kind : kMeshKinds) meshes_[MeshIndex(kind)] = Upload(MakeMesh(kind));

  api.GenVertexArrays(1, &quadVao_);
  api.BindVertexArray(quadVao_);
  api.GenBuffers(1, &quadVbo_);
  api.BindBuffer(GL_ARRAY_BUFFER, quadVbo_);
  api.GenBuffers(1, &quadIbo_);
  // Bound while quadVao_ is, so the vertex array remembers it. DrawQuads relies on this: it fills
  // the index buffer without binding it again.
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
  // The integer form of the call: the shader declares aMode as an int, and the plain
  // VertexAttribPointer would convert the value to float, which an int input cannot read.
  api.VertexAttribIPointer(4, 1, GL_INT, stride, reinterpret_cast<const void*>(offsetof(QuadVertex, mode)));
  // The fullscreen passes read no attributes, but a core profile still refuses to draw without a
  // vertex array bound.
  api.GenVertexArrays(1, &emptyVao_);
  api.BindVertexArray(0);

  // Stands in for a texture that is missing or not uploaded: multiplying by white leaves a quad's
  // or a mesh's own colour as it is.
  api.GenTextures(1, &white_);
  api.BindTexture(GL_TEXTURE_2D, white_);
  SetTextureParameters();
  const std::uint8_t white[4] = {255, 255, 255, 255};
  api.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);

  // A 1 × 1 depth map at the far end: every lookup is lit, for frames without shadows.
  noShadow_ = MakeShadowTexture(1);
  // Full scale, 65535 of 65535, reads as depth 1.0, and no receiver in the map's range lies behind
  // that. The lit programs sample the map in every case, so a real depth texture has to be bound
  // even without shadows.
  const std::uint16_t far = 0xffff;
  api.TexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT16, 1, 1, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, &far);

  GLint maxSamples = 0;
  api.GetIntegerv(GL_MAX_SAMPLES, &maxSamples);
  // Brought into what the driver offers: a request for 8 where the maximum is 4 gives 4. One
  // sample smooths nothing, so it counts as none and saves the resolve.
  samples_ = std::clamp(samples, 0, int(maxSamples));
  if (samples_ == 1) samples_ = 0;
  // Drawing straight to the window is only for frames without multisampling, since the resolve in
  // Draw needs frame_ as its destination.
  toWindow_ = toWindow && samples_ == 0;
  ready_ = true;
  return true;
}

// Frees what depends on the frame size and forgets what was drawn in it. The shadow map stays, as
// its size is fixed. Unused targets have zero names and are passed over, so calling this twice
// does no harm.
void GlScene::DestroyTargets() {
  for (Target* t : {&scene_, &frame_, &mask_, &spread_[0], &spread_[1]}) {
    if (t->fbo) api.DeleteFramebuffers(1, &t->fbo);
    // The multisampled target holds its colour in a renderbuffer, the others in a texture. The two
    // have separate name spaces, so the wrong delete call could free some other object.
    if (t == &scene_) {
      if (t->color) api.DeleteRenderbuffers(1, &t->color);
    } else if (t->color) {
      api.DeleteTextures(1, &t->color);
    }
    if (t->depth) api.DeleteRenderbuffers(1, &t->depth);
    *t = Target{};
  }
  spreadResult_ = 0;
  outlineShown_ = false;
  // The next Draw then takes the whole frame: there is no picture left over which a part could be
  // drawn.
  pictureKept_ = false;
  width_ = height_ = 0;
}

namespace {

// A framebuffer with a colour texture (and a depth renderbuffer when asked) of the given size.
void MakeTextureTarget(GLuint& fbo, GLuint& color, GLuint* depth, int width, int height) {
  // Leaves the new framebuffer bound. The names are written through the references, and the caller
  // has to free them.
  api.GenFramebuffers(1, &fbo);
  api.BindFramebuffer(GL_FRAMEBUFFER, fbo);
  color = MakeColorTexture(width, height);
  api.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color, 0);
  // Without depth the target serves passes that do not test it: the outline mask and its
  // spreading, and the destination of the resolve.
  if (depth) {
    *depth = MakeRenderbuffer(GL_DEPTH_COMPONENT24, 0, width, height);
    api.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, *depth);
  }
}

}  // namespace

// Does nothing while the size stays the same, otherwise makes the targets anew. The outline
// targets are only freed here and come back when an outline is drawn.
void GlScene::ResizeTargets(int width, int height) {
  if (width == width_ && height == height_) return;
  DestroyTargets();
  width_ = width;
  height_ = height;

  if (samples_ > 0) {
    api.GenFramebuffers(1, &scene_.fbo);
    api.BindFramebuffer(GL_FRAMEBUFFER, scene_.fbo);
    scene_.color = MakeRenderbuffer(GL_RGBA8, samples_, width, height);
    api.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, scene_.color);
    scene_.depth = MakeRenderbuffer(GL_DEPTH_COMPONENT24, samples_, width, height);
    api.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, scene_.depth);
    if (api.CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
      Log::Warning("multisampled frame target incomplete: drawing without antialiasing");
      // Falls back for good. samples_ is cleared first so that the nested call skips this branch
      // and cannot repeat, and DestroyTargets sets width_ and height_ to 0, without which that
      // call would return at once as if nothing had changed. toWindow_ was already false with
      // samples asked for, so frame_ gets a texture, now with its own depth.
      samples_ = 0;
      DestroyTargets();
      ResizeTargets(width, height);
      return;
    }
  }
  // With multisampling the depth lives in scene_, and frame_ only receives the resolved colour.
  if (!toWindow_) MakeTextureTarget(frame_.fbo, frame_.color, samples_ > 0 ? nullptr : &frame_.depth, width, height);
  frame_.width = width;
  frame_.height = height;
  api.BindFramebuffer(GL_FRAMEBUFFER, 0);
}

// Made on first use, so a program that outlines nothing does not pay for them. DestroyTargets
// clears mask_.fbo, so a non-zero one always fits the present size. A 540 × 960 frame gets three
// targets of 270 × 480; the lower limit of 1 keeps a frame one pixel wide or high valid.
void GlScene::MakeOutlineTargets() {
  if (mask_.fbo) return;
  const int w = std::max(1, width_ / 2), h = std::max(1, height_ / 2);
  MakeTextureTarget(mask_.fbo, mask_.color, nullptr, w, h);
  for (Target& t : spread_) {
    MakeTextureTarget(t.fbo, t.color, nullptr, w, h);
    t.width = w;
    t.height = h;
  }
  mask_.width = w;
  mask_.height = h;
}

// Brings the GL copies up to date before anything is drawn. A texture whose size and version match
// the cached ones is left alone; otherwise its changed rect goes up, or all of it when it is new,
// resized or names no rect.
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
    // Storage has to be made or remade, so a partial upload is not possible: TexSubImage2D only
    // writes into storage of the right size.
    const bool fresh = c.id == 0 || c.width != tex->width() || c.height != tex->height();
    if (!fresh && c.version == tex->version()) continue;
    if (c.id == 0) {
      api.GenTextures(1, &c.id);
      // Kept as a weak reference: the cache does not hold the texture alive, and the sweep above
      // can tell when it is gone.
      c.owner = tex;
    }
    api.BindTexture(GL_TEXTURE_2D, c.id);
    const Texture::Rect r = tex->changed();
    if (tex->alphaOnly()) {
      // One channel read as (1, 1, 1, a).
      const Texture::Rect all{0, 0, tex->width(), tex->height()};
      const Texture::Rect part = fresh || r.empty() ? all : r;
      // One byte a texel, packed without gaps: a rect of 5 × 3 takes 15 bytes.
      alphaRows_.resize(std::size_t(part.x1 - part.x0) * std::size_t(part.y1 - part.y0));
      std::size_t at = 0;
      for (int y = part.y0; y < part.y1; ++y)
        for (int x = part.x0; x < part.x1; ++x) alphaRows_[at++] = tex->texel(x, y)[3];
      // The staging rows have no padding. With the usual alignment of 4, GL would take a row of 5
      // bytes to be 8 long and skew the picture.
      api.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
      if (fresh || r.empty()) {
        // Only when the storage is made: the filters and the swizzle belong to the texture object
        // and still hold for later partial uploads.
        SetTextureParameters();
        for (GLenum channel : {GL_TEXTURE_SWIZZLE_R, GL_TEXTURE_SWIZZLE_G, GL_TEXTURE_SWIZZLE_B})
          api.TexParameteri(GL_TEXTURE_2D, channel, GL_ONE);
        api.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, GL_RED);
        api.TexImage2D(GL_TEXTURE_2D, 0, GL_R8, tex->width(), tex->height(), 0, GL_RED, GL_UNSIGNED_BYTE,
                       alphaRows_.data());
      } else {
        api.TexSubImage2D(GL_TEXTURE_2D, 0, part.x0, part.y0, part.x1 - part.x0, part.y1 - part.y0, GL_RED,
                          GL_UNSIGNED_BYTE, alphaRows_.data());
      }
      api.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
      // A whole atlas went up: its staging copy goes (a glyph added later needs only its rect).
      if (alphaRows_.capacity() > kKeptAlphaRows) std::vector<std::uint8_t>().swap(alphaRows_);
    } else if (fresh || r.empty()) {
      SetTextureParameters();
      api.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, tex->width(), tex->height(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     tex->pixels().data());
    } else {
      // The source is a window into the full picture, so GL has to step a whole texture row from
      // one line of the rect to the next. Set back to 0 afterwards, or later uploads would step by
      // this width too.
      api.PixelStorei(GL_UNPACK_ROW_LENGTH, tex->width());
      api.TexSubImage2D(GL_TEXTURE_2D, 0, r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0, GL_RGBA, GL_UNSIGNED_BYTE,
                        tex->texel(r.x0, r.y0));
      api.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    }
    c.width = tex->width();
    c.height = tex->height();
    c.version = tex->version();
    // Cleared only after the upload has read it, so that the rect starts afresh with the changes
    // that follow.
    tex->ClearChanged();
  }
}

// Gives a name that can always be bound: white when there is no texture, or when it was not among
// the uploaded ones.
GLuint GlScene::TextureOf(TextureRef texture) const {
  if (!texture) return white_;
  auto it = textures_.find(texture);
  return it == textures_.end() ? white_ : it->second.id;
}

// Draws the meshes in list order, each with the program variant it needs. The caller sets the
// framebuffer, blending and depth state; culling is chosen here for each mesh and left off at the
// end. With maskPass only outlined meshes are drawn. While clip_ is set, a mesh is skipped if its
// screen bounds miss the part; one for which ScreenBounds gives no bounds is drawn.
void GlScene::DrawMeshes(const DrawLists& lists, const std::vector<DrawLists::Mesh>& meshes, bool maskPass) {
  api.ActiveTexture(GL_TEXTURE0);
  const Mat4 viewProjection = lists.projection * lists.view;
  const Vec3 lightDir = glm::normalize(lists.lightDirection);
  int current = -1;
  for (const DrawLists::Mesh& m : meshes) {
    if (maskPass && !m.outlined) continue;
    if (clip_ != nullptr) {
      Rect2 r;
      if (ScreenBounds(lists, Vec3(m.model[3]), m.radius, r) && !Overlap(r, *clip_)) continue;  // not in the part drawn
    }
    // The mask is a flat gradient of the outline colour; unlit meshes take the lit program with
    // its light turned off (few meshes are unlit: one program fewer to keep).
    const MeshMode mode = maskPass ? MeshMode::Mask : MeshModeOf(m);
    const int variant = mode == MeshMode::Gradient || mode == MeshMode::Mask ? kFlat
                        : m.texture                                          ? kShadedTextured
                                                                             : kShaded;
    const MeshProgram& p = meshPrograms_[std::size_t(variant)];
    // A program keeps its uniforms between draws, so the values shared by all meshes go up only
    // when the variant changes. current starts at -1, so each call sends them at least once for
    // its own lists.
    if (variant != current) {
      current = variant;
      api.UseProgram(p.id);
      api.Uniform1i(p.texture, 0);
      Uniform(p.lightDir, lightDir);
      Uniform(p.lightColor, Vec3(lists.lightColor));
      Uniform(p.ambient, Vec3(lists.ambient));
      Uniform(p.ground, Vec3(lists.groundAmbient));
      Uniform(p.fillColor, Vec3(lists.fillColor));
      Uniform(p.fillDir, lists.fillDirection);
      api.Uniform1f(p.viewportHeight, float(std::max(height_, 1)));
      // Only the lit variants have this uniform; the flat one skips the shadow setup. The map goes
      // on unit 1, and unit 0 is made active again because the mesh textures are bound without
      // naming a unit.
      if (p.shadowMap >= 0) {
        const bool shadows = lists.shadows && shadowMap_ != 0;
        api.Uniform1i(p.shadowMap, 1);
        api.ActiveTexture(GL_TEXTURE1);
        api.BindTexture(GL_TEXTURE_2D, shadows ? shadowMap_ : noShadow_);
        api.ActiveTexture(GL_TEXTURE0);
        api.UniformMatrix4fv(p.shadowMatrix, 1, GL_FALSE, &lists.shadowViewProjection[0][0]);
        // The four taps sit at the corners of a square lists.shadowSoftness texels wide: a
        // softness of 2 gives an offset of 1/512, one texel each way. Without shadows the strength
        // is 0, which leaves the key light at full whatever the map says.
        api.Uniform3f(p.shadow, lists.shadowSoftness * 0.5f / float(kShadowSize), shadows ? lists.shadowStrength : 0.0f,
                      kShadowDepthBias);
        api.Uniform1f(p.normalOffset, kShadowNormalOffset);
      }
    }
    // Fetched before the vertex array is bound, since the first use of a shape uploads it and ends
    // with none bound.
    const MeshBuffers& buffers = BuffersOf(m.mesh, m.shapeKey, m.shape);
    const Mat4 mvp = viewProjection * m.model;
    const glm::mat3 linear(m.model);
    const float det = glm::determinant(linear);
    // Normals take the inverse transpose so that they stay at right angles to a surface scaled
    // unevenly: a scale of (2, 1, 1) multiplies them by (0.5, 1, 1). A mesh flattened to nothing
    // along an axis has a determinant of 0 and no inverse, so the matrix itself is used rather
    // than infinities.
    const glm::mat3 normal = std::abs(det) > 1e-12f ? glm::transpose(glm::inverse(linear)) : linear;
    api.UniformMatrix4fv(p.mvp, 1, GL_FALSE, &mvp[0][0]);
    api.UniformMatrix3fv(p.normal, 1, GL_FALSE, &normal[0][0]);
    if (p.model >= 0) api.UniformMatrix4fv(p.model, 1, GL_FALSE, &m.model[0][0]);
    if (IsTwoSided(m.mesh)) {
      api.Disable(GL_CULL_FACE);
    } else {
      // Which side is culled is not set here: it is GL's default, the back, which DrawShadowMap
      // puts back after using the other.
      api.Enable(GL_CULL_FACE);
      api.FrontFace(det < 0 ? GL_CCW : GL_CW);  // a mirroring scale turns the winding over
    }
    if (maskPass) {
      // With both ends of the gradient alike the height has no effect, so it does not matter that
      // the mask is half as high as uViewportHeight says. Alpha 1 marks the pixel as covered for
      // the dilation and the composite.
      const Color flat(Vec3(m.outlineColor), 1.0f);
      Uniform(p.gradientTop, flat);
      Uniform(p.gradientBottom, flat);
    } else {
      Uniform(p.color, m.color);
      Uniform(p.gradientTop, m.gradientTop);
      Uniform(p.gradientBottom, m.gradientBottom);
      if (p.lit >= 0) api.Uniform1f(p.lit, mode == MeshMode::Lit ? 1.0f : 0.0f);
      if (m.texture) api.BindTexture(GL_TEXTURE_2D, TextureOf(m.texture));
    }
    api.BindVertexArray(buffers.vao);
    api.DrawElements(GL_TRIANGLES, buffers.count, GL_UNSIGNED_INT, nullptr);
  }
  api.Disable(GL_CULL_FACE);
  api.BindVertexArray(0);
}

// Draws quads in list order, in as few calls as that order allows. World quads are spread along
// the camera's right and up vectors, so they face it; the others lie in the plane of the given
// matrix. Blending, depth state and scissor are the caller's. Called for the particles and again
// for the UI, it refills the same buffers each time.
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
    // The corners run from (-,-) over (+,-) and (+,+) to (-,+). The uvs below follow the same
    // order, and the index pattern relies on it: 0, 1, 2 and 0, 2, 3.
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
      // The rounded shape measures its distances in these units, so the radius and the full size
      // go to the shader as they are, the same at each corner.
      v.shape[0] = q.radius;
      v.shape[1] = q.fullSize.x;
      v.shape[2] = q.fullSize.y;
      v.mode = mode;
      quadVertices_.push_back(v);
    }
  }

  // Bound before the index buffer is filled further down, because the GL_ELEMENT_ARRAY_BUFFER
  // binding comes from this vertex array.
  api.BindVertexArray(quadVao_);
  api.BindBuffer(GL_ARRAY_BUFFER, quadVbo_);
  api.BufferData(GL_ARRAY_BUFFER, GLsizeiptr(quadVertices_.size() * sizeof(QuadVertex)), quadVertices_.data(),
                 GL_STREAM_DRAW);
  // The indices are the same for any quads, so the buffer is rewritten only when it is too small.
  // It at least doubles to keep that rare: with room for 100, a list of 150 makes room for 200, or
  // 1200 indices.
  if (quads.size() > quadCapacity_) {
    quadCapacity_ = std::max(quads.size(), quadCapacity_ * 2);
    std::vector<std::uint32_t> indices;
    indices.reserve(quadCapacity_ * 6);
    for (std::uint32_t i = 0; i < quadCapacity_; ++i) {
      // Four vertices a quad, so quad 2 starts at vertex 8 and gets 8, 9, 10, 8, 10, 11.
      std::uint32_t b = i * 4;
      indices.insert(indices.end(), {b, b + 1, b + 2, b, b + 2, b + 3});
    }
    api.BufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * sizeof(std::uint32_t)), indices.data(),
                   GL_STATIC_DRAW);
  }

  api.ActiveTexture(GL_TEXTURE0);
  // Which program a quad needs: pictures and glyphs read their texture, the rest do not.
  auto variantOf = [](const DrawLists::Quad& q) {
    const QuadMode mode = QuadModeOf(q);
    const bool sampled =
        mode == QuadMode::Glyph || mode == QuadMode::BoldGlyph || (mode == QuadMode::Textured && q.texture);
    return sampled ? kQuadSampled : kQuadShapes;
  };
  // One draw per run of quads that share a program and (when read) a texture, in list order.
  int current = -1;
  std::size_t first = 0;
  while (first < quads.size()) {
    const int variant = variantOf(quads[first]);
    std::size_t last = first + 1;
    // The run ends at the first quad that differs, even if a matching one follows, since blended
    // quads must keep their order. Two glyphs of one atlas, a rounded box and another glyph make
    // three draws. Shapes read no texture, so theirs is not compared.
    while (last < quads.size() && variantOf(quads[last]) == variant &&
           (variant != kQuadSampled || quads[last].texture == quads[first].texture))
      ++last;
    if (variant != current) {
      current = variant;
      const QuadProgram& p = quadPrograms_[std::size_t(variant)];
      api.UseProgram(p.id);
      api.UniformMatrix4fv(p.matrix, 1, GL_FALSE, &matrix[0][0]);
      api.Uniform1i(p.texture, 0);
    }
    if (variant == kQuadSampled) api.BindTexture(GL_TEXTURE_2D, TextureOf(quads[first].texture));
    // The offset is in bytes: a run that starts at quad 3 begins 3 × 6 × 4 = 72 bytes into the
    // index buffer.
    api.DrawElements(GL_TRIANGLES, GLsizei((last - first) * 6), GL_UNSIGNED_INT,
                     reinterpret_cast<const void*>(first * 6 * sizeof(std::uint32_t)));
    first = last;
  }
  api.BindVertexArray(0);
}

// True only when the mask would have something to show. Requiring at least one pass means that the
// spread result always comes from a spread target and never from the mask itself.
bool GlScene::Outlined(const DrawLists& lists) const {
  auto outlined = [](const std::vector<DrawLists::Mesh>& v) {
    return std::any_of(v.begin(), v.end(), [](const DrawLists::Mesh& m) { return m.outlined; });
  };
  return lists.hasCamera && lists.outline && lists.outlinePasses > 0 &&
         (outlined(lists.opaque) || outlined(lists.transparent));
}

// Draws the mask and spreads it, leaving the result in spreadResult_ for CompositeOutline. Draw
// calls it for whole frames only, when neither clip_ nor a scissor is set; either would leave part
// of the mask empty. The framebuffer stays on an outline target, so the caller binds its own next.
void GlScene::DrawOutlineMask(const DrawLists& lists) {
  MakeOutlineTargets();
  // Mask: the outlined meshes in their outline colour at half size, the nearer over the
  // farther (drawn far to near: a depth buffer of its own would cost a quarter of the frame's
  // pixels for the few meshes outlined at a time, mostly of one colour).
  api.BindFramebuffer(GL_FRAMEBUFFER, mask_.fbo);
  api.Viewport(0, 0, mask_.width, mask_.height);
  api.ClearColor(0, 0, 0, 0);
  api.Clear(GL_COLOR_BUFFER_BIT);
  api.Disable(GL_BLEND);
  api.Disable(GL_DEPTH_TEST);
  outlinedFarFirst_.clear();
  for (const auto* list : {&lists.opaque, &lists.transparent})
    for (const DrawLists::Mesh& m : *list)
      if (m.outlined) outlinedFarFirst_.push_back(m);
  // Without a depth test the last mesh drawn wins, so the greatest depth goes first. The sort is
  // stable: meshes at equal depth keep their order and do not swap colours from frame to frame.
  std::stable_sort(outlinedFarFirst_.begin(), outlinedFarFirst_.end(),
                   [](const DrawLists::Mesh& a, const DrawLists::Mesh& b) { return a.depth > b.depth; });
  DrawMeshes(lists, outlinedFarFirst_, true);

  // Dilation, ping-pong between the two spread targets; the step is in screen pixels, which
  // the texture coordinates measure alike at any size.
  const float pixels = lists.outlineShift * std::max(1.0f, float(height_) / kOutlineReferenceHeight);
  api.UseProgram(dilateProgram_);
  api.Uniform1i(dilateSource_, 0);
  // A shift of 2 stays 2 pixels on a screen 960 high and becomes 4 on one 1920 high; lower screens
  // are not scaled below 1, so 480 keeps 2. Dividing by the full frame size gives texture
  // coordinates, and in the half-size mask 2 pixels are one texel.
  api.Uniform2f(dilateStep_, pixels / float(width_), pixels / float(height_));
  api.BindVertexArray(emptyVao_);
  api.ActiveTexture(GL_TEXTURE0);
  GLuint source = mask_.color;
  int out = 0;
  // The first pass reads the mask and writes target 0, the second reads 0 and writes 1, the third
  // reads 1 and writes 0. A pass thus never reads the texture it draws into, which GL leaves
  // undefined. Blending is off and the triangle covers the target, so no clear is needed.
  for (int pass = 0; pass < lists.outlinePasses; ++pass) {
    api.BindFramebuffer(GL_FRAMEBUFFER, spread_[out].fbo);
    api.BindTexture(GL_TEXTURE_2D, source);
    api.DrawArrays(GL_TRIANGLES, 0, 3);
    source = spread_[out].color;
    out = 1 - out;
  }
  api.BindVertexArray(0);
  spreadResult_ = source;
  api.Viewport(0, 0, width_, height_);
}

// Blends the outline over the scene from the mask and its spread copy, which may date from an
// earlier frame. It draws into the framebuffer bound by Draw and, for a frame in part, keeps
// within clip_ and hands the scissor back as it found it.
void GlScene::CompositeOutline(const DrawLists& lists) {
  // Only round the outlined meshes, as far as the dilation spreads (and the filtering of the
  // half-size mask), in rects that do not overlap: each pixel is blended once.
  const float reach =
      float(lists.outlinePasses) * lists.outlineShift * std::max(1.0f, float(height_) / kOutlineReferenceHeight) + 4.0f;
  std::vector<Rect2>& rects = compositeRects_;
  rects.clear();
  bool everywhere = false;
  for (const auto* list : {&lists.opaque, &lists.transparent})
    for (const DrawLists::Mesh& m : *list) {
      if (!m.outlined) continue;
      Rect2 r;
      // A mesh without usable screen bounds could have its outline anywhere, so the whole screen
      // is drawn and the rects no longer matter.
      if (!ScreenBounds(lists, Vec3(m.model[3]), m.radius, r)) {
        everywhere = true;
        break;
      }
      // With 3 passes, a shift of 2 and a screen 960 high, reach is 3 × 2 × 1 + 4 = 10 pixels on
      // every side.
      rects.push_back({r.min - Vec2(reach), r.max + Vec2(reach)});
    }
  // Joins two overlapping rects into the box round both and then starts over, because the larger
  // box may now touch one that was clear before. Each round removes a rect, so the loop ends.
  for (bool merged = true; merged && !everywhere;) {
    merged = false;
    for (std::size_t i = 0; i < rects.size() && !merged; ++i)
      for (std::size_t j = i + 1; j < rects.size(); ++j)
        if (Overlap(rects[i], rects[j])) {
          rects[i] = {glm::min(rects[i].min, rects[j].min), glm::max(rects[i].max, rects[j].max)};
          rects.erase(rects.begin() + std::ptrdiff_t(j));
          merged = true;
          break;
        }
  }

  // Over the scene where the dilated mask is set and the original is not.
  api.Enable(GL_BLEND);
  // Alpha has factors of its own so that an opaque picture stays opaque: blending 0.4 over 1 gives
  // 0.4 + 1 × 0.6 = 1, where the colour factors would give 0.76.
  api.BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  api.UseProgram(compositeProgram_);
  api.Uniform1i(compositeDilated_, 0);
  api.Uniform1i(compositeMask_, 1);
  api.ActiveTexture(GL_TEXTURE1);
  api.BindTexture(GL_TEXTURE_2D, mask_.color);
  // Back to unit 0 last, as the other drawing code binds its textures there.
  api.ActiveTexture(GL_TEXTURE0);
  api.BindTexture(GL_TEXTURE_2D, spreadResult_);
  api.BindVertexArray(emptyVao_);
  if (everywhere) {
    // In a partial frame the scissor set by Draw is still on and limits this too.
    api.DrawArrays(GL_TRIANGLES, 0, 3);
  } else {
    const Rect2 part = clip_ != nullptr ? *clip_ : Rect2{Vec2(0), Vec2(float(width_), float(height_))};
    api.Enable(GL_SCISSOR_TEST);
    for (const Rect2& r : rects) {
      // Cut to the part being drawn and rounded outwards to whole pixels, so that no edge pixel of
      // the outline is lost.
      const int x0 = std::clamp(int(std::floor(std::max(r.min.x, part.min.x))), 0, width_);
      const int y0 = std::clamp(int(std::floor(std::max(r.min.y, part.min.y))), 0, height_);
      const int x1 = std::clamp(int(std::ceil(std::min(r.max.x, part.max.x))), 0, width_);
      const int y1 = std::clamp(int(std::ceil(std::min(r.max.y, part.max.y))), 0, height_);
      // A rect outside the part comes out empty or reversed, and GL rejects a scissor of negative
      // size.
      if (x1 <= x0 || y1 <= y0) continue;
      api.Scissor(x0, y0, x1 - x0, y1 - y0);
      api.DrawArrays(GL_TRIANGLES, 0, 3);
    }
    if (clip_ != nullptr) {
      // Puts back the scissor of Draw, which the UI still needs. The casts lose nothing, since
      // Draw builds clip_ from whole numbers.
      api.Scissor(int(part.min.x), int(part.min.y), int(part.max.x - part.min.x), int(part.max.y - part.min.y));
    } else {
      api.Disable(GL_SCISSOR_TEST);
    }
  }
  api.BindVertexArray(0);
}

// Refreshes the shadow map when the casters or the light's matrix differ from what it was drawn
// with. part, in the map's 0 to 1 coordinates, limits clearing and drawing to one area. It has to
// cover both the old and the new place of every caster that changed, because the full list is
// recorded as drawn afterwards and an area left out would stay stale. Uses its own framebuffer and
// viewport, and restores only the viewport.
void GlScene::DrawShadowMap(const DrawLists& lists, const Rect2* part) {
  if (!lists.shadows) return;
  // Drawn again only when a caster moved or the fit changed; only in part when told where.
  shadowCasters_.clear();
  for (const DrawLists::Mesh& m : lists.opaque)
    if (m.castShadows) shadowCasters_.push_back({m.renderer, m.mesh, m.shapeKey, m.shape, m.model, m.radius});
  if (shadowMap_ != 0 && lists.shadowViewProjection == shadowDrawnMatrix_ && shadowCasters_ == shadowDrawn_) return;
  // A partial update makes sense only over a map drawn with the same matrix: after a change, the
  // texels outside the part would belong to another projection.
  if (shadowMap_ == 0 || !(lists.shadowViewProjection == shadowDrawnMatrix_)) part = nullptr;
  if (shadowMap_ == 0) {
    shadowMap_ = MakeShadowTexture(kShadowSize);
    api.GenFramebuffers(1, &shadowFbo_);
    api.BindFramebuffer(GL_FRAMEBUFFER, shadowFbo_);
    api.FramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowMap_, 0);
    const GLenum none = GL_NONE;
    // There is no colour attachment, so colour drawing and reading are turned off. The setting
    // belongs to the framebuffer object and is needed only once.
    api.DrawBuffers(1, &none);
    api.ReadBuffer(GL_NONE);
  }
  api.BindFramebuffer(GL_FRAMEBUFFER, shadowFbo_);
  api.Viewport(0, 0, kShadowSize, kShadowSize);
  // Clearing depth obeys the depth mask, so writing must be on before the clear.
  api.DepthMask(GL_TRUE);
  if (part != nullptr) {
    const auto texel = [](float uv, bool up) {
      return std::clamp(int(up ? std::ceil(uv * kShadowSize) : std::floor(uv * kShadowSize)), 0, kShadowSize);
    };
    // Rounded outwards, so texels touched only in part are redrawn: 0.1 to 0.3 becomes texels 51
    // to 154 (51.2 down, 153.6 up).
    const int sx0 = texel(part->min.x, false), sy0 = texel(part->min.y, false);
    const int sx1 = texel(part->max.x, true), sy1 = texel(part->max.y, true);
    api.Enable(GL_SCISSOR_TEST);
    // The scissor limits the clear as well, which is what keeps the rest of the map.
    api.Scissor(sx0, sy0, std::max(sx1 - sx0, 0), std::max(sy1 - sy0, 0));
  }
  api.Clear(GL_DEPTH_BUFFER_BIT);
  api.Enable(GL_DEPTH_TEST);
  api.DepthFunc(GL_LESS);
  api.Enable(GL_POLYGON_OFFSET_FILL);
  api.PolygonOffset(1.5f, 2.0f);
  api.UseProgram(shadowProgram_);
  for (const ShadowCaster& c : shadowCasters_) {
    // Every caster that reaches into the part is drawn again, moved or not, since the clear has
    // wiped its depth there too.
    if (part != nullptr && !Overlap(ShadowBounds(lists, Vec3(c.model[3]), c.radius), *part)) continue;
    const Mat4 mvp = lists.shadowViewProjection * c.model;
    api.UniformMatrix4fv(shadowMvp_, 1, GL_FALSE, &mvp[0][0]);
    if (IsTwoSided(c.mesh)) {
      api.Disable(GL_CULL_FACE);
    } else {
      // The faces turned from the light: a lit face never shadows itself.
      api.Enable(GL_CULL_FACE);
      api.CullFace(GL_FRONT);
      // A mirroring scale reverses the winding, so the front is named the other way round, as in
      // DrawMeshes.
      api.FrontFace(glm::determinant(glm::mat3(c.model)) < 0 ? GL_CCW : GL_CW);
    }
    const MeshBuffers& buffers = BuffersOf(c.mesh, c.shapeKey, c.shape);
    api.BindVertexArray(buffers.vao);
    api.DrawElements(GL_TRIANGLES, buffers.count, GL_UNSIGNED_INT, nullptr);
  }
  api.BindVertexArray(0);
  // Back to the state the other passes count on: DrawMeshes does not choose the culled side, and a
  // scissor left on would cut the passes that follow.
  api.CullFace(GL_BACK);
  api.Disable(GL_CULL_FACE);
  api.Disable(GL_SCISSOR_TEST);
  api.Disable(GL_POLYGON_OFFSET_FILL);
  api.Disable(GL_DEPTH_TEST);
  api.DepthFunc(GL_LEQUAL);
  api.Viewport(0, 0, width_, height_);
  // The casters just drawn become the record for the next comparison, and the old list's storage
  // is reused for gathering them.
  shadowDrawn_.swap(shadowCasters_);
  shadowDrawnMatrix_ = lists.shadowViewProjection;
}

// Draws the 3D part into the framebuffer, viewport and scissor that Draw has set, or nothing
// without a camera. The opaque meshes come first because they fill the depth buffer that the
// transparent ones and the particles are tested against.
void GlScene::DrawScene(const DrawLists& lists, bool whole) {
  if (!lists.hasCamera) return;
  api.Enable(GL_DEPTH_TEST);
  api.DepthFunc(GL_LEQUAL);
  api.Disable(GL_BLEND);
  DrawMeshes(lists, lists.opaque, false);
  passTimes_.End(whole ? "opaque" : "opaque (part)");

  api.Enable(GL_BLEND);
  api.BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  // Blended surfaces are tested against depth but do not write it, so one does not cut away
  // another drawn after it. They must come in the right order in the list.
  api.DepthMask(GL_FALSE);
  DrawMeshes(lists, lists.transparent, false);
  DrawQuads(lists.particles, lists.projection * lists.view, lists, true);
  // Turned on again because the depth clear of the next frame would otherwise have no effect.
  api.DepthMask(GL_TRUE);
  api.Disable(GL_DEPTH_TEST);
  passTimes_.End(whole ? "transparent" : "transparent (part)");

  // outlineShown_ was settled by the last whole frame, so a partial frame lays the kept outline
  // over the pixels it has just redrawn.
  if (outlineShown_) CompositeOutline(lists);
  passTimes_.End(whole ? "outline" : "outline (part)");
}

// Draws one frame, or only the part that change names. The size comes first, because a new size
// drops the kept picture and so forces a whole frame, and textures go up even if nothing is drawn
// in the end. Only a whole frame with sceneWhole set is sure to redraw the outline mask, so a
// change to an outlined mesh has to come with that flag, or the old mask stays.
void GlScene::Draw(const DrawLists& lists, const FrameChange& change, int width, int height) {
  if (!ready_ || width <= 0 || height <= 0) return;
  ResizeTargets(width, height);
  UploadTextures(lists);
  passTimes_.End("upload");

  // The part to draw: the whole frame, or the changed pixels (of UI quads and of meshes that
  // moved) over the kept picture.
  bool whole = (change.scene && change.sceneWhole) || samples_ > 0 || !pictureKept_;
  int x0 = 0, y0 = 0, x1 = width, y1 = height;
  if (!whole) {
    Rect2 area;
    if (change.scene && change.ui) {
      area = {glm::min(change.sceneArea.min, change.uiArea.min), glm::max(change.sceneArea.max, change.uiArea.max)};
    } else if (change.scene || change.ui) {
      area = change.scene ? change.sceneArea : change.uiArea;
    } else {
      // Nothing changed and the picture is kept, so there is nothing to draw.
      return;
    }
    // Rounded outwards to whole pixels and held within the frame; an area wholly outside comes out
    // empty and ends the call below.
    x0 = std::clamp(int(std::floor(area.min.x)), 0, width);
    y0 = std::clamp(int(std::floor(area.min.y)), 0, height);
    x1 = std::clamp(int(std::ceil(area.max.x)), 0, width);
    y1 = std::clamp(int(std::ceil(area.max.y)), 0, height);
    if (x1 <= x0 || y1 <= y0) return;
    // On a frame of 540 × 960 the limit is 311,040 pixels: a changed area of 540 × 600 (324,000)
    // is drawn whole, one of 540 × 500 (270,000) in part.
    whole = float(x1 - x0) * float(y1 - y0) > kWholeFrameShare * float(width) * float(height);
    if (whole) x0 = y0 = 0, x1 = width, y1 = height;
  }

  // A whole frame bins every mesh: its passes are drawn one at a time, so that the driver
  // holds one pass's triangles at once rather than a frame's and the next one's (2.5 MiB of
  // the peak at 540 x 960). Frames in part stay pipelined.
  passTimes_.SetFinishing(whole && passesInTurn_);
  if (whole) {
    DrawShadowMap(lists, nullptr);
    passTimes_.End("shadow map");
    // The mask holds the outlined meshes alone: a whole frame drawn for the UI's sake (a fade
    // over the screen) or round meshes without an outline keeps the one on screen.
    const bool outlined = Outlined(lists);
    const bool maskKept = !(change.scene && change.sceneWhole) && outlineShown_ && spreadResult_ != 0;
    if (outlined && !maskKept) DrawOutlineMask(lists);
    // Set after maskKept has read the earlier value and before DrawScene uses the new one.
    outlineShown_ = outlined;
    passTimes_.End("outline mask");
  } else if (change.scene && change.shadowMoved) {
    DrawShadowMap(lists, &change.shadowArea);
    passTimes_.End("shadow map (part)");
  }
  const Rect2 part{Vec2(float(x0), float(y0)), Vec2(float(x1), float(y1))};
  // Points at a local variable, so it is cleared again before this function returns.
  clip_ = whole ? nullptr : &part;

  api.BindFramebuffer(GL_FRAMEBUFFER, samples_ > 0 ? scene_.fbo : outputFramebuffer());
  api.Viewport(0, 0, width, height);
  // The clear and all that is drawn next are held to the part, so the pixels outside it keep the
  // earlier picture.
  if (!whole) {
    api.Enable(GL_SCISSOR_TEST);
    api.Scissor(x0, y0, x1 - x0, y1 - y0);
  }
  const Color& clear = lists.clearColor;
  api.ClearColor(clear.x, clear.y, clear.z, 1.0f);
  api.DepthMask(GL_TRUE);
  // Depth is cleared along with colour even for a part, as the meshes there are drawn afresh and
  // old depths would hide them.
  api.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  if (whole && !partClearMade_) {
    // The driver makes its code for a clear of part of the frame when it first meets one
    // (7 ms on a software rasterizer): made here, beside the first frame's other first uses,
    // it costs no later frame.
    api.Enable(GL_SCISSOR_TEST);
    // One corner pixel, just cleared to the same values, so the picture does not change.
    api.Scissor(0, 0, 1, 1);
    api.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    api.Disable(GL_SCISSOR_TEST);
    partClearMade_ = true;
  }
  passTimes_.End(whole ? "clear" : "clear (part)");

  DrawScene(lists, whole);

  // The UI lies over the scene in list order, whatever depth the meshes have left.
  api.Disable(GL_DEPTH_TEST);
  api.Enable(GL_BLEND);
  api.BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  // UI positions are in pixels with y upwards from the lower edge: (0, 0) maps to (-1, -1) and
  // (width, height) to (1, 1).
  const Mat4 pixels = glm::ortho(0.0f, float(width), 0.0f, float(height), -1.0f, 1.0f);
  DrawQuads(lists.ui, pixels, lists, false);
  api.Disable(GL_BLEND);
  api.Disable(GL_SCISSOR_TEST);
  clip_ = nullptr;
  passTimes_.End(whole ? "ui" : "ui (part)");

  if (samples_ > 0) {
    // Resolve the samples into the frame texture.
    api.BindFramebuffer(GL_READ_FRAMEBUFFER, scene_.fbo);
    api.BindFramebuffer(GL_DRAW_FRAMEBUFFER, frame_.fbo);
    // A resolve needs source and destination rects of the same size; each pixel gets its samples
    // merged into one colour.
    api.BlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    passTimes_.End("resolve");
  }
  api.BindFramebuffer(GL_FRAMEBUFFER, 0);
  // From here on a later frame may draw only its changed part, until DestroyTargets takes the
  // picture away.
  pictureKept_ = true;
  passTimes_.SetFinishing(false);
}

}  // namespace zem::render
