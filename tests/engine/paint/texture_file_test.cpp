// Texture files: PNG only, the header's size checked before decoding, regular files of a
// bounded size only. Hostile files are refused with the usual error line and cost nothing.
#include <gtest/gtest.h>

#include <stb_image_write.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/graphics.hpp"
#include "paint_fixture.hpp"

namespace zem::test {
namespace {

namespace fs = std::filesystem;

std::uint32_t Crc32(const std::string& bytes) {
  std::uint32_t crc = 0xffffffffu;
  // The unsigned char matters: a signed char above 127 would sign-extend and flip the upper bits
  // of the checksum as well.
  for (unsigned char c : bytes) {
    crc ^= c;
    // The mask 0 - (crc & 1) is all ones when the low bit is set and zero otherwise, so the
    // polynomial is xored in only for a set bit, without a branch.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// Most significant byte first, as PNG stores its numbers: 16000 is 0x3e80 and becomes the bytes 00
// 00 3e 80.
std::string BigEndian(std::uint32_t v) { return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }

std::string Chunk(const std::string& type, const std::string& body) {
  // The length counts the body alone, while the checksum covers the type and the body.
  return BigEndian(std::uint32_t(body.size())) + type + body + BigEndian(Crc32(type + body));
}

// A real PNG of w×h texels, texel (x, y) of the top-down rows = (x, y, 7, 255).
std::string Png(int w, int h) {
  std::vector<std::uint8_t> rgba(std::size_t(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::uint8_t* t = &rgba[(std::size_t(y) * w + x) * 4];
      t[0] = std::uint8_t(x), t[1] = std::uint8_t(y), t[2] = 7, t[3] = 255;
    }
  std::string out;
  // The encoder hands its output to the callback, which appends it to the string passed as
  // context. The last argument is the row stride in bytes, 4 per texel.
  stbi_write_png_to_func(
      [](void* ctx, void* data, int size) { static_cast<std::string*>(ctx)->append(static_cast<char*>(data), size); },
      &out, w, h, 4, rgba.data(), w * 4);
  return out;
}

// The PNG with its header's size replaced (a valid chunk: the checksum is redone).
std::string WithHeaderSize(const std::string& png, std::uint32_t w, std::uint32_t h) {
  // The header's 13 bytes of data start at 16, after the 8-byte signature, a 4-byte length and the
  // 4-byte type. Width and height are the first 8 of them; the other 5 are kept. With its checksum
  // the chunk ends at 33, where the rest of the file is taken up again.
  std::string body = png.substr(16, 13);
  body.replace(0, 4, BigEndian(w));
  body.replace(4, 4, BigEndian(h));
  return png.substr(0, 8) + Chunk("IHDR", body) + png.substr(33);
}

// The PNG with an empty image data chunk before its first one.
std::string WithEmptyFirstIdat(const std::string& png) {
  // The search finds the chunk's type, but the chunk begins with its length, 4 bytes earlier.
  const auto at = png.find("IDAT") - 4;
  return png.substr(0, at) + Chunk("IDAT", "") + png.substr(at);
}

// 18 bytes of TGA header claiming 65535×65535 texels of 32 bits.
std::string TgaBomb() {
  std::string t(18, '\0');
  // Byte 2 is the image type, 2 being uncompressed true colour; bytes 12 to 15 hold width and
  // height, and byte 16 the bits per texel.
  t[2] = 2;
  t[12] = t[13] = t[14] = t[15] = char(0xff);
  t[16] = 32;
  return t;
}

struct Refused {
  const char* name;
  std::string bytes;
  const char* why;  // part of the reason
};

TEST(TextureFile, RefusesWhatIsNotASmallEnoughPng) {
  const std::string png = Png(4, 3);
  // The two truncated cases count from the end of the file. The closing IEND chunk has no body and
  // takes 12 bytes, so cutting 12 removes just that chunk. Cutting 20 also takes the image data's
  // checksum and its last 4 bytes, leaving a length that points beyond the file.
  const Refused cases[] = {
      {"TgaBomb", TgaBomb(), "not a PNG file"},
      {"Jpeg", std::string("\xff\xd8\xff\xe0\0\x10JFIF\0", 11) + std::string(64, '\0'), "not a PNG file"},
      {"Empty", "", "not a PNG file"},
      {"HugeHeader", WithHeaderSize(png, 16000, 16000), "16000x16000 texels, outside 1..8192 a side"},
      {"OneTooWide", WithHeaderSize(png, 8193, 1), "8193x1 texels"},
      {"ZeroHigh", WithHeaderSize(png, 5, 0), "5x0 texels"},
      {"NoHeader", png.substr(0, 8) + Chunk("IDAT", "x"), "no image header"},
      {"ChunkPastTheEnd", png.substr(0, png.size() - 20), "past the end"},
      {"NoEndChunk", png.substr(0, png.size() - 12), "no end chunk"},
  };
  for (const Refused& c : cases) {
    SCOPED_TRACE(c.name);
    // No case has a width of 2, so the width check below would notice a refused load that still
    // resized the texture.
    Texture t(2, 2);
    std::string error;
    EXPECT_FALSE(t.LoadPng(c.bytes.data(), c.bytes.size(), "bad.png", &error));
    // rfind with position 0 can match only at the start, so this checks a prefix.
    EXPECT_EQ(error.rfind("bad.png: cannot read image (", 0), 0u) << error;
    EXPECT_NE(error.find(c.why), std::string::npos) << error;
    EXPECT_EQ(t.width(), 2) << "left unchanged";
  }
}

TEST(TextureFile, ReadsPngsUpToTheLimitAndSkipsEmptyDataChunks) {
  const std::string png = Png(4, 3);
  for (const std::string& bytes : {png, WithEmptyFirstIdat(png)}) {
    Texture t;
    std::string error;
    ASSERT_TRUE(t.LoadPng(bytes.data(), bytes.size(), "ok.png", &error)) << error;
    ASSERT_EQ(t.width(), 4);
    ASSERT_EQ(t.height(), 3);
    // Row 0 is the bottom row: the last row of the file.
    EXPECT_EQ(t.texel(3, 0)[0], 3);
    // The file's green value is its row number from the top. With 3 rows, bottom row 0 is file row
    // 2, and row 2 here is file row 0.
    EXPECT_EQ(t.texel(3, 0)[1], 2);
    EXPECT_EQ(t.texel(0, 2)[1], 0);
  }
  const std::string wide = Png(Texture::kMaxSize, 1);
  Texture t;
  EXPECT_TRUE(t.LoadPng(wide.data(), wide.size(), "wide.png"));
  EXPECT_EQ(t.width(), Texture::kMaxSize);
}

TEST(TextureFile, ReadsOnlyRegularFilesOfBoundedSize) {
  const fs::path dir = TempDir("texture-files");
  const std::string png = Png(4, 3);
  // The temporary stream is closed at the end of the statement, so the bytes are on disk before
  // LoadFile opens the path.
  std::ofstream(dir / "ok.png", std::ios::binary) << png;
  std::ofstream(dir / "bomb.png", std::ios::binary) << TgaBomb();
  {
    // The block closes the stream before the file is resized; a later flush would otherwise write
    // into the resized file.
    std::ofstream big(dir / "big.png", std::ios::binary);
    big << png;
  }
  // The content still starts with a valid PNG, so it is the size, one byte over the limit, that
  // gets this file refused.
  fs::resize_file(dir / "big.png", Texture::kMaxFileBytes + 1);  // sparse: costs no disk
  fs::create_directories(dir / "folder.png");
  const struct {
    std::string path;
    const char* why;
  } cases[] = {
      {(dir / "bomb.png").string(), "not a PNG file"},       {(dir / "big.png").string(), "a texture file may have"},
      {(dir / "folder.png").string(), "not a regular file"}, {"/dev/zero", "not a regular file"},
      {(dir / "absent.png").string(), "no such file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    Texture t;
    std::string error;
    EXPECT_FALSE(t.LoadFile(c.path, &error));
    EXPECT_EQ(error.rfind(c.path + ": cannot read image (", 0), 0u) << error;
    EXPECT_NE(error.find(c.why), std::string::npos) << error;
  }
  Texture t;
  EXPECT_TRUE(t.LoadFile((dir / "ok.png").string()));
  EXPECT_EQ(t.height(), 3);
  fs::remove_all(dir);
}

TEST_F(PaintTest, TextureBombFallsBackToGeneratedDirt) {
  const std::string path = (dataDir / "dirt.png").string();
  std::ofstream(path, std::ios::binary) << WithHeaderSize(Png(4, 3), 16000, 16000);
  PatchSpec desc;
  desc.texturePath = path;
  desc.width = 8;
  desc.height = 8;
  Patch p = MakePatch(desc);
  // Neither the real image (4 wide) nor the claimed size (16000) gives 8; that width can only come
  // from the spec.
  EXPECT_EQ(p.surface->texture().width(), 8);
  EXPECT_EQ(LogCount("PaintableSurface: " + path +
                     ": cannot read image (16000x16000 texels, outside 1..8192 a side); using generated dirt instead"),
            1);
}

}  // namespace
}  // namespace zem::test
