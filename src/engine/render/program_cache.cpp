/*
 * Finds a linked program on disk by a hash of the driver's strings and both shader sources, and
 * writes one back after a fresh link. The constructor decides once whether binaries can be used;
 * if not, folder_ stays empty and Load, Store and Prepare do nothing. After a miss the order is
 * Load (0), Prepare, link, Store. Load and Store share PathOf and the file layout, so a change to
 * either must suit both.
 */
#include "engine/render/program_cache.hpp"

#include <SDL.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

#include "engine/core/file_reader.hpp"
#include "engine/render/gl_api.hpp"

namespace zem::render {

using gl::api;

namespace {

constexpr GLenum kProgramBinaryRetrievableHint = 0x8257;
constexpr GLenum kProgramBinaryLength = 0x8741;
constexpr GLenum kNumProgramBinaryFormats = 0x87FE;
// A program's binary is a few hundred kilobytes at most; anything far larger is not ours.
constexpr std::uintmax_t kMaxFileBytes = 16u << 20;
// The file: the binary's format, then the binary.
constexpr std::size_t kHeaderBytes = sizeof(GLenum);

std::uint64_t Fnv1a(std::uint64_t h, const std::string& s) {
  for (unsigned char c : s) h = (h ^ c) * 0x100000001b3ull;
  return (h ^ 0xff) * 0x100000001b3ull;  // a separator, so "ab"+"c" differs from "a"+"bc"
}

std::string GlString(GLenum name) {
  const GLubyte* s = api.GetString(name);
  // A null result becomes an empty string, since building a std::string from a null pointer is
  // undefined.
  return s ? reinterpret_cast<const char*>(s) : "";
}

}  // namespace

ProgramCache::ProgramCache(std::string folder) {
  if (folder.empty()) return;
  GLint formats = 0;
  api.GetIntegerv(kNumProgramBinaryFormats, &formats);
  // A context that doesn't know this query raises an error and leaves formats at 0. Draining it
  // keeps later GetError checks from seeing it.
  while (api.GetError() != GL_NO_ERROR) {
  }
  getProgramBinary_ = reinterpret_cast<decltype(getProgramBinary_)>(SDL_GL_GetProcAddress("glGetProgramBinary"));
  programBinary_ = reinterpret_cast<decltype(programBinary_)>(SDL_GL_GetProcAddress("glProgramBinary"));
  programParameteri_ = reinterpret_cast<decltype(programParameteri_)>(SDL_GL_GetProcAddress("glProgramParameteri"));
  if (formats < 1 || !getProgramBinary_ || !programBinary_ || !programParameteri_) return;
  driver_ = GlString(GL_VENDOR) + "\n" + GlString(GL_RENDERER) + "\n" + GlString(GL_VERSION);
  // Set last, because a non-empty folder_ is what enabled() tests: past this point the three
  // function pointers are non-null.
  folder_ = std::move(folder);
}

std::string ProgramCache::DefaultFolder() {
  const char* xdg = std::getenv("XDG_CACHE_HOME");
  // Only an absolute path counts; a relative one would move the cache with the working directory.
  // An unset, empty or relative value falls through to HOME.
  if (xdg != nullptr && xdg[0] == '/') return (std::filesystem::path(xdg) / "zem-cleaner" / "programs").string();
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/')
    return (std::filesystem::path(home) / ".cache" / "zem-cleaner" / "programs").string();
  return "";
}

std::string ProgramCache::PathOf(const std::string& vertex, const std::string& fragment) const {
  // Each hash seeds the next, so order matters: swapping the vertex and fragment sources gives
  // another key.
  const std::uint64_t key = Fnv1a(Fnv1a(Fnv1a(0xcbf29ce484222325ull, driver_), vertex), fragment);
  // 16 hex digits, ".bin" and the terminator take 21 of the 32 bytes.
  char name[32];
  std::snprintf(name, sizeof name, "%016llx.bin", static_cast<unsigned long long>(key));
  return (std::filesystem::path(folder_) / name).string();
}

void ProgramCache::Prepare(GLuint program) {
  if (enabled()) programParameteri_(program, kProgramBinaryRetrievableHint, GL_TRUE);
}

GLuint ProgramCache::Load(const std::string& vertex, const std::string& fragment) {
  if (!enabled()) return 0;
  const std::string path = PathOf(vertex, fragment);
  const FileText file = ReadFile(path, kMaxFileBytes);
  // A file of 4 bytes or fewer has a format at most and no binary after it.
  if (!file.ok() || file.text.size() <= kHeaderBytes) return 0;
  const std::string& bytes = file.text;
  const std::size_t size = bytes.size();
  GLenum format = 0;
  std::memcpy(&format, bytes.data(), kHeaderBytes);
  const GLuint program = api.CreateProgram();
  programBinary_(program, format, bytes.data() + kHeaderBytes, GLsizei(size - kHeaderBytes));
  GLint ok = 0;
  api.GetProgramiv(program, GL_LINK_STATUS, &ok);
  // A refused binary may also raise a GL error; the link status alone decides the outcome.
  while (api.GetError() != GL_NO_ERROR) {
  }
  if (!ok) {
    api.DeleteProgram(program);
    return 0;
  }
  ++loaded_;
  return program;
}

void ProgramCache::Store(const std::string& vertex, const std::string& fragment, GLuint program) {
  if (!enabled()) return;
  GLint length = 0;
  api.GetProgramiv(program, kProgramBinaryLength, &length);
  // The header counts towards the limit, so the largest binary kept is 16,777,212 bytes.
  if (length <= 0 || std::uintmax_t(length) + kHeaderBytes > kMaxFileBytes) {
    while (api.GetError() != GL_NO_ERROR) {
    }
    return;
  }
  std::vector<char> bytes(kHeaderBytes + std::size_t(length));
  GLenum format = 0;
  GLsizei written = 0;
  getProgramBinary_(program, length, &written, &format, bytes.data() + kHeaderBytes);
  if (api.GetError() != GL_NO_ERROR || written <= 0) return;
  std::memcpy(bytes.data(), &format, kHeaderBytes);
  // The driver may write fewer bytes than it announced; the unused tail is cut off.
  bytes.resize(kHeaderBytes + std::size_t(written));
  std::error_code ec;
  std::filesystem::create_directories(folder_, ec);
  // Written beside, then renamed over: a game starting meanwhile reads the old file or the
  // new one, never half of one.
  const std::string path = PathOf(vertex, fragment);
  // The process id keeps two running games from writing the same partial file.
  const std::string part = path + "." + std::to_string(getpid()) + ".part";
  {
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    if (!out.write(bytes.data(), std::streamsize(bytes.size()))) {
      out.close();
      std::filesystem::remove(part, ec);
      return;
    }
  }
  std::filesystem::rename(part, path, ec);
  if (ec) std::filesystem::remove(part, ec);
}

}  // namespace zem::render
