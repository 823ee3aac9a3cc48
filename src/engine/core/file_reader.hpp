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
// Installs the back-end; nullptr puts back the one over the operating system's files.
void SetFileReaderBackend(FileReaderBackend backend);
// The back-end over the operating system's files (for back-ends that fall through to it).
FileText ReadLocalFile(const std::string& path, std::uintmax_t maxBytes);

}  // namespace zem
