#pragma once
// An append-only file of text lines (the analytics events): each line is written whole or not
// at all. A write the disk cannot take in full is cut back to where it started, so no line is
// left torn behind; a file whose last line was torn before (an older build, a machine that
// went down) has that fragment ended with a newline when it is opened, or before the next
// line when even that newline does not fit, so the next line starts whole. Readers skip such
// a fragment (data::ReadJsonLines).
//
// Not thread-safe: callers that append from several threads hold their own lock.
#include <string>
#include <string_view>

namespace zem {

class LineFile {
 public:
  LineFile() = default;
  ~LineFile();
  LineFile(const LineFile&) = delete;
  LineFile& operator=(const LineFile&) = delete;

  // Opens (creates) path for appending. False with why set when it cannot be opened.
  bool Open(const std::string& path, std::string* why);
  // Appends line (without its newline) and a newline, whole or not at all. False with why
  // set when the file cannot take it; the file then holds what it held before.
  bool Append(std::string_view line, std::string* why);
  bool isOpen() const { return fd_ >= 0; }
  void Close();

 private:
  int fd_ = -1;
  bool endFragment_ = false;  // the file ends in a torn line that no newline ends yet
};

}  // namespace zem
