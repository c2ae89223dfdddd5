// The menu's background: the ZEPHRiON logo under a blue band, framed by
// metal ornaments, the title bar on row 12, the menu box on rows 14-20, the
// status bar on rows 22-23 and the credits on row 25. The menu prints its
// title into the bar, its items into the box and its hint into the status
// bar; the light gray blocks there look the same as blanks on light gray.
#include <array>
#include <cstdint>

#include "images/art.hpp"
#include "images/image.hpp"

namespace images {

namespace {

// Colour keys (art::kPalette): W white, g light gray, d dark gray, b blue,
// l light blue, m magenta, p light magenta, all on black; G light gray, x dark
// gray and X white on light gray; B light blue on blue; M dark gray on
// magenta; a blank key is a space on black.
// clang-format off
constexpr std::array<art::Row, 25> kMenuRows{{
    // Columns:
    //  1   .    1    .    2    .    3    .    4    .    5    .    6    .    7    .    8
    {u8"                                                                                ",
       "                                                                                "},  // 1
    {u8"                                                                                ",
       "                                                                                "},  // 2
    {u8"      ▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄       ",
       "      bbbblllllllllllllllllllllllllllllllllllllllllllllllllllllllllllbbbb       "},  // 3
    {u8"  ▄▄▄▄█▒▒▒▒▒▓█▓▒▒▒▒▒▒▒▒▒▓█▓▒▒▒▒▒▒▒▒▒▓█▓▒▒▒▒▒▒▒▒▒▓█▓▒▒▒▒▒▒▒▒▒▓█▓▒▒▒▒▒▒▒▒▒█▄▄▄▄   ",
       "  bbbllBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBllbbb   "},  // 4
    {u8" █▓░░░░░░░▒▓█▓▒░░░░░░░▒▓█▓▒░░░░░░░▒▓█▓▒░░░░░░░▒▓█▓▒░░░░░░░▒▓█▓▒░░░░░░░▒▓█▓▒░▓█  ",
       " bBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBb  "},  // 5
    {u8" █ ░▒▓█      ██████░██████░█████▄░██  ██░█████▄░▀▀░▄████▄░██▄ ██        ▓▒░  █  ",
       " WGxxxd      mmmmmmBmmmmmmBmmmmmmBmm  mmBmmmmmmBmmBmmmmmmBmmm mm        XXXGGd  "},  // 6
    {u8" █  ░▒▓█        ▄░░▓░░    ▓░░  ░░▓░░  ░░▓░░  ░░▓▄▄▓░░  ░░▓░░░ ░░       ▓▒░   █  ",
       " WGGxxxd        mMMbMM    bMM  MMbMM  MMbMM  MMbmmbMM  MMbMMM MM       XXXGGGd  "},  // 7
    {u8" █   ░▒▓█     ▄▒▒▀ ░▒▒▒▒▒ ░▒▒▒▒▒▀░▒▒▒▒▒▒░▒▒▒▒▒▀░▒▒░▒▒  ▒▒░▒▒▒▒▒▒      ▓▒░    █  ",
       " WGGGxxxd     mMMm bMMMMM bMMMMMmbMMMMMMbMMMMMmbMMbMM  MMbMMMMMM      XXXGGGGd  "},  // 8
    {u8" █▒   ░▒▓█   ▓▓▀    ▓▓     ▓▓     ▓▓  ▓▓ ▓▓ ▀▓▄ ▓▓ ▓▓  ▓▓ ▓▓ ▓▓▓     ▓▒░    ▒█  ",
       " WBGGGxxxd   MMd    MM     MM     MM  MM MM dMd MM MM  MM MM MMM     XXXGGGGBd  "},  // 9
    {u8" █▓░   ░▒▓█  ██████ ██████ ██     ██  ██ ██  ██ ██ ▀████▀ ██ ▀██    ▓▒░    ░▓█  ",
       " WBBGGGxxxd  dddddd dddddd dd     dd  dd dd  dd dd dddddd dd ddd    XXXGGGGBBd  "},  // 10
    {u8" █▓▒░   ░▒▓█ ▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄   ▓▒░    ░▒▓█  ",
       " WBBBGGGxxxd WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW   XXXGGGGBBBd  "},  // 11
    {u8" █████████░░██████████████████████████████████████████████████████░██░████████  ",
       " Wggggggggxxggggggggggggggggggggggggggggggggggggggggggggggggggggggxggxgggggggd  "},  // 12
    {u8" ████▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀  ",
       " Wggdddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddd  "},  // 13
    {u8" █  █                                                                     ▓  █  ",
       " WXXx                                                                     xxxd  "},  // 14
    {u8" ████                                                                     ▒  █  ",
       " Wggd                                                                     xxxd  "},  // 15
    {u8" ████                                                                     ░  █  ",
       " Wggd                                                                     xxxd  "},  // 16
    {u8" ████                                                                     ░███  ",
       " Wggd                                                                     Xggd  "},  // 17
    {u8" ████                                                                     ▒███  ",
       " Wggd                                                                     Xggd  "},  // 18
    {u8" ▓███                                                                     ▓███  ",
       " Xggd                                                                     Xggd  "},  // 19
    {u8" ▒  █                                                                     ████  ",
       " XXXx                                                                     Wggd  "},  // 20
    {u8" ▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄████  ",
       " WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWggd  "},  // 21
    {u8" ▒░░████████████████████████████████████████████████████████████████████████ █  ",
       " XxxggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggGd  "},  // 22
    {u8" ░████████████████████████████████████████████████████████████████████████████  ",
       " xgggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggggd  "},  // 23
    {u8" ▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀  ",
       " ddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddd  "},  // 24
    {u8" ───── App Generator Coded By: Crimson Outcast ─── ANSi Menu By: Tanglor ─────  ",
       " dddddddmpddmpppppWWddmmppdmpgddmmppWWddmmppWWddddddmppddmppdmpgddmmppWWdddddd  "},  // 25

}};
// clang-format on

constexpr auto kMenuImage = art::build<80>(kMenuRows);

}  // namespace

const std::uint8_t* menuImage() {
  return kMenuImage.data() + kHeaderBytes;
}

}  // namespace images
