/*
 * Renders a level's JSON as text in one fixed layout, and replaces files whole. CanonicalLevelText
 * starts Object at depth 0; Object recurses through children and hands components to Component and
 * plain values to Inline, each of them appending to the string it is passed. WriteFileReplacing
 * knows nothing of the layout: it fills a second file, flushes it and renames it over the target.
 */
#include "editor/level_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace zem::editor {
namespace {

using nlohmann::json;

constexpr std::array<std::string_view, 8> kHeadKeys = {"name",    "template", "active",   "layer",
                                                       "survive", "position", "rotation", "scale"};

// A value on one line: ", " between items and ": " after keys, scalars as the JSON library
// writes them (the shortest text that reads back to the same number).
void Inline(const json& v, std::string& out) {
  if (v.is_array()) {
    out += '[';
    for (std::size_t i = 0; i < v.size(); ++i) {
      if (i) out += ", ";
      Inline(v[i], out);
    }
    out += ']';
  } else if (v.is_object()) {
    out += '{';
    bool first = true;
    for (auto it = v.begin(); it != v.end(); ++it) {
      if (!first) out += ", ";
      first = false;
      out += json(it.key()).dump();
      out += ": ";
      Inline(it.value(), out);
    }
    out += '}';
  } else {
    // The replace handler turns bytes that are not valid UTF-8 into U+FFFD, where the default
    // handler would throw.
    out += v.dump(-1, ' ', false, json::error_handler_t::replace);
  }
}

void Component(const json& c, std::string& out) {
  if (!c.is_object()) {
    Inline(c, out);
    return;
  }
  out += '{';
  bool first = true;
  auto item = [&](const std::string& key, const json& value) {
    if (!first) out += ", ";
    first = false;
    out += json(key).dump();
    out += ": ";
    Inline(value, out);
  };
  for (const char* key : {"type", "enabled"})
    if (c.contains(key)) item(key, c[key]);
  // nlohmann::json keeps object keys sorted, which is what puts the remaining fields in order by
  // name; an insertion-ordered JSON type would break this.
  for (auto it = c.begin(); it != c.end(); ++it)
    if (it.key() != "type" && it.key() != "enabled") item(it.key(), it.value());
  out += '}';
}

// depth counts steps of two spaces. At depth 0 keys get 2 spaces; a child's brace is put at 4 by
// the parent, and its call with depth 2 gives its keys 6 and its closing brace 4.
void Object(const json& o, int depth, std::string& out) {
  if (!o.is_object()) {
    Inline(o, out);
    return;
  }
  const std::string pad(std::size_t(depth + 1) * 2, ' '), close(std::size_t(depth) * 2, ' ');
  std::vector<std::string> lines;
  auto isHead = [](const std::string& key) {
    for (std::string_view k : kHeadKeys)
      if (k == key) return true;
    return key == "components" || key == "children";
  };
  auto simple = [&](const std::string& key) {
    std::string line = pad + json(key).dump() + ": ";
    Inline(o[key], line);
    lines.push_back(std::move(line));
  };
  for (std::string_view k : kHeadKeys)
    if (o.contains(k)) simple(std::string(k));
  for (auto it = o.begin(); it != o.end(); ++it)
    if (!isHead(it.key())) simple(it.key());
  for (const char* key : {"components", "children"}) {
    if (!o.contains(key)) continue;
    const json& list = o[key];
    if (!list.is_array() || list.empty()) {
      simple(key);
      continue;
    }
    std::string block = pad + json(key).dump() + ": [\n";
    for (std::size_t i = 0; i < list.size(); ++i) {
      block += pad + "  ";
      if (std::string_view(key) == "components")
        Component(list[i], block);
      else
        Object(list[i], depth + 2, block);
      block += i + 1 < list.size() ? ",\n" : "\n";
    }
    block += pad + "]";
    lines.push_back(std::move(block));
  }
  if (lines.empty()) {
    out += "{}";
    return;
  }
  out += "{\n";
  for (std::size_t i = 0; i < lines.size(); ++i) {
    out += lines[i];
    out += i + 1 < lines.size() ? ",\n" : "\n";
  }
  out += close + "}";
}

}  // namespace

std::string CanonicalLevelText(const json& level) {
  std::string out;
  Object(level, 0, out);
  out += '\n';
  return out;
}

bool WriteFileReplacing(const std::string& path, const std::string& text, std::string* error) {
  const std::string aside = path + ".saving";
  // Reads errno when called, which is why the code below keeps errno aside while close and unlink
  // run and puts it back before failing.
  auto fail = [&](const std::string& what) {
    if (error) *error = path + ": " + what + ": " + std::strerror(errno);
    return false;
  };
  const int fd = ::open(aside.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return fail("cannot write " + aside);
  std::size_t done = 0;
  while (done < text.size()) {
    // write may take only part: if 4096 of 10000 bytes went out, the next pass starts at byte
    // 4096. An interrupted call is repeated; a zero count ends in failure rather than an endless
    // loop.
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int saved = errno;
      ::close(fd);
      ::unlink(aside.c_str());
      errno = saved;
      return fail("cannot write " + aside);
    }
    done += std::size_t(n);
  }
  // Flushed before the rename, so that a crash cannot leave the new name on data that never
  // reached the disk.
  const bool synced = ::fsync(fd) == 0;
  const int syncErrno = errno;
  const bool closed = ::close(fd) == 0;
  if (!synced) errno = syncErrno;
  if (!synced || !closed) {
    const int saved = errno;
    ::unlink(aside.c_str());
    errno = saved;
    return fail("cannot write " + aside);
  }
  if (std::rename(aside.c_str(), path.c_str()) != 0) {
    const int saved = errno;
    ::unlink(aside.c_str());
    errno = saved;
    return fail("cannot replace the file");
  }
  return true;
}

}  // namespace zem::editor
