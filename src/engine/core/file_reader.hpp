#pragma once
// The one way the program reads a file whole: settings, scenes, templates, images, fonts,
// recordings. Only a regular file is read, and only when it holds at most maxBytes, checked
// before anything is read (a device such as /dev/zero or a huge file is refused at once, and
// a file that grows while it is read is refused at the limit). On failure the result says in
// a few words what was wrong; callers put the path in front.
//
// The back-end is swappable (a packaged build reads its files through another layer): every
// read goes through the installed function. Set it before anything reads.
#include <cstdint>
#include <string>

namespace zem {

struct FileText {
  enum class Failure { None, Missing, NotRegular, TooLarge, Unreadable };
  std::string text;
  Failure failure = Failure::None;
  std::string error;  // "" when the file was read: "no such file", "not a regular file", ...
  bool ok() const { return failure == Failure::None; }
};

// Reads path whole when it is a regular file of at most maxBytes.
FileText ReadFile(const std::string& path, std::uintmax_t maxBytes);

// "<path>: <error>", the usual one-line message of a failed read; a missing file is called
// by what it should have been ("no such settings file").
std::string FileError(const std::string& path, const FileText& result, const std::string& what = "file");

// "1 MiB", "64 KiB", "300 bytes": a limit as the messages give it.
std::string ByteCount(std::uintmax_t bytes);

using FileReaderBackend = FileText (*)(const std::string& path, std::uintmax_t maxBytes);
// Installs the back-end, with a name for the log ("SDL_RWops"); nullptr puts back the one over
// the operating system's files.
void SetFileReaderBackend(FileReaderBackend backend, const char* name = "another back-end");
// The installed back-end's name: "local files" when none is installed.
std::string FileReaderName();
// The back-end over the operating system's files (for back-ends that fall through to it).
FileText ReadLocalFile(const std::string& path, std::uintmax_t maxBytes);

// For back-ends: a failed read, saying what was wrong.
FileText FileFailed(FileText::Failure failure, std::string error);
FileText FileTooLarge(std::uintmax_t maxBytes);  // "larger than <limit>"
// Reads a stream to its end with read(buffer, bytes), which returns the bytes read, 0 at the
// end, or -1 after putting what failed in *why. sizeHint (the size the stream gave, 0 when
// unknown) sizes the first buffer; a stream that goes on past maxBytes is refused there
// (the buffer never holds more than one byte beyond it).
template <class Read>
FileText ReadStreamWithin(std::uintmax_t sizeHint, std::uintmax_t maxBytes, Read&& read);

template <class Read>
FileText ReadStreamWithin(std::uintmax_t sizeHint, std::uintmax_t maxBytes, Read&& read) {
  FileText r;
  r.text.resize(std::size_t(sizeHint < maxBytes ? sizeHint : maxBytes) + 1);
  std::size_t have = 0;
  for (;;) {
    if (have == r.text.size()) {
      if (have > maxBytes) return FileTooLarge(maxBytes);
      const std::uintmax_t grown = std::uintmax_t(have) * 2 + 4096;
      r.text.resize(std::size_t(grown < maxBytes + 1 ? grown : maxBytes + 1));
    }
    std::string why;
    const long long n = read(r.text.data() + have, r.text.size() - have, &why);
    if (n < 0) return FileFailed(FileText::Failure::Unreadable, "cannot be read: " + why);
    if (n == 0) break;
    have += std::size_t(n);
  }
  if (have > maxBytes) return FileTooLarge(maxBytes);
  r.text.resize(have);
  return r;
}

}  // namespace zem
