// The main menu with its sweeping title, the main loop and the closing screen.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <optional>
#include <string_view>

#include "catalogue/catalogue.hpp"
#include "console/console.hpp"
#include "forms/application_store.hpp"
#include "forms/file_system.hpp"
#include "forms/form.hpp"

namespace menu {

// The menu's choices are the catalogue's.
using catalogue::MenuChoice;

inline constexpr int kFirstTitleColumn = 20;

// The pause between two steps of the title's sweep; a key pressed during
// it is answered at the next step.
inline constexpr auto kSweepTick = std::chrono::milliseconds(25);

// Where the items stand, for a host that lets a pointer choose one: item k
// (0 for the first) on row kFirstItemRow + k, its label and the highlight
// bar from kItemColumn, kItemWidth columns wide.
inline constexpr int kFirstItemRow = 15;
inline constexpr int kItemCount = 5;
inline constexpr int kItemColumn = 25;
inline constexpr int kItemWidth = 31;

// Draws the menu and runs the title sweep until a choice is made. With
// `firstStart`, `titleColumn` is first set to 20; otherwise it keeps its value.
MenuChoice runMenu(console::Console& console, bool firstStart, int& titleColumn);

// Shows the closing screen and ends the program.
[[noreturn]] void showClosingScreen(console::Console& console);

// The main loop: the menu, the forms it leads to, and finally the closing
// screen; the forms write their files through `fs`. Returns the exit status
// once the program has ended.
int runProgram(console::Console& console, forms::FileSystem& fs);
// The same, saving into `store`, which may turn a form away before its first
// question: its one line is shown until a key is pressed, and the menu comes
// back. `prefill` stands typed in the handle and real name lines.
int runProgram(console::Console& console, forms::ApplicationStore& store,
               const forms::Prefill& prefill = {});

// The line of a form turned away, on the form's picture, until a key.
void showRefusal(console::Console& console, std::string_view line);

}  // namespace menu
