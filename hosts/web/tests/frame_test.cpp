// The page's picture of the screen: glyphs, colours, blinking and the
// rectangle that is copied to the canvas.
#include "hosts/web/frame.hpp"

#include <gtest/gtest.h>

#include <cstdint>

#include "console/screen.hpp"
#include "hosts/web/vga_font.hpp"

namespace {

using hosts::web::Frame;
using hosts::web::kFrameHeight;
using hosts::web::kFrameWidth;
using hosts::web::kGlyphHeight;
using hosts::web::kGlyphWidth;
using hosts::web::kVgaFont;
using hosts::web::Pixel;
using hosts::web::Rect;

constexpr std::uint8_t kFullBlock = 0xDB;
constexpr Pixel kBlack{0x00, 0x00, 0x00};
constexpr Pixel kBlue{0x00, 0x00, 0xAA};
constexpr Pixel kBrown{0xAA, 0x55, 0x00};
constexpr Pixel kLightGray{0xAA, 0xAA, 0xAA};
constexpr Pixel kDarkGray{0x55, 0x55, 0x55};
constexpr Pixel kLightBlue{0x55, 0x55, 0xFF};
constexpr Pixel kYellow{0xFF, 0xFF, 0x55};
constexpr Pixel kWhite{0xFF, 0xFF, 0xFF};

console::Screen blankScreen() {
  console::Screen screen;
  for (console::Cell& cell : screen.cells) cell = {' ', 0x07};
  return screen;
}

// The pixel at (x, y) inside the cell at row, col.
Pixel pixelOfCell(const Frame& frame, int row, int col, int x, int y) {
  return frame.pixel((col - 1) * kGlyphWidth + x, (row - 1) * kGlyphHeight + y);
}

TEST(WebFont, GlyphsAreThoseOfTheVgaRom) {
  struct Case {
    const char* name;
    std::uint8_t code;
    hosts::web::GlyphRows rows;
  };
  const Case cases[] = {
      {"A",
       'A',
       {0x00, 0x00, 0x10, 0x38, 0x6C, 0xC6, 0xC6, 0xFE, 0xC6, 0xC6, 0xC6, 0xC6, 0x00, 0x00, 0x00,
        0x00}},
      {"the vertical line joins the cells above and below",
       0xB3,
       {0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18, 0x18,
        0x18}},
      {"the double horizontal line of the rule",
       0xCD,
       {0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00}},
      {"the full block",
       kFullBlock,
       {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
        0xFF}},
      {"NUL is blank", 0x00, {}},
      {"the space is blank", ' ', {}},
      {"the no-break space is blank", 0xFF, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(kVgaFont[c.code], c.rows) << c.name;
  }
}

TEST(WebFrame, CellsAreDrawnInTheCgaColoursOfTheirAttribute) {
  struct Case {
    const char* name;
    std::uint8_t ch;
    std::uint8_t attr;
    Pixel glyph;       // a pixel inside the glyph
    Pixel background;  // a pixel outside it
  };
  const Case cases[] = {
      {"the menu's highlight, white on blue", 'A', 0x1F, kWhite, kBlue},
      {"the title lane, dark gray on light gray", 'A', 0x78, kDarkGray, kLightGray},
      {"brown is not dark yellow", 'A', 0x6E, kYellow, kBrown},
      {"blue is not red", 'A', 0x09, kLightBlue, kBlack},
      {"blink shows the glyph in its first phase", 'A', 0x8F, kWhite, kBlack},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    console::Screen screen = blankScreen();
    screen.at(7, 40) = {c.ch, c.attr};
    Frame frame;
    frame.paint(screen);
    // Row 7 of 'A' is its bar, all but the last column; the top row is empty.
    EXPECT_EQ(pixelOfCell(frame, 7, 40, 3, 7), c.glyph);
    EXPECT_EQ(pixelOfCell(frame, 7, 40, 3, 0), c.background);
    EXPECT_EQ(pixelOfCell(frame, 7, 40, 7, 7), c.background);
  }
}

TEST(WebFrame, OnlyTheCellsThatChangedAreCopied) {
  Frame frame;
  console::Screen screen = blankScreen();
  EXPECT_EQ(frame.paint(screen), (Rect{0, 0, kFrameWidth, kFrameHeight})) << "the first paint";
  EXPECT_TRUE(frame.paint(screen).empty()) << "an unchanged screen";

  screen.at(2, 3) = {kFullBlock, 0x07};
  screen.at(4, 10) = {kFullBlock, 0x07};
  EXPECT_EQ(frame.paint(screen),
            (Rect{2 * kGlyphWidth, 1 * kGlyphHeight, 8 * kGlyphWidth, 3 * kGlyphHeight}));
  EXPECT_EQ(pixelOfCell(frame, 4, 10, 3, 7), kLightGray) << "the block drawn";

  screen.cursor = {5, 5, true};
  EXPECT_TRUE(frame.paint(screen).empty()) << "the page draws the cursor itself";

  screen.at(4, 10).attr = 0x09;
  EXPECT_EQ(frame.paint(screen),
            (Rect{9 * kGlyphWidth, 3 * kGlyphHeight, kGlyphWidth, kGlyphHeight}))
      << "a change of colour alone";
  EXPECT_EQ(pixelOfCell(frame, 4, 10, 0, 0), kLightBlue);
}

TEST(WebFrame, BlinkingCellsHideTheirGlyphInTheSecondPhase) {
  Frame frame;
  console::Screen screen = blankScreen();
  EXPECT_FALSE((frame.paint(screen), frame.anyBlinking()));
  screen.at(3, 3) = {kFullBlock, 0x8F};
  screen.at(20, 70) = {kFullBlock, 0x8E};
  screen.at(10, 10) = {kFullBlock, 0x0F};
  frame.paint(screen);
  EXPECT_TRUE(frame.anyBlinking());

  EXPECT_EQ(frame.setBlinkShown(false),
            (Rect{2 * kGlyphWidth, 2 * kGlyphHeight, 68 * kGlyphWidth, 18 * kGlyphHeight}));
  EXPECT_EQ(pixelOfCell(frame, 3, 3, 4, 4), kBlack);
  EXPECT_EQ(pixelOfCell(frame, 20, 70, 4, 4), kBlack);
  EXPECT_EQ(pixelOfCell(frame, 10, 10, 4, 4), kWhite) << "a cell that does not blink";
  EXPECT_TRUE(frame.setBlinkShown(false).empty()) << "no change of phase";

  screen.at(5, 5) = {kFullBlock, 0x8F};
  frame.paint(screen);
  EXPECT_EQ(pixelOfCell(frame, 5, 5, 4, 4), kBlack) << "a new blinking cell takes the phase";

  frame.setBlinkShown(true);
  EXPECT_EQ(pixelOfCell(frame, 3, 3, 4, 4), kWhite);
  EXPECT_EQ(pixelOfCell(frame, 20, 70, 4, 4), kYellow);
}

TEST(WebFrame, NineDotCellsRepeatTheEighthDotOnlyForTheLineDrawingGlyphs) {
  using hosts::web::kNineDotCellWidth;
  struct Case {
    const char* name;
    std::uint8_t ch;
    bool joins;
  };
  const Case cases[] = {
      {"the horizontal line joins its neighbours", 0xC4, true},
      {"the full block, the last of the line-drawing range", kFullBlock, true},
      {"the first of the range", 0xC0, true},
      {"the last of the range", 0xDF, true},
      {"a letter keeps a blank ninth dot", 'A', false},
      {"the vertical line, below the range", 0xB3, false},
      {"the light shade, whose eighth dot is set", 0xB0, false},
      {"the alpha, above the range", 0xE0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    console::Screen screen = blankScreen();
    screen.at(3, 2) = {c.ch, 0x1F};
    Frame frame;
    frame.paint(screen);
    EXPECT_EQ(frame.setCellWidth(kNineDotCellWidth),
              (Rect{0, 0, hosts::web::kNineDotFrameWidth, kFrameHeight}));
    EXPECT_EQ(frame.width(), hosts::web::kNineDotFrameWidth);
    const int left = kNineDotCellWidth;  // column 2
    int eighthSet = 0;
    for (int y = 0; y < kGlyphHeight; ++y) {
      const int top = 2 * kGlyphHeight + y;
      const Pixel eighth = frame.pixel(left + 7, top);
      const Pixel ninth = frame.pixel(left + 8, top);
      if (eighth == kWhite) ++eighthSet;
      EXPECT_EQ(ninth, c.joins ? eighth : kBlue) << "glyph row " << y;
      // The eight dots are the font's.
      for (int x = 0; x < kGlyphWidth; ++x) {
        const bool set = kVgaFont[c.ch][static_cast<std::size_t>(y)] & (0x80 >> x);
        EXPECT_EQ(frame.pixel(left + x, top), set ? kWhite : kBlue) << x << "," << y;
      }
    }
    if (c.joins || c.ch == 0xB0) EXPECT_GT(eighthSet, 0) << "the case shows the ninth dot";
    // The cell beside it starts after the ninth dot.
    EXPECT_EQ(frame.pixel(2 * kNineDotCellWidth, 2 * kGlyphHeight), kBlack);
  }
}

TEST(WebFrame, BackToEightDotsTheFrameIsTheSameAsBefore) {
  console::Screen screen = blankScreen();
  screen.at(5, 5) = {0xC4, 0x1F};
  screen.at(25, 80) = {'A', 0x4E};
  Frame eight;
  eight.paint(screen);
  Frame switched;
  switched.paint(screen);
  switched.setCellWidth(hosts::web::kNineDotCellWidth);
  EXPECT_EQ(switched.setCellWidth(kGlyphWidth), (Rect{0, 0, kFrameWidth, kFrameHeight}));
  for (int y = 0; y < kFrameHeight; ++y) {
    for (int x = 0; x < kFrameWidth; ++x) {
      ASSERT_EQ(switched.pixel(x, y), eight.pixel(x, y)) << x << "," << y;
    }
  }
}

TEST(WebFrame, WithoutColourEachAttributeIsDrawnInItsGrays) {
  struct Case {
    const char* name;
    std::uint8_t attr;
    Pixel glyph;       // a pixel inside the glyph
    Pixel background;  // a pixel outside it
    Pixel cursor;      // the cursor's colour on the cell
  };
  const Case cases[] = {
      {"the highlight, white on blue, reversed and bold", 0x1F, kBlack, kWhite, kBlack},
      {"the questions' dark gray is dim", 0x08, kDarkGray, kBlack, kDarkGray},
      {"light text is bold", 0x0F, kWhite, kBlack, kWhite},
      {"light gray is normal", 0x07, kLightGray, kBlack, kLightGray},
      {"the title lane, dark gray on light gray, reversed and readable", 0x78, kBlack, kLightGray,
       kBlack},
      {"black on black is blank, the cursor shows on it", 0x00, kBlack, kBlack, kLightGray},
      {"light gray on light gray is a reversed blank", 0x77, kLightGray, kLightGray, kBlack},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    console::Screen screen = blankScreen();
    screen.at(7, 40) = {'A', c.attr};
    Frame frame;
    frame.paint(screen);
    EXPECT_EQ(frame.setMono(true), (Rect{0, 0, kFrameWidth, kFrameHeight})) << "all drawn again";
    EXPECT_EQ(pixelOfCell(frame, 7, 40, 3, 7), c.glyph);
    EXPECT_EQ(pixelOfCell(frame, 7, 40, 3, 0), c.background);
    const console::Rgb& cursor = frame.glyphColour(7, 40);
    EXPECT_EQ((Pixel{static_cast<std::uint8_t>(cursor.red), static_cast<std::uint8_t>(cursor.green),
                     static_cast<std::uint8_t>(cursor.blue)}),
              c.cursor);
  }
}

TEST(WebFrame, BackToColourTheFrameIsTheSameAsBefore) {
  console::Screen screen = blankScreen();
  screen.at(5, 5) = {'A', 0x1F};
  screen.at(25, 80) = {'A', 0x4E};
  Frame colour;
  colour.paint(screen);
  Frame switched;
  switched.setMono(true);
  switched.paint(screen);
  EXPECT_EQ(switched.setMono(false), (Rect{0, 0, kFrameWidth, kFrameHeight}));
  for (int y = 0; y < kFrameHeight; ++y) {
    for (int x = 0; x < kFrameWidth; ++x) {
      ASSERT_EQ(switched.pixel(x, y), colour.pixel(x, y)) << x << "," << y;
    }
  }
}

}  // namespace
