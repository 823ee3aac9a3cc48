/*
 * Turns UTF-8 text into code points and back, and loads a TrueType font through stb_truetype to
 * measure text widths. A Font reads and parses its file once, in the constructor; Measure then
 * decodes its string and sums glyph advances and kerning from the parsed data. A failed load
 * leaves an object that still works, with ok() false and widths taken from the code point count.
 */
#include <iterator>

#include <stb_truetype.h>

#include "engine/core/engine.hpp"
#include "engine/core/engine_static.hpp"
#include "engine/core/file_reader.hpp"
#include "engine/core/graphics.hpp"
#include "engine/core/log.hpp"
#include "engine/ui/ui.hpp"

namespace zem {

namespace {

constexpr const char* kDefaultFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
// Average advance of a DejaVu Sans glyph as a share of the pixel height, for estimates.
constexpr float kEstimatedAdvance = 0.55f;
// Fonts are a few megabytes at most: a larger file is taken for no font rather than read whole.
constexpr std::streamoff kMaxFontBytes = std::streamoff(64) << 20;

}  // namespace

std::vector<char32_t> DecodeUtf8(const std::string& s) {
  std::vector<char32_t> out;
  out.reserve(s.size());
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  std::size_t n = s.size(), i = 0;
  while (i < n) {
    unsigned char b = p[i];
    int extra;
    char32_t cp, min;
    if (b < 0x80) {
      out.push_back(b);
      ++i;
      continue;
    } else if ((b & 0xE0) == 0xC0) {
      extra = 1, cp = b & 0x1F, min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
      extra = 2, cp = b & 0x0F, min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
      extra = 3, cp = b & 0x07, min = 0x10000;
    } else {
      out.push_back(0xFFFD);  // stray continuation or invalid lead byte
      ++i;
      continue;
    }
    // For a three-byte lead at i = 5, extra is 2, so n must be at least 8; checking first keeps
    // the loop below from reading past the end.
    bool valid = i + std::size_t(extra) < n;  // the whole sequence is there
    for (int k = 1; valid && k <= extra; ++k) {
      unsigned char c = p[i + std::size_t(k)];
      if ((c & 0xC0) != 0x80)
        valid = false;
      else
        cp = (cp << 6) | (c & 0x3F);
    }
    // Rejects overlong forms, surrogates and values past the Unicode range. The bytes C0 80 give
    // cp 0, below min 0x80, so each byte becomes its own U+FFFD.
    if (valid && (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) valid = false;
    if (!valid) {
      out.push_back(0xFFFD);  // one replacement per bad lead byte; resync on the next byte
      ++i;
      continue;
    }
    out.push_back(cp);
    i += std::size_t(extra) + 1;
  }
  return out;
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += char(0xC0 | (cp >> 6));
    out += char(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    // U+20AC gives E2 82 AC: the top four bits go in the lead byte, then six bits in each
    // continuation byte.
    out += char(0xE0 | (cp >> 12));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  } else {
    out += char(0xF0 | (cp >> 18));
    out += char(0x80 | ((cp >> 12) & 0x3F));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
}

Font::Font(std::string path) : path_(std::move(path)) {
  const FileText file = ReadFile(path_, std::uintmax_t(kMaxFontBytes));
  if (!file.ok()) {
    Log::Error("font not readable: " + FileError(path_, file) + " (text widths are estimated)");
    return;
  }
  // stb_truetype keeps a pointer into these bytes instead of copying them, so data_ must stay
  // unchanged for as long as info_ is used.
  data_.assign(file.text.begin(), file.text.end());
  auto* info = new stbtt_fontinfo{};
  int offset = data_.empty() ? -1 : stbtt_GetFontOffsetForIndex(data_.data(), 0);
  if (offset < 0 || !stbtt_InitFont(info, data_.data(), offset)) {
    delete info;
    data_.clear();
    Log::Error("font unreadable: " + path_ + " (text widths are estimated)");
    return;
  }
  info_ = info;
  ok_ = true;
}

// info_ is a void pointer, so the cast gives delete the real type; after a failed load it is null
// and nothing happens.
Font::~Font() { delete static_cast<stbtt_fontinfo*>(info_); }

namespace {
// The default font of one engine.
struct DefaultFont {
  std::unique_ptr<Font> font = Font::Open(kDefaultFontPath);
};
}  // namespace

Font& Font::Default() {
  if (Engine* e = StaticEngine()) return *e->State<DefaultFont>().font;
  static Font font(kDefaultFontPath);  // layout outside any engine (tools)
  return font;
}

const char* Font::DefaultPath() { return kDefaultFontPath; }

// The constructor is private, which std::make_unique cannot reach. The result is non-null even
// when loading failed.
std::unique_ptr<Font> Font::Open(const std::string& path) { return std::unique_ptr<Font>(new Font(path)); }

float Font::Measure(const std::string& utf8, float size) const {
  std::vector<char32_t> cps = DecodeUtf8(utf8);
  // Ten code points at size 60 are estimated at 10 × 60 × 0.55 = 330.
  if (!ok_) return float(cps.size()) * size * kEstimatedAdvance;
  const auto* info = static_cast<const stbtt_fontinfo*>(info_);
  float scale = stbtt_ScaleForPixelHeight(info, size);
  float width = 0;
  int prev = 0;
  for (char32_t cp : cps) {
    int glyph = stbtt_FindGlyphIndex(info, int(cp));
    int advance = 0, bearing = 0;
    stbtt_GetGlyphHMetrics(info, glyph, &advance, &bearing);
    // Glyph 0 means a character the font lacks, and is also the starting value, so no kerning is
    // added after either.
    if (prev != 0) width += float(stbtt_GetGlyphKernAdvance(info, prev, glyph)) * scale;
    width += float(advance) * scale;
    prev = glyph;
  }
  return width;
}

}  // namespace zem
