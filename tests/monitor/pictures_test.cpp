// The recoloured pictures: the flood fill on pixel grids, and the real
// 16-colour resources read back pixel by pixel from the recoloured copies.
#include "display_testkit.h"

#include <string>
#include <vector>

using testkit::DisplayFixture;

namespace {

// Checks the flood fill that turns white areas into a state colour, first on small grids and then
// on the notifier's own pictures. grid turns text into pixels, floodFillWhite changes them in
// place, and render turns them back into text, so a failure prints as a picture. The picture tests
// compare original and recoloured bitmaps through PixelReader and change settings.ColorList before
// calling a rebuild function.
constexpr std::uint32_t W = 0x00FFFFFF;  // white
constexpr std::uint32_t K = 0x00000000;  // black
// Three different bytes, so a fill that swaps or drops a channel renders as 'g' instead of 'f'.
constexpr std::uint32_t F = 0x00123456;  // fill colour (DIB order)

// Grid from text: '.' white, '#' black, 'g' near-white (254, 255, 255).
std::vector<std::uint32_t> grid(const std::vector<std::string>& rows) {
  std::vector<std::uint32_t> px;
  for (const std::string& row : rows)
    for (char c : row) px.push_back(c == '.' ? W : c == 'g' ? 0x00FEFFFF : K);
  return px;
}

std::string render(const std::vector<std::uint32_t>& px, int width) {
  std::string out;
  for (std::size_t i = 0; i < px.size(); ++i) {
    // The top byte is masked off, so render cannot show a change there; the top-byte test compares
    // raw values instead.
    const std::uint32_t c = px[i] & 0x00FFFFFF;
    out += c == W ? '.' : c == F ? 'f' : c == K ? '#' : 'g';
    // The bar closes each row: at width 4 it follows pixels 3, 7, 11 and so on.
    if ((i + 1) % width == 0) out += '|';
  }
  return out;
}

// Reads single pixels of a bitmap by selecting it into a memory device context. The bitmap stays
// owned by the caller and must outlive the reader. GDI lets a bitmap be selected into only one
// context at a time.
class PixelReader {
 public:
  explicit PixelReader(HBITMAP bitmap) : dc_(CreateCompatibleDC(nullptr)) {
    old_ = SelectObject(dc_, bitmap);
  }
  ~PixelReader() {
    // The bitmap has to leave the context before the context is deleted, so that it can be
    // selected elsewhere or deleted by its owner.
    SelectObject(dc_, old_);
    DeleteDC(dc_);
  }
  // A copy would delete the same context twice.
  PixelReader(const PixelReader&) = delete;
  PixelReader& operator=(const PixelReader&) = delete;
  // The result is a COLORREF with red in the low byte, so it compares with RGB() values and not
  // with the grid constants above.
  COLORREF at(int x, int y) const { return GetPixel(dc_, x, y); }

 private:
  HDC dc_;
  HGDIOBJ old_;
};

}  // namespace

TEST(FloodFill, FillsExactlyTheConnectedWhiteArea) {
  // In the first row 4 + 2 + 1 + 2 = 9 pixels are filled. The white ones at (2,2) and (3,3) stay,
  // because black closes them off on their sides and the fill does not cross corners.
  struct Row {
    const char* name;
    std::vector<std::string> in;
    int x, y;
    std::string out;
    int filled;
  } rows[] = {
      {"open area around a ring", {"....", ".##.", ".#.#", "..#."}, 0, 0,
       "ffff|f##f|f#.#|ff#.|", 9},
      {"diagonal neighbours are not connected", {".#", "#."}, 0, 0, "f#|#.|", 1},
      {"inner area from its own seed", {"....", ".##.", ".#.#", "..#."}, 2, 2,
       "....|.##.|.#f#|..#.|", 1},
      {"near-white stops the fill", {"..g.", "..g."}, 0, 0, "ffg.|ffg.|", 4},
      {"seed on black", {".#."}, 1, 0, ".#.|", 0},
      {"seed outside", {"..."}, 3, 0, "...|", 0},
      {"negative seed", {"..."}, -1, 0, "...|", 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<std::uint32_t> px = grid(row.in);
    // Taken from the first line, so all lines of a grid must have the same length.
    const int width = static_cast<int>(row.in[0].size());
    const int height = static_cast<int>(row.in.size());
    EXPECT_EQ(floodFillWhite(px.data(), width, height, row.x, row.y, F), row.filled);
    EXPECT_EQ(render(px, width), row.out);
  }
}

TEST(FloodFill, WhiteOnWhiteAndTheTopByte) {
  std::vector<std::uint32_t> px = {0xFFFFFFFFu, W, K};
  // Filling with white changes nothing and ends.
  EXPECT_EQ(floodFillWhite(px.data(), 3, 1, 0, 0, W), 0);
  // The top byte is not part of the colour and is kept.
  EXPECT_EQ(floodFillWhite(px.data(), 3, 1, 0, 0, F), 2);
  // The white pixel 0xFFFFFFFF becomes 0xFF123456.
  EXPECT_EQ(px[0], 0xFF000000u | F);
  EXPECT_EQ(px[1], F);
  EXPECT_EQ(px[2], K);
  // A null pixel pointer is accepted and counts as nothing filled.
  EXPECT_EQ(floodFillWhite(nullptr, 3, 1, 0, 0, F), 0);
}

class PicturesTest : public DisplayFixture {};

TEST_F(PicturesTest, RecolouredPicturesTakeTheStateColoursAtTheirSeeds) {
  ASSERT_NE(pictures.noMailRecoloured, nullptr);
  ASSERT_NE(pictures.newMailRecoloured, nullptr);
  // The new-mail picture has two seeds, and both must have taken the colour.
  struct Row {
    const char* name;
    HBITMAP original;
    HBITMAP recoloured;
    COLORREF colour;
    std::vector<POINT> seeds;
  } rows[] = {
      {"no mail", pictures.noMail, pictures.noMailRecoloured, testkit::NoMailColour, {{0, 0}}},
      {"new mail", pictures.newMail, pictures.newMailRecoloured, testkit::NewMailColour,
       {{0, 0}, {32, 77}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    BITMAP info{};
    ASSERT_TRUE(GetObjectA(row.recoloured, sizeof info, &info));
    EXPECT_EQ(info.bmWidth, 96);
    EXPECT_EQ(info.bmHeight, 96);
    PixelReader before(row.original);
    PixelReader after(row.recoloured);
    for (const POINT& seed : row.seeds) {
      EXPECT_EQ(before.at(seed.x, seed.y), RGB(255, 255, 255)) << seed.x << "," << seed.y;
      EXPECT_EQ(after.at(seed.x, seed.y), row.colour) << seed.x << "," << seed.y;
    }
    // Only white pixels change, and only to the state colour.
    int changed = 0, whiteKept = 0;
    for (int y = 0; y < 96; ++y) {
      for (int x = 0; x < 96; ++x) {
        const COLORREF was = before.at(x, y);
        const COLORREF now = after.at(x, y);
        if (was != now) {
          ++changed;
          EXPECT_EQ(was, RGB(255, 255, 255)) << x << "," << y;
          EXPECT_EQ(now, row.colour) << x << "," << y;
        } else if (was == RGB(255, 255, 255)) {
          ++whiteKept;
        }
      }
    }
    // A one-pixel frame of a 96 by 96 picture has 4 * 96 - 4 = 380 pixels, so more than 384
    // changed means the fill went beyond the outermost frame.
    EXPECT_GT(changed, 96 * 4);  // at least the border around the drawing
    if (row.seeds.size() == 2) {
      EXPECT_GT(whiteKept, 0);  // the letter's paper stays white
    }
  }
}

TEST_F(PicturesTest, RebuildFollowsAColourChange) {
  announce(1, false);
  // The rest only means something if the new-mail picture is the one on show.
  ASSERT_EQ(displayState.currentPicture, pictures.newMailRecoloured);
  settings.ColorList[4] = RGB(0, 0, 255);
  rebuildNewMailPicture();
  // The shown picture is replaced by its new copy.
  EXPECT_EQ(displayState.currentPicture, pictures.newMailRecoloured);
  // Opened after the rebuild, because a reader keeps the handle it was given and the rebuild puts
  // a new copy in place.
  PixelReader after(pictures.newMailRecoloured);
  EXPECT_EQ(after.at(0, 0), RGB(0, 0, 255));
  EXPECT_EQ(after.at(32, 77), RGB(0, 0, 255));
  settings.ColorList[3] = RGB(0, 255, 0);
  rebuildNoMailPicture();
  // Rebuilding the picture that is not on show must not switch the display to it.
  EXPECT_EQ(displayState.currentPicture, pictures.newMailRecoloured);
  PixelReader noMail(pictures.noMailRecoloured);
  EXPECT_EQ(noMail.at(0, 0), RGB(0, 255, 0));
}

TEST_F(PicturesTest, WhiteStateColourLeavesThePictureAsItIs) {
  settings.ColorList[3] = RGB(255, 255, 255);
  rebuildNoMailPicture();
  // A white fill changes no pixel, but a recoloured copy must still exist.
  ASSERT_NE(pictures.noMailRecoloured, nullptr);
  PixelReader after(pictures.noMailRecoloured);
  EXPECT_EQ(after.at(0, 0), RGB(255, 255, 255));
}
