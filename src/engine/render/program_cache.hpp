#pragma once
// Linked shader programs kept between runs as the GL driver's own binaries. A program found
// there is not compiled again, so where every program is found the driver's GLSL compiler is
// never started (on Mesa it builds its library of built-in functions at the first compile:
// about 6 MiB that stay for the whole run). A binary the driver refuses (another driver or
// version, a damaged file) is compiled from source as if there were none, and replaced.
#include <SDL_opengl.h>

#include <cstdint>
#include <string>

namespace zem::render {

class ProgramCache {
 public:
  // The folder of the binaries ("" = none: every program is compiled). Needs a current
  // context; without the driver's program binaries (GL 4.1, GLES 3.0 or the ARB extension)
  // nothing is kept.
  explicit ProgramCache(std::string folder);

  // The user's cache folder for the game's programs: $XDG_CACHE_HOME/zem-cleaner/programs, or
  // ~/.cache/zem-cleaner/programs; "" without either.
  static std::string DefaultFolder();

  // The program of these sources, from the folder, or 0 when it has none the driver takes.
  GLuint Load(const std::string& vertex, const std::string& fragment);
  // Keeps a program just linked from these sources (failures only leave it out).
  void Store(const std::string& vertex, const std::string& fragment, GLuint program);
  // Asks the driver to keep a program's binary retrievable; call before linking it.
  void Prepare(GLuint program);

  bool enabled() const { return !folder_.empty(); }
  int loaded() const { return loaded_; }

 private:
  std::string PathOf(const std::string& vertex, const std::string& fragment) const;

  std::string folder_;
  std::string driver_;  // vendor, renderer and version: a binary is named for its driver
  int loaded_ = 0;
  void(APIENTRY* getProgramBinary_)(GLuint, GLsizei, GLsizei*, GLenum*, void*) = nullptr;
  void(APIENTRY* programBinary_)(GLuint, GLenum, const void*, GLsizei) = nullptr;
  void(APIENTRY* programParameteri_)(GLuint, GLenum, GLint) = nullptr;
};

}  // namespace zem::render
