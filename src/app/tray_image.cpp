#include "app/tray_image.h"

#include <algorithm>
#include <cmath>

namespace taldrin {
namespace {

struct Rgba {
  std::uint8_t r, g, b, a;
};

constexpr Rgba TRANSPARENT_BASE{18, 22, 26, 0};
constexpr Rgba FILL{18, 22, 26, 255};     // #12161a
constexpr Rgba ACCENT{0, 219, 233, 255};  // #00dbe9

// The rounded square: corners (2, 2) and (62, 62), both included.
constexpr double BOX_FIRST = 2, BOX_LAST = 62;
constexpr double CORNER_RADIUS = 14;
constexpr double OUTLINE_WIDTH = 3;

struct Point {
  double x, y;
};
constexpr Point TRIANGLE[3] = {{26, 18}, {26, 46}, {48, 32}};

// Pixel (x, y) covers the square from x - 0.5 to x + 0.5. Its distance to
// the straight middle part of the box shrunk by the radius tells whether it
// lies inside a rounded rectangle: within the radius it does.
double distance_to_core(double x, double y) {
  const double lo = BOX_FIRST - 0.5 + CORNER_RADIUS;
  const double hi = BOX_LAST + 0.5 - CORNER_RADIUS;
  const double dx = x - std::clamp(x, lo, hi);
  const double dy = y - std::clamp(y, lo, hi);
  return std::sqrt(dx * dx + dy * dy);
}

double cross(Point a, Point b, Point p) { return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x); }

// Inside or on the edge of the triangle.
bool in_triangle(Point p) {
  const double d0 = cross(TRIANGLE[0], TRIANGLE[1], p);
  const double d1 = cross(TRIANGLE[1], TRIANGLE[2], p);
  const double d2 = cross(TRIANGLE[2], TRIANGLE[0], p);
  const bool has_neg = d0 < 0 || d1 < 0 || d2 < 0;
  const bool has_pos = d0 > 0 || d1 > 0 || d2 > 0;
  return !(has_neg && has_pos);
}

void put(RgbaImage& image, int x, int y, Rgba c) {
  std::uint8_t* p = image.at(x, y);
  p[0] = c.r;
  p[1] = c.g;
  p[2] = c.b;
  p[3] = c.a;
}

}  // namespace

RgbaImage _tray_image() {
  RgbaImage image;
  image.width = image.height = TRAY_IMAGE_SIZE;
  image.pixels.resize(static_cast<std::size_t>(TRAY_IMAGE_SIZE) * TRAY_IMAGE_SIZE * 4);
  for (int y = 0; y < TRAY_IMAGE_SIZE; ++y) {
    for (int x = 0; x < TRAY_IMAGE_SIZE; ++x) {
      const double d = distance_to_core(x, y);
      Rgba c = TRANSPARENT_BASE;
      if (d <= CORNER_RADIUS) c = d <= CORNER_RADIUS - OUTLINE_WIDTH ? FILL : ACCENT;
      if (in_triangle({double(x), double(y)})) c = ACCENT;
      put(image, x, y, c);
    }
  }
  return image;
}

}  // namespace taldrin
