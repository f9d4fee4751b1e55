// Points, sizes and rectangles in pixels; a rectangle is relative to its parent's client area.
#pragma once

namespace noruteka {

struct TPoint {
  int X = 0;
  int Y = 0;
  friend bool operator==(const TPoint&, const TPoint&) = default;
};

struct TSize {
  int Width = 0;
  int Height = 0;
  friend bool operator==(const TSize&, const TSize&) = default;
};

// Edges, right and bottom exclusive: Width() == Right - Left.
struct TRect {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;

  constexpr int Width() const noexcept { return Right - Left; }
  constexpr int Height() const noexcept { return Bottom - Top; }
  friend bool operator==(const TRect&, const TRect&) = default;
};

constexpr TRect RectFromBounds(int left, int top, int width, int height) noexcept {
  return TRect{left, top, left + width, top + height};
}

}  // namespace noruteka
