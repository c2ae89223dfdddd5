// An independent terminal emulator (libvterm) to judge what the program's
// output does: feed it bytes, then read back each cell's glyph and colours
// and the cursor.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/screen.hpp"
#include "console/terminal_style.hpp"

struct VTerm;
struct VTermScreen;

namespace testing_support {

// A cell's colours as PC colour numbers (foreground 0-15, background 0-7 when
// one of the eight dark ANSI backgrounds, 8-15 for a bright one).
struct PcColours {
  int foreground = 7;
  int background = 0;
  bool blink = false;
  friend bool operator==(const PcColours&, const PcColours&) = default;
};

// A cell's colours as 24-bit values, 0xRRGGBB.
struct DirectColours {
  std::uint32_t foreground = 0;
  std::uint32_t background = 0;
  bool blink = false;
  friend bool operator==(const DirectColours&, const DirectColours&) = default;
};

// The CGA text palette as the PC shows it, 0xRRGGBB by colour number: the
// tests' own, to judge the program's table by.
inline constexpr std::array<std::uint32_t, 16> kCgaRgb{
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

// Bytes in CP437 as UTF-8, decoded by the C library's own converter, not by
// the program's table. Controls (ESC, CR) are ASCII in both.
std::string utf8FromCp437(std::string_view bytes);

class VtermScreen {
 public:
  explicit VtermScreen(int rows = console::kRows, int columns = console::kColumns);
  ~VtermScreen();
  VtermScreen(const VtermScreen&) = delete;
  VtermScreen& operator=(const VtermScreen&) = delete;

  // Bytes as they were read; a UTF-8 character cut at the end waits for
  // the rest (libvterm would take its pieces for broken characters).
  void feed(std::string_view bytes);
  // The emulator's window changes size, keeping what fits.
  void resize(int rows, int columns);

  // Rows and columns count from 1. An empty cell reads as a blank.
  char32_t glyph(int row, int column) const;
  // The UTF-8 text of `length` cells from `column`.
  std::string text(int row, int column, int length) const;
  // Nothing when the cell has the terminal's default colours or colours that
  // are not among the 16 ANSI ones.
  std::optional<PcColours> colours(int row, int column) const;
  // Nothing unless both colours of the cell were given in direct colour.
  std::optional<DirectColours> directColours(int row, int column) const;
  // True when the cell has the terminal's default colours and no blink.
  bool hasDefaultPen(int row, int column) const;
  // True when the cell has the terminal's default colours, whatever else.
  bool hasDefaultColours(int row, int column) const;
  // The cell's attributes besides colour. libvterm keeps no faint (dim):
  // a test that needs it feeds SGR 2 as italic (SGR 3).
  struct Attributes {
    bool bold = false;
    bool italic = false;
    bool blink = false;
    bool reverse = false;
    friend bool operator==(const Attributes&, const Attributes&) = default;
  };
  Attributes attributes(int row, int column) const;

  // What the terminal sends, in its current modes, for the Up key and for
  // the keypad's Enter.
  std::string upKey();
  std::string keypadEnterKey();

  // What the terminal sends, in its current mouse mode, for a press and a
  // release of the main button at `row` and `column` (from 1): nothing
  // while the program has asked for no mouse reports.
  std::string clickAt(int row, int column);
  // What the terminal has answered of its own since the last call (to the
  // device attributes question, ESC [ c: ESC [ ? 1 ; 2 c), for a test to
  // pass back to the program as a real terminal does.
  std::string takeAnswers();
  // Whether mouse reports are asked for (DECSET 1000 and the like).
  bool mouseReporting() const { return mouse_ != 0; }
  // The window's title (OSC 2 and 0), with the stack of XTWINOPS 22 and 23.
  const std::string& title() const { return title_; }

  // The cursor's row and column (from 1) and visibility.
  console::Cursor cursor() const;
  int bells() const { return bells_; }
  int rows() const { return rows_; }
  int columns() const { return columns_; }

 private:
  static int onTermProp(int prop, const void* value, void* self);
  static int onBell(void* self);
  static int onCsi(const char* leader, const long args[], int count, const char* intermediates,
                   char command, void* self);
  std::string sentFor(int key);

  int rows_;
  int columns_;
  VTerm* vt_;
  VTermScreen* screen_;
  std::string unfed_;  // the start of a character not yet whole
  bool cursorVisible_ = true;
  int bells_ = 0;
  int mouse_ = 0;
  std::string title_;
  std::vector<std::string> titles_;  // pushed by XTWINOPS 22
};

// Whether the emulator's cell has the colours of `attr` as `palette` draws
// them: the terminal's own 16 colours, or the exact CGA ones in direct
// colour.
bool hasColoursOf(const VtermScreen& term, int row, int col, std::uint8_t attr,
                  console::Palette palette);

// The same for what a blank shows: its background, not blinking.
bool hasBackgroundOf(const VtermScreen& term, int row, int col, std::uint8_t attr,
                     console::Palette palette);

}  // namespace testing_support
