// The background of every question screen: the ZEPHRiON logo in white
// fading to light gray with speed lines trailing to the right, the rule on
// row 8, and blank rows 9-25 for the question, the answer and the summary.
#include <array>
#include <cstdint>

#include "images/art.hpp"
#include "images/image.hpp"

namespace images {

namespace {

// Colour keys (art::kPalette): W white, g light gray, d dark gray, on black;
// G light gray and X white on light gray; a blank key is a space on black.
// clang-format off
constexpr std::array<art::Row, 25> kFormRows{{
    // Columns:
    //  1   .    1    .    2    .    3    .    4    .    5    .    6    .    7    .    8
    {u8"      ██████ ██████ █████▄ ██  ██ █████▄ ▄▄ ▄████▄ ██▄ ██ ▀▀▀▀▀▀▀▀▀▀▀▀▀▀        ",
       "      WWWWWW WWWWWW WWWWWW WW  WW WWWWWW WW WWWWWW WWW WW WWWWWWWWWWWWWW        "},  // 1
    {u8"          ▄█ ██     ██  ██ ██  ██ ██  ██ ▀▀ ██  ██ ███ ██ ▀▀▀▀▀▀▀▀▀▀▀▀▀         ",
       "          WW WW     WW  WW WW  WW WW  WW WW WW  WW WWW WW WWWWWWWWWWWWW         "},  // 2
    {u8"         ▄▓▀ ▓▓     ▓▓  ▓▓ ▓▓  ▓▓ ▓▓  ▓▓ ▄▄ ▓▓  ▓▓ ▓▓▓ ▓▓ ▀▀▀▀▀▀▀▀▀▀▀           ",
       "         WXW XX     XX  XX XX  XX XX  XX WW XX  XX XXX XX WWWWWWWWWWW           "},  // 3
    {u8"        ▄▒▀  ▒▒▒▒▒  ▒▒▒▒▒▀ ▒▒▒▒▒▒ ▒▒▒▒▒▀ ▒▒ ▒▒  ▒▒ ▒▒▀▄▒▒ ▀▀▀▀▀▀▀▀▀▀            ",
       "        gXg  XXXXX  XXXXXg XXXXXX XXXXXg XX XX  XX XXggXX gggggggggg            "},  // 4
    {u8"       ▄░▀   ░░     ░░     ░░  ░░ ░░ ▀░▄ ░░ ░░  ░░ ░░ ░░░ ▀▀▀▀▀▀▀▀              ",
       "       gXg   XX     XX     XX  XX XX gXg XX XX  XX XX XXX gggggggg              "},  // 5
    {u8"      ▄ ▀                                                 ▀▀▀▀▀▀                ",
       "      gGg    GG     GG     GG  GG GG  GG GG GG  GG GG GGG gggggg                "},  // 6
    {u8"      ██████ ██████ ██     ██  ██ ██  ██ ██ ▀████▀ ██ ▀██ ▀▀▀▀                  ",
       "      gggggg gggggg gg     gg  gg gg  gg gg gggggg gg ggg gggg                  "},  // 7
    {u8"────────────────────────────────────────────────────────────────────────────────",
       "dddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddd"},  // 8
    {u8"                                                                                ",
       "                                                                                "},  // 9
    {u8"                                                                                ",
       "                                                                                "},  // 10
    {u8"                                                                                ",
       "                                                                                "},  // 11
    {u8"                                                                                ",
       "                                                                                "},  // 12
    {u8"                                                                                ",
       "                                                                                "},  // 13
    {u8"                                                                                ",
       "                                                                                "},  // 14
    {u8"                                                                                ",
       "                                                                                "},  // 15
    {u8"                                                                                ",
       "                                                                                "},  // 16
    {u8"                                                                                ",
       "                                                                                "},  // 17
    {u8"                                                                                ",
       "                                                                                "},  // 18
    {u8"                                                                                ",
       "                                                                                "},  // 19
    {u8"                                                                                ",
       "                                                                                "},  // 20
    {u8"                                                                                ",
       "                                                                                "},  // 21
    {u8"                                                                                ",
       "                                                                                "},  // 22
    {u8"                                                                                ",
       "                                                                                "},  // 23
    {u8"                                                                                ",
       "                                                                                "},  // 24
    {u8"                                                                                ",
       "                                                                                "},  // 25

}};
// clang-format on

constexpr auto kFormImage = art::build<80>(kFormRows);

}  // namespace

// The picture is built during compilation, so a call only hands out an address. The array has
// static storage: the pointer stays valid for the whole run, and the caller neither frees it nor
// writes through it. The array is 4006 bytes long, the header and then 80 x 25 x 2 = 4000 bytes of
// cells. An edit to kFormRows reaches the screen through here with no other change, as long as
// each row keeps the 80 cells given to build(); a wider or narrower row does not compile.
const std::uint8_t* formImage() {
  // showImage() steps back kHeaderBytes from this pointer to read the size, so the two must agree
  // on the constant. The bytes it finds there are 80 0 for the width, 25 0 for the height and 160
  // 15 for the length, as 15 x 256 + 160 = 4000. Without the addition it would read its size from
  // memory in front of the array and draw the header as three stray cells. Shown from offset 0,
  // the last row starts at byte 24 x 160 = 3840 and ends exactly at the buffer's end, so nothing
  // is clipped.
  return kFormImage.data() + kHeaderBytes;
}

}  // namespace images
