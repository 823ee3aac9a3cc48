/*
 * Looks up each listed GL entry point by name into a local table and copies it to gl::api only
 * after the last one was found, so a failed load leaves the shared table untouched.
 */
#include "engine/render/gl_api.hpp"

#include <SDL.h>

namespace zem::gl {

Api api;

bool Load(std::string* error) {
  Api loaded;
#define ZEM_GL_LOAD(ret, name, params)                                                      \
  loaded.name = reinterpret_cast<decltype(loaded.name)>(SDL_GL_GetProcAddress("gl" #name)); \
  if (loaded.name == nullptr) {                                                             \
    if (error) *error = "GL function gl" #name " is not available";                         \
    return false;                                                                           \
  }
  ZEM_GL_FUNCTIONS(ZEM_GL_LOAD)
#undef ZEM_GL_LOAD
  api = loaded;
  return true;
}

}  // namespace zem::gl
