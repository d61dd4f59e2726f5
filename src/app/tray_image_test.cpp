/*
 * Checks the drawn tray picture: its size, sampled pixels compared with the three colours of the
 * drawing, and mirror symmetry of the box's corners.
 */
#include "app/tray_image.h"

#include <gtest/gtest.h>

#include <array>

namespace taldrin {
namespace {

using Pixel = std::array<int, 4>;

// The transparent pixel keeps the fill's colour channels with alpha 0, so every comparison covers
// all four channels.
constexpr Pixel CLEAR{18, 22, 26, 0};
constexpr Pixel DARK{18, 22, 26, 255};
constexpr Pixel CYAN{0, 219, 233, 255};

Pixel pixel(const RgbaImage& image, int x, int y) {
  const std::uint8_t* p = image.at(x, y);
  return {p[0], p[1], p[2], p[3]};
}

TEST(TrayImageTest, IsSixtyFourSquareRgba) {
  const RgbaImage image = _tray_image();
  EXPECT_EQ(image.width, 64);
  EXPECT_EQ(image.height, 64);
  EXPECT_EQ(image.pixels.size(), 64u * 64u * 4u);
}

TEST(TrayImageTest, PixelsWhereThePictureSaysSo) {
  struct Case {
    int x, y;
    Pixel want;
    const char* where;
  };
  // The box core spans 15.5 to 48.5 on both axes (2 - 0.5 + 14 and 62 + 0.5 - 14). At (5,5) the
  // distance is 10.5 * sqrt(2), about 14.85, which exceeds 14, so the pixel is clear. At (6,6) it
  // is about 13.43, which is within 14 but above 11, so cyan. At (32,4) it is 11.5, so outline; at
  // (32,5) it is 10.5, so dark. At (40,20) the slanted edge lies near y 26.9, so the pixel stays
  // dark.
  const Case cases[] = {
      {0, 0, CLEAR, "canvas corner"},
      {63, 63, CLEAR, "far canvas corner"},
      {1, 32, CLEAR, "left of the box"},
      {63, 32, CLEAR, "right of the box"},
      {2, 2, CLEAR, "box corner cut by the radius"},
      {5, 5, CLEAR, "still outside the rounded corner"},
      {58, 5, CLEAR, "outside the top right rounded corner"},
      {6, 6, CYAN, "outline along the rounded corner"},
      {9, 9, DARK, "inside the rounded corner"},
      {32, 2, CYAN, "top outline, first row"},
      {32, 4, CYAN, "top outline, third row"},
      {32, 5, DARK, "first row inside the outline"},
      {2, 32, CYAN, "left outline"},
      {62, 32, CYAN, "right outline"},
      {60, 32, CYAN, "right outline, innermost column"},
      {59, 32, DARK, "inside the right outline"},
      {32, 62, CYAN, "bottom outline"},
      {26, 18, CYAN, "triangle corner"},
      {26, 46, CYAN, "triangle corner below"},
      {48, 32, CYAN, "triangle tip"},
      {35, 32, CYAN, "inside the triangle"},
      {25, 32, DARK, "left of the triangle"},
      {49, 32, DARK, "right of the tip"},
      {40, 20, DARK, "above the slanted edge"},
  };
  const RgbaImage image = _tray_image();
  for (const Case& c : cases) EXPECT_EQ(pixel(image, c.x, c.y), c.want) << c.where << " (" << c.x << ", " << c.y << ")";
}

TEST(TrayImageTest, BoxCornersAreMirrorImages) {
  // The box (2..62, centre 32) looks the same from every corner; the
  // triangle lies away from the corners.
  const RgbaImage image = _tray_image();
  // Pixels i and 64 - i lie equally far from the centre 32, which is also the middle of 15.5 to
  // 48.5. The range 1..16 covers the corner region and stays left of the triangle, which starts at
  // x 26.
  for (int i = 1; i <= 16; ++i) {
    for (int j = 1; j <= 16; ++j) {
      EXPECT_EQ(pixel(image, i, j), pixel(image, 64 - i, j)) << i << "," << j;
      EXPECT_EQ(pixel(image, i, j), pixel(image, i, 64 - j)) << i << "," << j;
    }
  }
}

}  // namespace
}  // namespace taldrin
