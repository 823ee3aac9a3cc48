/*
 * Checks the PNG writer from both sides: pixels written to a file come back unchanged through
 * stb_image, and a write that cannot succeed returns false with a message and leaves no file.
 */
#include "app/png_file.hpp"

#include <gtest/gtest.h>
#include <stb_image.h>

#include <filesystem>
#include <string>
#include <vector>

namespace zem::app {
namespace {

namespace fs = std::filesystem;

TEST(PngFile, ReadsBackTheSamePixelsTopRowFirst) {
  const int w = 5, h = 3;
  std::vector<unsigned char> rgba(w * h * 4);
  // The bytes wrap at 256 (i = 7 gives 270, stored as 14), yet all 60 differ, so a swapped row or
  // channel shows.
  for (std::size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<unsigned char>(i * 37 + 11);
  const fs::path path = fs::path(testing::TempDir()) / "png_file_test.png";
  std::string error;
  ASSERT_TRUE(WritePngFile(path.string(), w, h, rgba, error)) << error;

  int rw = 0, rh = 0, channels = 0;
  unsigned char* back = stbi_load(path.string().c_str(), &rw, &rh, &channels, 4);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(rw, w);
  EXPECT_EQ(rh, h);
  EXPECT_EQ(std::vector<unsigned char>(back, back + rgba.size()), rgba);
  stbi_image_free(back);
}

TEST(PngFile, FailuresNameThePathAndWriteNothing) {
  std::string error;
  const std::vector<unsigned char> four(4 * 4 * 4, 200);
  EXPECT_FALSE(WritePngFile("/nonexistent-folder/x.png", 4, 4, four, error));
  EXPECT_NE(error.find("/nonexistent-folder/x.png"), std::string::npos) << error;

  const fs::path path = fs::path(testing::TempDir()) / "png_file_short.png";
  // A file left by an earlier run would make the last check fail.
  fs::remove(path);
  error.clear();
  // 4 x 5 needs 80 bytes and the buffer holds 64.
  EXPECT_FALSE(WritePngFile(path.string(), 4, 5, four, error));  // fewer pixels than 4 x 5
  EXPECT_NE(error.find("size"), std::string::npos) << error;
  EXPECT_FALSE(fs::exists(path));
}

}  // namespace
}  // namespace zem::app
