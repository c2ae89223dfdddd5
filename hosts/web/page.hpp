// The page's side of the host, written in JavaScript (library.js): the
// canvas, the keys, the sound, downloads and the offer to start again. The
// waits suspend the program through Asyncify, so the page stays responsive
// and nothing spins while the program waits.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// Tells the page where the frame's pixels, the cells they show and the font
// lie in memory, and the host to hand back to appgen_frame_blink.
void appgen_page_attach(void* host, const std::uint8_t* pixels, const std::uint8_t* cells,
                        const std::uint8_t* font);

// Copies the rectangle of the frame onto the canvas, and places the cursor:
// an underline in `cursorColour` (0xRRGGBB) while `cursorVisible`.
// `blinking` says whether any cell blinks.
void appgen_page_show(int x, int y, int width, int height, int cursorRow, int cursorCol,
                      int cursorVisible, std::int32_t cursorColour, int blinking);

// The next key the page holds, or kNoKey (keys.hpp); never waits.
std::int32_t appgen_page_take_key();

// Waits at most `milliseconds` for a key; kNoKey when none came.
std::int32_t appgen_page_wait_key(std::int32_t milliseconds);

void appgen_page_beep();

// The program has ended with `status`: the page offers to start again, and
// this returns once the candidate has asked for it.
void appgen_page_wait_restart(int status);

// Offers `size` bytes as a download named `name` (UTF-8, `nameSize` bytes).
void appgen_page_download(const char* name, std::size_t nameSize, const std::uint8_t* bytes,
                          std::size_t size);

// Called by the page's blink timer.
void appgen_frame_blink(void* host, int shown);
}
