// The main loop: the menu, the form it leads to, the menu again, until the
// candidate quits.
#include <optional>

#include "catalogue/catalogue.hpp"
#include "forms/form.hpp"
#include "menu/menu.hpp"

namespace menu {

int runProgram(console::Console& console, forms::FileSystem& fs) {
  forms::ReplacingStore store(fs);
  return runProgram(console, store);
}

int runProgram(console::Console& console, forms::ApplicationStore& store,
               const forms::Prefill& prefill) {
  try {
    // Shared by the sweep and a form's summary section, which counts its
    // rows with it; the tables are kept for the whole run.
    int titleColumn = kFirstTitleColumn;
    forms::FormTables tables;

    MenuChoice choice = runMenu(console, true, titleColumn);
    while (const auto kind = catalogue::formOf(choice)) {
      if (const auto refusal = store.refusal(*kind)) {
        showRefusal(console, *refusal);
      } else {
        forms::runForm(console, *kind, tables, titleColumn, store, prefill);
      }
      choice = runMenu(console, false, titleColumn);
    }
    showClosingScreen(console);
  } catch (const console::ProgramEnd& end) {
    return end.status;
  }
}

}  // namespace menu
