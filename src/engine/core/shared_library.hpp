#pragma once
// A shared library opened at run time and its functions looked up by name, for a library only
// some runs need (the web client, the sound mixer): a run that never asks for it never maps
// it. Opened with its own symbols kept to itself, and kept open for the process (unloading a
// library whose threads or handlers may outlive its caller is not safe).
#include <dlfcn.h>

#include <string>
#include <type_traits>

namespace zem {

class SharedLibrary {
 public:
  explicit SharedLibrary(const char* soname) : handle_(dlopen(soname, RTLD_NOW | RTLD_LOCAL)) {
    if (handle_ == nullptr) {
      const char* why = dlerror();
      error_ = std::string(soname) + " cannot be opened: " + (why ? why : "?");
    }
  }
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;

  bool open() const { return handle_ != nullptr; }
  const std::string& error() const { return error_; }  // why it did not open

  // Sets fn to the function of that name; false (fn null) when the library lacks it.
  template <typename Fn>
  bool Find(Fn& fn, const char* name) const {
    static_assert(std::is_pointer_v<Fn>);
    fn = handle_ ? reinterpret_cast<Fn>(dlsym(handle_, name)) : nullptr;
    return fn != nullptr;
  }

 private:
  void* handle_;
  std::string error_;
};

}  // namespace zem
