#include "forms/form.hpp"

namespace forms {

// The forms come next; until then choosing one leads straight back to the menu.
void runForm(console::Console&, FormKind, FormTables&, int&) {}

}  // namespace forms
