/*
 * Checks that images::showImage copies character and attribute pairs to the right screen cells,
 * and that the menu and form pictures hold the art expected of them. The first group of tests
 * draws through a Console on a scripted host and compares the screen with cells computed from the
 * image bytes: placement, clipping, refused video modes and the untouched cursor. The second group
 * compares the drawn pictures with golden files. The last group reads the picture bytes directly,
 * through cellOf, against tables of regions, so a failure there names the part of the art that
 * changed.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.hpp"
#include "console/screen.hpp"
#include "images/image.hpp"
#include "support/scripted_host.hpp"

namespace {

using console::Cell;

// CP437 glyphs.
constexpr char kFull = '\xDB';
constexpr char kLowerHalf = '\xDC';
constexpr char kUpperHalf = '\xDF';
constexpr char kRule = '\xC4';
// These strings are sets of glyphs for a Look to search, so the order of their characters does not
// matter.
constexpr const char* kShades = "\xB0\xB1\xB2";
constexpr const char* kHalves = "\xDC\xDF";
constexpr const char* kBlocks = "\xDB\xDC\xDF";
constexpr const char* kBlocksAndShades = "\xDB\xDC\xDF\xB0\xB1\xB2";
constexpr const char* kSpace = " ";

constexpr int kImageColumns = 80;

// Rows and columns count from 1, and a cell is two bytes, character first: row 2, column 3 starts
// at byte (80 + 2) * 2 = 164. The row step is fixed at 80 cells, so this reads full-width images
// only, and the position is not checked.
Cell cellOf(const std::uint8_t* image, int row, int col) {
  const std::uint8_t* cell = image + ((row - 1) * kImageColumns + (col - 1)) * 2;
  return {cell[0], cell[1]};
}

// An image pointer points at its first cell, with the header just before it, so this steps back
// and reads word `index`: 0 width, 1 height, 2 length in bytes. Words are stored low byte first:
// A0 0F is 0xA0 + 0x0F * 256 = 4000.
std::uint16_t headerWord(const std::uint8_t* image, int index) {
  const std::uint8_t* word = image - images::kHeaderBytes + index * 2;
  return static_cast<std::uint16_t>(word[0] | word[1] << 8);
}

// Writes the cell in hexadecimal, as most of the glyphs would not print readably. The text is
// always 19 characters, so it fits the buffer with its final zero.
std::string describe(Cell cell) {
  char text[32];
  std::snprintf(text, sizeof text, "char 0x%02X attr 0x%02X", cell.ch, cell.attr);
  return text;
}

// A small image of its own: header words, then the cells.
std::vector<std::uint8_t> makeImage(int width, int height, int length,
                                    const std::vector<Cell>& cells) {
  // The result begins with the header, while showImage takes a pointer to the cells, so callers
  // pass data() + kHeaderBytes. The vector must outlive that pointer.
  std::vector<std::uint8_t> bytes;
  for (int word : {width, height, length}) {
    // Low byte first, the order headerWord reads: a width of 3 becomes 03 00.
    bytes.push_back(static_cast<std::uint8_t>(word & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(word >> 8));
  }
  for (const Cell& c : cells) {
    bytes.push_back(c.ch);
    bytes.push_back(c.attr);
  }
  return bytes;
}

// Gives each cell its own character and attribute, 'a' with 0x11, 'b' with 0x12 and so on, so a
// cell that lands in the wrong place cannot pass for its neighbour. Six cells end at 'f' with
// 0x16.
std::vector<Cell> distinctCells(int count) {
  std::vector<Cell> cells;
  for (int i = 0; i < count; ++i) {
    cells.push_back({static_cast<std::uint8_t>('a' + i), static_cast<std::uint8_t>(0x11 + i)});
  }
  return cells;
}

// Both end columns are included: columns 10 to 31 give 22 characters.
std::string rowText(const console::Screen& screen, int row, int from, int to) {
  std::string text;
  for (int col = from; col <= to; ++col) text += static_cast<char>(screen.at(row, col).ch);
  return text;
}

// The console is built on the host, so the host has to be declared first: members are constructed
// in the order of their declaration and destroyed in reverse. Each test gets a new pair.
class ShowImageTest : public ::testing::Test {
 protected:
  testing_support::ScriptedHost host;
  console::Console con{host};
};

// ---------------------------------------------------------------------------
// showImage

TEST_F(ShowImageTest, MenuImageFillsEveryCellAndLeavesTheConsoleAsItWas) {
  // Colours and a cursor position of the test's own are set first, so that a showImage that reset
  // either of them would be noticed.
  con.setColor(14, 1);
  con.clearScreen();
  con.locate(7, 9, 1);
  const console::Cursor cursorBefore = con.screen().cursor;
  const std::uint8_t attributeBefore = con.attribute();

  images::showImage(con, images::menuImage(), 0);

  for (int row = 1; row <= console::kRows; ++row) {
    for (int col = 1; col <= console::kColumns; ++col) {
      // ASSERT stops at the first wrong cell; a shifted image would otherwise report nearly all of
      // the 2,000.
      ASSERT_EQ(con.screen().at(row, col), cellOf(images::menuImage(), row, col))
          << "row " << row << " col " << col;
    }
  }
  EXPECT_EQ(con.screen().cursor, cursorBefore);
  EXPECT_EQ(con.attribute(), attributeBefore);
  EXPECT_EQ(con.foreground(), 14);
  EXPECT_EQ(con.background(), 1);
}

// Clearing puts the cursor at the top left and showing an image must not move it, so the next
// print overwrites the image's first cell. The cell beside it still belongs to the image.
TEST_F(ShowImageTest, APrintRightAfterClearAndShowLandsAtTheTopLeft) {
  con.clearScreen();
  images::showImage(con, images::formImage(), 0);
  con.print("Z", false);

  EXPECT_EQ(con.screen().at(1, 1), (Cell{'Z', con.attribute()}));
  EXPECT_EQ(con.screen().at(1, 2), cellOf(images::formImage(), 1, 2));
  EXPECT_EQ(con.screen().cursor.row, 1);
  EXPECT_EQ(con.screen().cursor.col, 2);
}

// The modes 2, 3 and 7 draw the image; the others print a message through the console instead and
// leave the image out.
TEST_F(ShowImageTest, TextModesStoreTheSameBytesAndOtherModesAreRefused) {
  constexpr std::string_view kMessage = "Unsupported Video Mode";
  struct Case {
    int mode;
    bool drawn;
  };
  const std::vector<Case> cases = {
      {2, true}, {3, true}, {7, true}, {0, false}, {1, false}, {4, false}, {13, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.mode));
    host.mode = c.mode;
    con.clearScreen();
    // A copy taken after clearing serves as the background of both outcomes: the image is laid
    // over it when drawn, and it must still show around the message when refused.
    const console::Screen cleared = con.screen();
    con.locate(5, 10);

    images::showImage(con, images::menuImage(), 0);
    if (c.drawn) {
      console::Screen expected = cleared;
      for (int row = 1; row <= console::kRows; ++row) {
        for (int col = 1; col <= console::kColumns; ++col) {
          expected.at(row, col) = cellOf(images::menuImage(), row, col);
        }
      }
      // Only the cells are compared whole, since the copy was taken before locate moved the
      // cursor; the cursor is checked by itself.
      EXPECT_EQ(con.screen().cells, expected.cells);
      EXPECT_EQ(con.screen().cursor.row, 5);
      EXPECT_EQ(con.screen().cursor.col, 10);
      continue;
    }

    // The message, ended by CR LF, at the cursor; refused again on the next call.
    EXPECT_EQ(rowText(con.screen(), 5, 10, 31), kMessage);
    // The 22 characters that start at column 10 end at column 31, and the line end then takes the
    // cursor to the start of row 6. The second refusal therefore prints in columns 1 to 22 of row
    // 6 and leaves the cursor on row 7.
    EXPECT_EQ(con.screen().cursor.row, 6);
    EXPECT_EQ(con.screen().cursor.col, 1);
    images::showImage(con, images::menuImage(), 0);
    EXPECT_EQ(rowText(con.screen(), 6, 1, 22), kMessage);
    EXPECT_EQ(con.screen().cursor.row, 7);
    EXPECT_EQ(con.screen().cursor.col, 1);

    // Nothing of the image was stored.
    for (int row = 1; row <= console::kRows; ++row) {
      for (int col = 1; col <= console::kColumns; ++col) {
        // The two stretches that the two messages cover; every other position must still hold the
        // character it had after clearing.
        const bool message = (row == 5 && col >= 10 && col <= 31) || (row == 6 && col <= 22);
        if (!message) {
          ASSERT_EQ(con.screen().at(row, col).ch, cleared.at(row, col).ch)
              << "row " << row << " col " << col;
        }
      }
    }
  }
}

// The header claims a size of 3 by 2 and six cells follow, but a length of 0 must win over both.
// Comparing the whole screen also covers the cursor, and a printed message would show too.
TEST_F(ShowImageTest, LengthZeroDrawsNothingAndWritesNothing) {
  const std::vector<std::uint8_t> image = makeImage(3, 2, 0, distinctCells(6));
  con.clearScreen();
  con.locate(4, 4);
  const console::Screen before = con.screen();

  images::showImage(con, image.data() + images::kHeaderBytes, 0);

  EXPECT_EQ(con.screen(), before);
}

// An offset counts bytes of screen memory, with 160 to a row and 2 to a cell. The cases put images
// inside the screen, across its right and bottom edges and wholly below it, and include images
// without columns or rows.
TEST_F(ShowImageTest, ImagesLandAtTheirOffsetOneScreenRowApartAndAreClippedAtTheEdges) {
  struct Case {
    const char* what;
    int width;
    int height;
    std::uint16_t offset;
  };
  const std::vector<Case> cases = {
      {"3x2 at the top-left", 3, 2, 0},
      {"1x3 at row 23, column 80", 1, 3, 22 * 160 + 158},
      {"3x2 from row 24, column 79: a row does not run on", 3, 2, 23 * 160 + 156},
      {"2x3 from row 24: the third row is left out", 2, 3, 23 * 160 + 20},
      {"beyond the last row", 2, 2, 25 * 160},
      {"no columns", 0, 2, 0},
      {"no rows", 3, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // An image without columns or rows gets no cells, but its length is still 0 + 2 = 2, so it is
    // the size and not the zero length that leaves the screen blank.
    const std::vector<Cell> cells = distinctCells(c.width * c.height);
    // The length is only tested for zero, so it need not match the size.
    const std::vector<std::uint8_t> image =
        makeImage(c.width, c.height, c.width * c.height * 2 + 2, cells);
    con.clearScreen();
    console::Screen expected = con.screen();
    // Turns the offset back into a position counted from 1: 23 * 160 + 156 = 3836 gives row 3836 /
    // 160 + 1 = 24 and column 156 / 2 + 1 = 79.
    const int top = c.offset / 160 + 1;
    const int left = (c.offset % 160) / 2 + 1;
    for (int i = 0; i < c.height; ++i) {
      for (int j = 0; j < c.width; ++j) {
        // Cells past an edge are dropped, not carried on to the next row: from column 79, the
        // third cell of a row would be column 81 and is left out. An offset of 25 * 160 starts at
        // row 26, so nothing of it is expected.
        if (top + i <= console::kRows && left + j <= console::kColumns) {
          expected.at(top + i, left + j) = cells[i * c.width + j];
        }
      }
    }

    images::showImage(con, image.data() + images::kHeaderBytes, c.offset);

    for (int row = 1; row <= console::kRows; ++row) {
      for (int col = 1; col <= console::kColumns; ++col) {
        ASSERT_EQ(con.screen().at(row, col), expected.at(row, col))
            << "row " << row << " col " << col;
      }
    }
  }
}

// Offset 330 is row 3, column 6, so "abc" fills columns 6 to 8 and "def" lies directly below it.
// The spaces read at columns 5 and 9 show that nothing was written to either side.
TEST_F(ShowImageTest, ASmallImageAtAnOffsetKeepsItsRowsOneScreenRowApart) {
  const std::vector<std::uint8_t> image = makeImage(3, 2, 12, distinctCells(6));
  con.clearScreen();

  images::showImage(con, image.data() + images::kHeaderBytes, 2 * 160 + 10);

  const console::Screen& s = con.screen();
  EXPECT_EQ(rowText(s, 3, 5, 9), " abc ");
  EXPECT_EQ(rowText(s, 4, 5, 9), " def ");
  // The first and the last of the six cells, to show that the attributes travel with their
  // characters.
  EXPECT_EQ(s.at(3, 6).attr, 0x11);
  EXPECT_EQ(s.at(4, 8).attr, 0x16);
}

// ---------------------------------------------------------------------------
// The pictures

struct NamedImage {
  const char* name;
  const std::uint8_t* cells;
};

std::vector<NamedImage> bothImages() {
  return {{"menu", images::menuImage()}, {"form", images::formImage()}};
}

// The golden of each picture: its 4,000 bytes (character, attribute, row
// by row), transcribed once from the art apart from the program (another
// CP437 table, the colour keys typed in from the legend) and looked over as
// a drawing. showImage must put exactly these cells on the screen.
std::string goldenBytes(const std::string& name) {
  // Binary mode keeps bytes that look like line ends as they are. A file that cannot be opened
  // gives an empty string, which the size check in the calling test turns into a failure.
  std::ifstream in(std::string(APPGEN_FIXTURES) + "/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(Pictures, EachShowsExactlyTheCellsOfItsGolden) {
  struct Case {
    const char* fixture;
    const std::uint8_t* image;
  };
  const Case cases[] = {
      {"menu.picture", images::menuImage()},
      {"form.picture", images::formImage()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    const std::string golden = goldenBytes(c.fixture);
    // 25 rows of 80 cells of 2 bytes. The loop below indexes up to byte 3999, so a shorter file
    // must end the test first.
    ASSERT_EQ(golden.size(), 4000u);
    // Each picture is drawn on a new console, so no cell of the one before can make up for one
    // that is not drawn.
    testing_support::ScriptedHost host;
    console::Console con(host);
    images::showImage(con, c.image, 0);
    int wrong = 0;
    for (int row = 1; row <= console::kRows; ++row) {
      for (int col = 1; col <= console::kColumns; ++col) {
        // Index of the character byte, with the attribute right after it: row 25, column 80 gives
        // (24 * 80 + 79) * 2 = 3998, the last pair.
        const std::size_t at = static_cast<std::size_t>(((row - 1) * kImageColumns + col - 1) * 2);
        const Cell expected{static_cast<std::uint8_t>(golden[at]),
                            static_cast<std::uint8_t>(golden[at + 1])};
        const Cell shown = con.screen().at(row, col);
        // The count rises for each differing cell, but only the first ten are described; the check
        // after the loops then reports the total.
        if (shown != expected && ++wrong <= 10) {
          ADD_FAILURE() << "row " << row << " col " << col << ": " << describe(shown)
                        << ", the golden has " << describe(expected);
        }
      }
    }
    EXPECT_EQ(wrong, 0) << "cells unlike the golden";
  }
}

// The three words have to agree with each other, 80 * 25 * 2 = 4000, and with the fixed row width
// that cellOf relies on.
TEST(Pictures, HeadersDescribeAFullScreen) {
  for (const NamedImage& image : bothImages()) {
    SCOPED_TRACE(image.name);
    EXPECT_EQ(headerWord(image.cells, 0), 80);
    EXPECT_EQ(headerWord(image.cells, 1), 25);
    EXPECT_EQ(headerWord(image.cells, 2), 4000);
  }
}

TEST(Pictures, NoCellBlinks) {
  for (const NamedImage& image : bothImages()) {
    SCOPED_TRACE(image.name);
    for (int row = 1; row <= 25; ++row) {
      for (int col = 1; col <= 80; ++col) {
        ASSERT_FALSE(cellOf(image.cells, row, col).blinks()) << "row " << row << " col " << col;
      }
    }
  }
}

// A cell of a region passes when one of the region's looks matches it: its
// character is one of `glyphs` and its attribute one of `attributes`.
struct Look {
  std::string glyphs;
  std::vector<std::uint8_t> attributes;
};

// Rows and columns count from 1 and both ends are included, so a single cell has top equal to
// bottom and left equal to right. A cell needs to match only one of the looks.
struct Region {
  const char* what;
  int top;
  int bottom;
  int left;
  int right;
  std::vector<Look> looks;
};

// The attributes 0x00 to 0x0F: each foreground on a black background. They are for spaces, where
// the foreground colour cannot be seen and so may be any of the sixteen.
std::vector<std::uint8_t> onBlack() {
  std::vector<std::uint8_t> attributes;
  for (std::uint8_t fg = 0; fg < 16; ++fg) attributes.push_back(fg);
  return attributes;
}

// Character and attribute are tested apart, so a look accepts each pairing of its glyphs and
// attributes. Where a glyph may appear in certain colours only, it needs a look of its own.
bool matches(const Look& look, Cell cell) {
  if (look.glyphs.find(static_cast<char>(cell.ch)) == std::string_view::npos) return false;
  for (std::uint8_t attribute : look.attributes) {
    if (cell.attr == attribute) return true;
  }
  return false;
}

// Checks the image bytes themselves, without drawing them. Regions are tested one by one, so where
// two overlap a cell has to satisfy both.
void expectRegions(const std::uint8_t* image, const std::vector<Region>& regions) {
  for (const Region& region : regions) {
    SCOPED_TRACE(region.what);
    int bad = 0;
    for (int row = region.top; row <= region.bottom; ++row) {
      for (int col = region.left; col <= region.right; ++col) {
        const Cell cell = cellOf(image, row, col);
        bool ok = false;
        for (const Look& look : region.looks) ok = ok || matches(look, cell);
        // Counts each bad cell but describes only the first five of a region; the final check
        // gives that region's total.
        if (!ok && bad++ < 5) {
          ADD_FAILURE() << "row " << row << " col " << col << ": " << describe(cell);
        }
      }
    }
    EXPECT_EQ(bad, 0);
  }
}

// A look that a single glyph in a single attribute can match, for areas filled evenly.
Look exactly(char glyph, std::uint8_t attribute) {
  return {std::string(1, glyph), {attribute}};
}

// White on black, so a space with another attribute, such as the gray block of 0x77, does not
// count as blank.
const Look kBlank = {kSpace, {0x0F}};

TEST(MenuImage, FixedRegionsHoldExactlyTheirCells) {
  // Rows 1 and 2 overlap the regions for column 1 and columns 79-80: there the space must have
  // exactly 0x0F, while further down those columns accept any foreground on black.
  const std::vector<Region> regions = {
      {"rows 1-2 blank", 1, 2, 1, 80, {kBlank}},
      {"column 1 blank", 1, 25, 1, 1, {{kSpace, onBlack()}}},
      {"columns 79-80 blank", 1, 25, 79, 80, {{kSpace, onBlack()}}},
      {"row 3 left of the band", 3, 3, 2, 6, {kBlank}},
      {"row 3 right of the band", 3, 3, 74, 78, {kBlank}},
      {"row 4 left of the band", 4, 4, 2, 2, {kBlank}},
      {"row 4 right of the band", 4, 4, 78, 78, {kBlank}},
      {"upper edge of the title bar", 11, 11, 14, 64, {exactly(kLowerHalf, 0x0F)}},
      {"title bar, column 2", 12, 12, 2, 2, {exactly(kFull, 0x0F)}},
      {"title bar, columns 3-10", 12, 12, 3, 10, {exactly(kFull, 0x07)}},
      {"title bar, columns 11-12", 12, 12, 11, 12, {exactly('\xB0', 0x78)}},
      {"title bar, columns 13-66", 12, 12, 13, 66, {exactly(kFull, 0x07)}},
      {"title bar, column 67", 12, 12, 67, 67, {exactly('\xB0', 0x78)}},
      {"title bar, columns 68-69", 12, 12, 68, 69, {exactly(kFull, 0x07)}},
      {"title bar, column 70", 12, 12, 70, 70, {exactly('\xB0', 0x78)}},
      {"title bar, columns 71-77", 12, 12, 71, 77, {exactly(kFull, 0x07)}},
      {"title bar, column 78", 12, 12, 78, 78, {exactly(kFull, 0x08)}},
      {"row 13, column 2", 13, 13, 2, 2, {exactly(kFull, 0x0F)}},
      {"row 13, columns 3-4", 13, 13, 3, 4, {exactly(kFull, 0x07)}},
      {"row 13, column 5", 13, 13, 5, 5, {exactly(kFull, 0x08)}},
      {"top of the menu box", 13, 13, 6, 78, {exactly(kUpperHalf, 0x08)}},
      {"box left, column 2", 14, 18, 2, 2, {exactly(kFull, 0x0F)}},
      {"box left, column 2 below", 19, 20, 2, 2, {{kShades, {0x7F}}}},
      {"box left, columns 3-4 top", 14, 14, 3, 4, {exactly(' ', 0x7F)}},
      {"box left, columns 3-4", 15, 19, 3, 4, {exactly(kFull, 0x07)}},
      {"box left, columns 3-4 bottom", 20, 20, 3, 4, {exactly(' ', 0x7F)}},
      {"box left, column 5", 14, 20, 5, 5, {{"\xDB", {0x08, 0x78}}}},
      {"menu area", 14, 20, 6, 74, {kBlank}},
      {"box right, column 75 top", 14, 16, 75, 75, {{kShades, {0x78}}}},
      {"box right, column 75 middle", 17, 19, 75, 75, {{kShades, {0x7F}}}},
      {"box right, column 75 bottom", 20, 20, 75, 75, {exactly(kFull, 0x0F)}},
      {"box right, columns 76-77 top", 14, 16, 76, 77, {exactly(' ', 0x78)}},
      {"box right, columns 76-77", 17, 20, 76, 77, {exactly(kFull, 0x07)}},
      {"box right, column 78", 14, 20, 78, 78, {exactly(kFull, 0x08)}},
      {"bottom of the box", 21, 21, 2, 74, {exactly(kLowerHalf, 0x0F)}},
      {"row 21, column 75", 21, 21, 75, 75, {exactly(kFull, 0x0F)}},
      {"row 21, columns 76-77", 21, 21, 76, 77, {exactly(kFull, 0x07)}},
      {"row 21, column 78", 21, 21, 78, 78, {exactly(kFull, 0x08)}},
      {"status bar, row 22 column 2", 22, 22, 2, 2, {{kShades, {0x7F}}}},
      {"status bar, row 22 columns 3-4", 22, 22, 3, 4, {{kShades, {0x78}}}},
      {"status bar, row 22 columns 5-76", 22, 22, 5, 76, {exactly(kFull, 0x07)}},
      {"status bar, row 22 column 77", 22, 22, 77, 77, {exactly(' ', 0x77)}},
      {"status bar, row 22 column 78", 22, 22, 78, 78, {exactly(kFull, 0x08)}},
      {"status bar, row 23 column 2", 23, 23, 2, 2, {exactly('\xB0', 0x78)}},
      {"status bar, row 23 columns 3-77", 23, 23, 3, 77, {exactly(kFull, 0x07)}},
      {"status bar, row 23 column 78", 23, 23, 78, 78, {exactly(kFull, 0x08)}},
      {"lower edge of the status bar", 24, 24, 2, 78, {exactly(kUpperHalf, 0x08)}},
  };
  expectRegions(images::menuImage(), regions);
}

TEST(MenuImage, LogoAndOrnamentsUseOnlyTheirColours) {
  // Three looks instead of one, so that shades pass only with 0x19 and half blocks only with 0x01
  // or 0x09; a half block with 0x19 fails.
  const std::vector<Look> band = {
      {kShades, {0x19}}, {"\xDB", {0x19, 0x01, 0x09}}, {kHalves, {0x01, 0x09}}};
  const std::vector<Look> lettering = {
      {kBlocks, {0x05, 0x08}},
      {kShades, {0x58}},
      {kBlocksAndShades, {0x78, 0x01, 0x19}},
      kBlank,
  };
  const std::vector<Look> ornaments = {
      {"\xDB", {0x07, 0x0F, 0x08}},
      {kShades, {0x78, 0x7F, 0x19}},
      {kSpace, {0x77, 0x0F}},
  };
  // The band widens row by row, from columns 7-73 to 3-77 to 2-78. The cells it leaves free in
  // rows 3 and 4 are checked as blank in the fixed regions.
  const std::vector<Region> regions = {
      {"band, row 3", 3, 3, 7, 73, band},         {"band, row 4", 4, 4, 3, 77, band},
      {"band, row 5", 5, 5, 2, 78, band},         {"lettering", 6, 10, 14, 64, lettering},
      {"left ornament", 6, 11, 2, 13, ornaments}, {"right ornament", 6, 11, 65, 78, ornaments},
  };
  expectRegions(images::menuImage(), regions);
}

TEST(MenuImage, LetteringStandsAsEightLettersInMagentaFadingToDarkGray) {
  // A column belongs to a letter when one of its cells is drawn in a
  // letter colour; the letters are the runs of such columns.
  const auto isLetterCell = [](Cell cell) {
    // Magenta or dark gray as the foreground, including the shades that set dark gray on magenta
    // (0x58) or on light gray (0x78).
    return cell.attr == 0x05 || cell.attr == 0x58 || cell.attr == 0x08 || cell.attr == 0x78;
  };
  int letters = 0;
  bool inLetter = false;
  for (int col = 14; col <= 64; ++col) {
    bool letterColumn = false;
    for (int row = 6; row <= 10; ++row) {
      letterColumn = letterColumn || isLetterCell(cellOf(images::menuImage(), row, col));
    }
    // A letter is counted at its left edge, where a letter column follows one that is not. Eight
    // letters therefore need at least one free column between neighbours; two that touched would
    // count as one.
    if (letterColumn && !inLetter) ++letters;
    inLetter = letterColumn;
  }
  EXPECT_EQ(letters, 8);

  // The top row of the lettering is magenta, the bottom row dark gray.
  for (int col = 14; col <= 64; ++col) {
    // Cells in other colours, such as the blanks between the letters, are passed over; only those
    // in a letter colour have to match the row's own.
    const Cell top = cellOf(images::menuImage(), 6, col);
    const Cell bottom = cellOf(images::menuImage(), 10, col);
    if (top.attr == 0x05 || top.attr == 0x08 || top.attr == 0x58) {
      EXPECT_EQ(top.attr, 0x05) << "row 6 col " << col;
    }
    if (bottom.attr == 0x05 || bottom.attr == 0x08 || bottom.attr == 0x58) {
      EXPECT_EQ(bottom.attr, 0x08) << "row 10 col " << col;
    }
  }
}

TEST(MenuImage, CreditsLineReadsLetterByLetterInItsColours) {
  const std::string rules5(5, kRule);
  // The line is 5 + 41 + 3 + 23 + 5 = 77 characters long, exactly columns 2 to 78.
  const std::string credits = rules5 + " App Generator Coded By: Crimson Outcast " +
                              std::string(3, kRule) + " ANSi Menu By: Tanglor " + rules5;
  std::string shown;
  for (int col = 2; col <= 78; ++col)
    shown += static_cast<char>(cellOf(images::menuImage(), 25, col).ch);
  EXPECT_EQ(shown, credits);

  struct Word {
    std::string_view text;
    // Column of the first letter, counted from 1 on the screen: "App" follows column 1, five rule
    // characters and a space, so it starts at 8.
    int column;
    std::vector<int> colours;  // empty: the fade rule for a name
  };
  const std::vector<Word> words = {
      {"App", 8, {8, 5, 13}},
      {"Generator", 12, {8, 5, 13, 13, 13, 13, 13, 15, 15}},
      {"Coded", 22, {8, 5, 5, 13, 13}},
      {"By:", 28, {5, 13, 7}},
      {"Crimson", 32, {}},
      {"Outcast", 40, {}},
      {"ANSi", 52, {8, 5, 13, 13}},
      {"Menu", 57, {8, 5, 13, 13}},
      {"By:", 62, {5, 13, 7}},
      {"Tanglor", 66, {8, 5, 5, 13, 13, 15, 15}},
  };
  // 81 entries, so that columns 1 to 80 index it directly. The loop over the words marks their
  // letters, and the last loop checks the columns left unmarked.
  std::vector<bool> inWord(81, false);
  for (const Word& word : words) {
    SCOPED_TRACE(std::string(word.text));
    std::string here;
    std::vector<int> colours;
    for (int i = 0; i < static_cast<int>(word.text.size()); ++i) {
      const Cell cell = cellOf(images::menuImage(), 25, word.column + i);
      here += static_cast<char>(cell.ch);
      EXPECT_EQ(cell.background(), console::colour::kBlack) << "on black";
      EXPECT_FALSE(cell.blinks());
      colours.push_back(cell.foreground());
      inWord[word.column + i] = true;
    }
    EXPECT_EQ(here, word.text);
    // A word with listed colours must match them letter by letter; one without goes on to the
    // looser fade check.
    if (!word.colours.empty()) {
      EXPECT_EQ(colours, word.colours);
      continue;
    }
    // The fade: dark gray, magenta, then only brighter, ending light magenta or white.
    const auto brightness = [](int colour) {
      // Ranks the colours of the fade, since their numbers do not follow their brightness: 8 is
      // darker than 5.
      switch (colour) {
        case 8:
          return 0;
        case 5:
          return 1;
        case 13:
          return 2;
        case 15:
          return 3;
        // A colour outside the fade ranks below all the others, so it fails the comparison with
        // the letter before it.
        default:
          return -1;
      }
    };
    // The two fixed checks below read the first two letters, so a shorter word has to stop here.
    ASSERT_GE(colours.size(), 2u);
    EXPECT_EQ(colours[0], 8);
    EXPECT_EQ(colours[1], 5);
    for (std::size_t i = 1; i < colours.size(); ++i) {
      // Neighbours of the same colour pass, so 8, 5, 5, 13, 15 is a valid fade while 8, 5, 13, 5
      // is not.
      EXPECT_GE(brightness(colours[i]), brightness(colours[i - 1])) << "letter " << i;
    }
    EXPECT_TRUE(colours.back() == 13 || colours.back() == 15);
  }
  // What is left are the rule characters and the spaces between the words, dark gray throughout.
  for (int col = 2; col <= 78; ++col) {
    if (!inWord[col]) {
      EXPECT_EQ(cellOf(images::menuImage(), 25, col).attr, 0x08) << "col " << col;
    }
  }
}

// These regions and the ones of the logo test below, rows 1 to 7 from column 7 on, together cover
// the whole form picture.
TEST(FormImage, RuleAndBlankRows) {
  const std::vector<Region> regions = {
      {"left of the logo", 1, 7, 1, 6, {kBlank}},
      {"rule under the logo", 8, 8, 1, 80, {exactly(kRule, 0x08)}},
      {"rows 9-25 blank", 9, 25, 1, 80, {kBlank}},
  };
  expectRegions(images::formImage(), regions);
}

// In rows 6 and 7 a space may also have a light gray background (0x77 or 0x7F), where it looks
// like a full block and is part of the logo.
TEST(FormImage, LogoUsesOnlyItsColours) {
  const std::vector<Region> regions = {
      {"rows 1-2", 1, 2, 7, 80, {{kBlocks, {0x0F}}, kBlank}},
      {"rows 3-5", 3, 5, 7, 80, {{kShades, {0x7F}}, {kHalves, {0x0F, 0x07}}, kBlank}},
      {"rows 6-7", 6, 7, 7, 80, {{kBlocks, {0x07}}, {kSpace, {0x77, 0x7F, 0x0F}}}},
  };
  expectRegions(images::formImage(), regions);
}

TEST(FormImage, LogoNarrowsFromColumn72To62) {
  // Both character and attribute count, so a space on a gray background is part of the drawing and
  // not blank.
  const auto isBlank = [](Cell cell) { return cell == Cell{' ', 0x0F}; };
  // Starting at the last column lets the first row pass the comparison whatever its width.
  int previousEnd = 80;
  for (int row = 1; row <= 7; ++row) {
    SCOPED_TRACE("row " + std::to_string(row));
    int end = 0;
    for (int col = 1; col <= 80; ++col) {
      // Overwritten by each drawn cell further right, so it ends as the row's last drawn column,
      // or 0 for a blank row.
      if (!isBlank(cellOf(images::formImage(), row, col))) end = col;
    }
    // A row may end where the one above ends, but never further right; the exact ends are fixed
    // for the first and last rows only.
    EXPECT_LE(end, previousEnd);
    if (row == 1) {
      EXPECT_EQ(end, 72);
    }
    if (row == 7) {
      EXPECT_EQ(end, 62);
    }
    previousEnd = end;
  }
}

}  // namespace
