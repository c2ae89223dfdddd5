/*
 * Feeds terminal output to libvterm and translates the resulting cells, cursor and replies into
 * values the tests compare. feed passes on whole characters, and libvterm updates its screen and
 * calls back into the object, which records the title, bell, mouse mode and cursor visibility. The
 * cell readers go through cellAt, which takes positions from 1. Keys and clicks run the other way:
 * libvterm writes what a terminal would send into one output buffer, shared with its own answers.
 * hasColoursOf and hasBackgroundOf compare a cell with an attribute byte under either palette.
 */
#include "support/vterm_screen.hpp"

#include <iconv.h>
#include <vterm.h>

#include <algorithm>
#include <stdexcept>

#include "console/colour.hpp"
#include "console/cp437.hpp"

namespace testing_support {
namespace {

// The CGA colour number is its IRGB bits: blue 1, green 2, red 4, bright 8.
// Read them off the colour's RGB value, so the emulator's own palette decides
// and nothing of the program's colour table is assumed.
constexpr int kComponentOn = 160;  // dark colours use 224, bright ones 255 or 64

int pcColour(const VTermScreen* screen, VTermColor colour) {
  // Read before the conversion, which overwrites the index with RGB values in the same union.
  // Brightness comes from the index because the components cannot tell it: index 9 at (255, 64,
  // 64) gives 4 for red, and bright adds 8, so 12.
  const bool bright = colour.indexed.idx >= 8;
  vterm_screen_convert_color_to_rgb(screen, &colour);
  return (colour.rgb.blue >= kComponentOn ? 1 : 0) + (colour.rgb.green >= kComponentOn ? 2 : 0) +
         (colour.rgb.red >= kComponentOn ? 4 : 0) + (bright ? 8 : 0);
}

VTermScreenCell cellAt(const VTermScreen* screen, int row, int column) {
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen, VTermPos{row - 1, column - 1}, &cell);
  return cell;
}

// How many bytes at the end of `bytes` start a UTF-8 character that is not
// complete yet.
std::size_t unfinishedUtf8(std::string_view bytes) {
  constexpr std::size_t kLongest = 4;
  for (std::size_t back = 1; back <= std::min(kLongest, bytes.size()); ++back) {
    const auto byte = static_cast<unsigned char>(bytes[bytes.size() - back]);
    if ((byte & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    // Bytes ending in E2 94 stop here with back = 2 and length 3, so 2 are held; once 80 has
    // followed, back is 3 and nothing is held. An ASCII byte has length 1 and is never held.
    const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
    return length > back ? back : 0;
  }
  // Reached for empty input or four continuation bytes in a row: no start is in reach that could
  // still be completed, so they are passed on as they are.
  return 0;
}

}  // namespace

std::string utf8FromCp437(std::string_view bytes) {
  iconv_t converter = iconv_open("UTF-8", "CP437");
  if (converter == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("no CP437 converter");
  // A copy, because iconv takes a pointer to non-const input.
  std::string in(bytes);
  std::string out(in.size() * 4, '\0');  // no CP437 glyph takes more than 3 bytes
  char* from = in.data();
  std::size_t fromLeft = in.size();
  char* to = out.data();
  std::size_t toLeft = out.size();
  const std::size_t done = iconv(converter, &from, &fromLeft, &to, &toLeft);
  // Closed before the result is checked, so the converter is released on the failing path too.
  iconv_close(converter);
  if (done == static_cast<std::size_t>(-1)) throw std::runtime_error("not CP437");
  // iconv has lowered toLeft by what it wrote: 2 input bytes give room for 8, and if 3 are left, 5
  // are kept.
  out.resize(out.size() - toLeft);
  return out;
}

VtermScreen::VtermScreen(int rows, int columns)
    : rows_(rows), columns_(columns), vt_(vterm_new(rows, columns)) {
  vterm_set_utf8(vt_, 1);
  screen_ = vterm_obtain_screen(vt_);
  // Static because libvterm keeps the pointer and does not copy the table. All instances share it,
  // and `this`, passed along as user data, tells them apart.
  static const VTermScreenCallbacks kCallbacks = [] {
    VTermScreenCallbacks callbacks{};
    // The lambda turns libvterm's types into the int and const void* of onTermProp, so the header
    // can do without vterm.h.
    callbacks.settermprop = [](VTermProp prop, VTermValue* value, void* self) {
      return onTermProp(prop, value, self);
    };
    callbacks.bell = &VtermScreen::onBell;
    return callbacks;
  }();
  vterm_screen_set_callbacks(screen_, &kCallbacks, this);
  // libvterm keeps no stack of titles: XTWINOPS comes here.
  static const VTermParserCallbacks kFallbacks = [] {
    VTermParserCallbacks callbacks{};
    callbacks.csi = &VtermScreen::onCsi;
    return callbacks;
  }();
  vterm_screen_set_unrecognised_fallbacks(screen_, &kFallbacks, this);
  // Comes after the callbacks are set, so that the properties the reset puts in place are reported
  // to this object.
  vterm_screen_reset(screen_, 1);
}

VtermScreen::~VtermScreen() {
  // Frees the screen as well, which belongs to the VTerm; screen_ must not be released separately.
  vterm_free(vt_);
}

int VtermScreen::onTermProp(int prop, const void* value, void* self) {
  VtermScreen& term = *static_cast<VtermScreen*>(self);
  const VTermValue& v = *static_cast<const VTermValue*>(value);
  if (prop == VTERM_PROP_CURSORVISIBLE) term.cursorVisible_ = v.boolean;
  if (prop == VTERM_PROP_MOUSE) term.mouse_ = v.number;
  // A null string has to become an empty title, as a std::string cannot be assigned from a null
  // pointer.
  if (prop == VTERM_PROP_TITLE) term.title_ = v.string != nullptr ? v.string : "";
  return 1;
}

int VtermScreen::onCsi(const char* leader, const long args[], int count, const char* intermediates,
                       char command, void* self) {
  VtermScreen& term = *static_cast<VtermScreen*>(self);
  constexpr long kPushTitle = 22;
  constexpr long kPopTitle = 23;
  // Only a plain CSI ... t is taken; returning 0 tells libvterm that the sequence was not handled
  // here.
  if (command != 't' || leader != nullptr || intermediates != nullptr || count < 1) return 0;
  if (args[0] == kPushTitle) term.titles_.push_back(term.title_);
  // With title "A", a push, a new title "B" and a pop bring back "A". A pop without a push leaves
  // the title alone.
  if (args[0] == kPopTitle && !term.titles_.empty()) {
    term.title_ = term.titles_.back();
    term.titles_.pop_back();
  }
  return 1;
}

std::string VtermScreen::clickAt(int row, int column) {
  char buffer[256];
  // Empties the output buffer first, so the result holds nothing from before the click. Answers
  // still waiting there are lost, so a test that wants them calls takeAnswers beforehand.
  while (vterm_output_read(vt_, buffer, sizeof buffer) > 0) {
  }
  // The button calls carry no position, so the pointer has to be moved there first.
  vterm_mouse_move(vt_, row - 1, column - 1, VTERM_MOD_NONE);
  vterm_mouse_button(vt_, 1, true, VTERM_MOD_NONE);
  vterm_mouse_button(vt_, 1, false, VTERM_MOD_NONE);
  std::string sent;
  for (std::size_t n; (n = vterm_output_read(vt_, buffer, sizeof buffer)) > 0;)
    sent.append(buffer, n);
  return sent;
}

std::string VtermScreen::takeAnswers() {
  char buffer[256];
  std::string answers;
  for (std::size_t n; (n = vterm_output_read(vt_, buffer, sizeof buffer)) > 0;)
    answers.append(buffer, n);
  return answers;
}

int VtermScreen::onBell(void* self) {
  ++static_cast<VtermScreen*>(self)->bells_;
  return 1;
}

void VtermScreen::feed(std::string_view bytes) {
  unfed_ += bytes;
  // If "a" and E2 arrive, "a" is written and E2 stays in unfed_; when 94 80 follows, all three
  // bytes go in together.
  const std::size_t held = unfinishedUtf8(unfed_);
  vterm_input_write(vt_, unfed_.data(), unfed_.size() - held);
  vterm_screen_flush_damage(screen_);
  unfed_.erase(0, unfed_.size() - held);
}

void VtermScreen::resize(int rows, int columns) {
  vterm_set_size(vt_, rows, columns);
  vterm_screen_flush_damage(screen_);
  // Kept in step with the emulator, since text stops at columns_.
  rows_ = rows;
  columns_ = columns;
}

char32_t VtermScreen::glyph(int row, int column) const {
  const VTermScreenCell cell = cellAt(screen_, row, column);
  return cell.chars[0] == 0 ? U' ' : static_cast<char32_t>(cell.chars[0]);
}

std::string VtermScreen::text(int row, int column, int length) const {
  std::string s;
  // Stops at the right edge instead of padding: 5 cells from column 78 of 80 give 3.
  for (int c = column; c < column + length && c <= columns_; ++c) {
    console::cp437::appendUtf8(s, glyph(row, c));
  }
  return s;
}

std::optional<PcColours> VtermScreen::colours(int row, int column) const {
  const VTermScreenCell cell = cellAt(screen_, row, column);
  if (!VTERM_COLOR_IS_INDEXED(&cell.fg) || !VTERM_COLOR_IS_INDEXED(&cell.bg)) return std::nullopt;
  // Default colours carry a flag of their own beside the kind of colour, so the check for indexed
  // colours does not rule them out.
  if (VTERM_COLOR_IS_DEFAULT_FG(&cell.fg) || VTERM_COLOR_IS_DEFAULT_BG(&cell.bg)) {
    return std::nullopt;
  }
  // Indexes from 16 up belong to the 256-colour palette and have no PC number; pcColour would
  // still make one up from their components.
  if (cell.fg.indexed.idx >= 16 || cell.bg.indexed.idx >= 16) return std::nullopt;
  return PcColours{pcColour(screen_, cell.fg), pcColour(screen_, cell.bg), cell.attrs.blink != 0};
}

std::optional<DirectColours> VtermScreen::directColours(int row, int column) const {
  const VTermScreenCell cell = cellAt(screen_, row, column);
  if (!VTERM_COLOR_IS_RGB(&cell.fg) || !VTERM_COLOR_IS_RGB(&cell.bg)) return std::nullopt;
  const auto value = [](const VTermColor& c) {
    // Red AA, green 55 and blue 00 give 0xAA5500, the layout of kCgaRgb.
    return (std::uint32_t{c.rgb.red} << 16) | (std::uint32_t{c.rgb.green} << 8) | c.rgb.blue;
  };
  return DirectColours{value(cell.fg), value(cell.bg), cell.attrs.blink != 0};
}

bool VtermScreen::hasDefaultPen(int row, int column) const {
  const VTermScreenCell cell = cellAt(screen_, row, column);
  return VTERM_COLOR_IS_DEFAULT_FG(&cell.fg) && VTERM_COLOR_IS_DEFAULT_BG(&cell.bg) &&
         cell.attrs.blink == 0;
}

bool VtermScreen::hasDefaultColours(int row, int column) const {
  const VTermScreenCell cell = cellAt(screen_, row, column);
  return VTERM_COLOR_IS_DEFAULT_FG(&cell.fg) && VTERM_COLOR_IS_DEFAULT_BG(&cell.bg);
}

VtermScreen::Attributes VtermScreen::attributes(int row, int column) const {
  const VTermScreenCell cell = cellAt(screen_, row, column);
  return {cell.attrs.bold != 0, cell.attrs.italic != 0, cell.attrs.blink != 0,
          cell.attrs.reverse != 0};
}

std::string VtermScreen::sentFor(int key) {
  char buffer[256];
  while (vterm_output_read(vt_, buffer, sizeof buffer) > 0) {
  }
  // The emulator's modes choose the bytes: Up is ESC [ A normally and ESC O A once application
  // cursor keys are on.
  vterm_keyboard_key(vt_, static_cast<VTermKey>(key), VTERM_MOD_NONE);
  std::string sent;
  for (std::size_t n; (n = vterm_output_read(vt_, buffer, sizeof buffer)) > 0;)
    sent.append(buffer, n);
  return sent;
}

std::string VtermScreen::upKey() {
  return sentFor(VTERM_KEY_UP);
}

std::string VtermScreen::keypadEnterKey() {
  return sentFor(VTERM_KEY_KP_ENTER);
}

console::Cursor VtermScreen::cursor() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  // libvterm counts from 0, hence the + 1. Visibility is not part of the position, so it comes
  // from the flag onTermProp last set.
  return console::Cursor{pos.row + 1, pos.col + 1, cursorVisible_};
}

bool hasColoursOf(const VtermScreen& term, int row, int col, std::uint8_t attr,
                  console::Palette palette) {
  const int fg = console::foregroundOf(attr);
  const int bg = console::backgroundOf(attr);
  const bool blink = console::blinksIn(attr);
  if (palette == console::Palette::Cga) {
    // The expected side holds a value, so a cell for which directColours returns nothing compares
    // unequal.
    return term.directColours(row, col) ==
           std::optional<DirectColours>{{kCgaRgb[static_cast<std::size_t>(fg)],
                                         kCgaRgb[static_cast<std::size_t>(bg)], blink}};
  }
  return term.colours(row, col) == std::optional<PcColours>{{fg, bg, blink}};
}

bool hasBackgroundOf(const VtermScreen& term, int row, int col, std::uint8_t attr,
                     console::Palette palette) {
  const int bg = console::backgroundOf(attr);
  if (palette == console::Palette::Cga) {
    const std::optional<DirectColours> colours = term.directColours(row, col);
    // The foreground is left out because a blank does not show it. A cell without direct colours
    // fails the first test, before its fields are read.
    return colours && colours->background == kCgaRgb[static_cast<std::size_t>(bg)] &&
           !colours->blink;
  }
  const std::optional<PcColours> colours = term.colours(row, col);
  return colours && colours->background == bg && !colours->blink;
}

}  // namespace testing_support
