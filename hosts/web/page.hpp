// The page's side of the host, written in JavaScript (library.js): the
// canvas, the keys, the sound, the screen reader's live region, the text
// version, downloads and the offer to start again. The waits suspend the
// program through Asyncify, so the page stays responsive and nothing spins
// while the program waits.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// Tells the page where the frame's pixels, the cells they show and the font
// lie in memory, the host to hand back to the calls below, and the table of
// named keys (keys.hpp: "name=number" lines, `keyNamesSize` bytes).
void appgen_page_attach(void* host, const std::uint8_t* pixels, const std::uint8_t* cells,
                        const std::uint8_t* font, const char* keyNames, std::size_t keyNamesSize);

// Copies the rectangle of the frame onto the canvas, and places the cursor:
// an underline in `cursorColour` (0xRRGGBB) while `cursorVisible`.
// `blinking` says whether any cell blinks.
void appgen_page_show(int x, int y, int width, int height, int cursorRow, int cursorCol,
                      int cursorVisible, std::int32_t cursorColour, int blinking);

// The next key the page holds, or kNoKey (keys.hpp); never waits.
std::int32_t appgen_page_take_key();

// Waits at most `milliseconds` for a key; kNoKey when none came.
std::int32_t appgen_page_wait_key(std::int32_t milliseconds);

// Puts a key at the end of the page's queue, as if it had been typed.
void appgen_page_push_key(std::int32_t reported);

void appgen_page_beep();

// Adds `text` (one line of UTF-8, `size` bytes) to the page's live region,
// for a screen reader.
void appgen_page_announce(const char* text, std::size_t size);

// Which version of the page the candidate asked for: kScreenVersion or
// kTextVersion.
int appgen_page_version();

// The text version: waits for the next line typed into its input line and
// copies at most `capacity` bytes of it (UTF-8) to `line`. Returns the
// line's whole length in bytes.
int appgen_page_wait_line(char* line, int capacity);

// The text version: adds `size` bytes of UTF-8 text to the page, as the
// program's own text or, with `error`, as a refusal or a failure.
void appgen_page_write_text(const char* text, std::size_t size, int error);

// The program has ended with `status`: the page offers to start again, and
// this returns once the candidate has asked for it.
void appgen_page_wait_restart(int status);

// Offers `size` bytes as a download named `name` (UTF-8, `nameSize` bytes).
void appgen_page_download(const char* name, std::size_t nameSize, const std::uint8_t* bytes,
                          std::size_t size);

// Called by the page: its blink timer, a tap on the cell at `row`, `col`
// (true when the tap was a menu key), the choice of cell width (8 or 9
// dots) and that of colour or none.
void appgen_frame_blink(void* host, int shown);
int appgen_tap(void* host, int row, int col);
void appgen_set_cell_width(void* host, int cellWidth);
void appgen_set_mono(void* host, int mono);
}

namespace hosts::web {

inline constexpr int kScreenVersion = 0;
inline constexpr int kTextVersion = 1;

}  // namespace hosts::web
