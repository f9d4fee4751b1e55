// Display scaling and the alignment layout as pure computations.
#include <gtest/gtest.h>

#include <vector>

#include "ui/align_layout.h"
#include "ui/scaling.h"

namespace noruteka {
namespace {

// The result is value * ppi / 96 with halves rounded away from zero. So 96 keeps a value as it is,
// 192 doubles it (1000 becomes 2000), and 72 shrinks it: 3 becomes 2.25, so 2.
TEST(ScaleValue, RoundsHalvesAwayFromZero) {
  const struct {
    int value;
    int ppi;
    int scaled;
  } cases[] = {
      {604, 96, 604},  {604, 120, 755},   {389, 120, 486},  // 486.25
      {6, 120, 8},                                          // 7.5: half up
      {-11, 120, -14},                                      // -13.75
      {-13, 120, -16},                                      // -16.25
      {-16, 120, -20}, {2, 120, 3},       {-2, 120, -3},    // +-2.5: halves away from zero
      {115, 120, 144},                                      // 143.75
      {31, 144, 47},   {1, 72, 1},        {3, 72, 2},       // 0.75 and 2.25
      {0, 120, 0},     {1000, 192, 2000},
  };
  // A failure message names the value and ppi of the failing row.
  for (const auto& c : cases) {
    EXPECT_EQ(ScaleValue(c.value, c.ppi), c.scaled) << c.value << " at " << c.ppi;
  }
}

// Right and bottom are scaled as coordinates, 115 becomes 143.75 so 144 and 31 becomes 38.75 so
// 39, and the size is the difference between the scaled edges.
TEST(ScaleRect, ScalesEdgesSoSizesFollowFromThem) {
  // The button at 40, 6 sized 75 x 25: edges 50, 8, 144, 39 at 120 dpi, so 94 x 31.
  EXPECT_EQ(ScaleRect(RectFromBounds(40, 6, 75, 25), 120), (TRect{50, 8, 144, 39}));
  // The Close button: 488 becomes 610, and its right edge 563 becomes 703.75, so 704.
  EXPECT_EQ(ScaleRect(RectFromBounds(488, 6, 75, 25), 120), (TRect{610, 8, 704, 39}));
}

// The client rectangle, items with their align kind and starting bounds, and the bounds expected
// for each item in list order.
struct AlignCase {
  const char* name;
  TRect client;
  std::vector<AlignedItem> items;
  std::vector<TRect> expected;
};

// In the second case the top item takes its own height of 20 across the full width, the bottom
// item its 30 at 100 - 30 = 70, and the client item the 50 between them, whatever the list order.
// In the overlap case the client item starts below the top band at 168 with height clamped to 0.
// Two tops stack, so the second starts at 5.
TEST(AlignItems, TopThenBottomThenClientAndNoneStays) {
  const AlignCase cases[] = {
      {"the designed window",
       {0, 0, 604, 389},
       {{alBottom, RectFromBounds(0, 348, 604, 41)},
        {alClient, RectFromBounds(0, 168, 604, 180)},
        {alTop, RectFromBounds(0, 0, 604, 168)}},
       {RectFromBounds(0, 348, 604, 41), RectFromBounds(0, 168, 604, 180), RectFromBounds(0, 0, 604, 168)}},
      {"order in the list does not matter across kinds",
       {0, 0, 300, 100},
       {{alClient, RectFromBounds(0, 0, 1, 1)},
        {alTop, RectFromBounds(5, 5, 10, 20)},
        {alBottom, RectFromBounds(0, 0, 10, 30)}},
       {RectFromBounds(0, 20, 300, 50), RectFromBounds(0, 0, 300, 20), RectFromBounds(0, 70, 300, 30)}},
      {"alNone keeps its bounds even outside the client",
       {0, 0, 50, 50},
       {{alNone, RectFromBounds(488, 6, 75, 25)}},
       {RectFromBounds(488, 6, 75, 25)}},
      {"bands that overlap leave an empty client",
       {0, 0, 100, 150},
       {{alTop, RectFromBounds(0, 0, 100, 168)},
        {alBottom, RectFromBounds(0, 0, 100, 41)},
        {alClient, RectFromBounds(0, 0, 100, 100)}},
       {RectFromBounds(0, 0, 100, 168), RectFromBounds(0, 109, 100, 41), RectFromBounds(0, 168, 100, 0)}},
      {"inside a bevel",
       {1, 1, 703, 167},
       {{alClient, RectFromBounds(1, 1, 602, 166)}},
       {RectFromBounds(1, 1, 702, 166)}},
      {"two tops stack in list order",
       {0, 0, 10, 100},
       {{alTop, RectFromBounds(0, 0, 10, 5)}, {alTop, RectFromBounds(0, 0, 10, 7)}},
       {RectFromBounds(0, 0, 10, 5), RectFromBounds(0, 5, 10, 7)}},
  };
  for (const auto& c : cases) {
    // AlignItems rewrites the items in place, so a copy of the const case is taken.
    std::vector<AlignedItem> items = c.items;
    AlignItems(c.client, items);
    for (std::size_t i = 0; i < items.size(); ++i) {
      const TRect& got = items[i].Bounds;
      const TRect& want = c.expected[i];
      EXPECT_EQ(got, want) << c.name << ", item " << i << ": got " << got.Left << "," << got.Top << " " << got.Width()
                           << "x" << got.Height();
    }
  }
}

}  // namespace
}  // namespace noruteka
