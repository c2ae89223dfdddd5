// Plain mode: the menu and the forms line by line, for screen readers,
// braille displays and scripts. No picture, no cursor movement, no colour:
// the menu is a numbered list, each question a line, each answer a line
// read with the terminal's own line editing. The same answers give the same
// application file, byte for byte, as the full-screen form writes.
#pragma once

#include <string>
#include <string_view>

#include "forms/application_store.hpp"
#include "forms/file_system.hpp"
#include "plain/charset.hpp"

namespace plain {

enum class InputStatus {
  Line,
  End,          // no line will come again
  Interrupted,  // the user broke off the program (Ctrl+C)
  SessionOver,  // the session's idle or time limit ended it
};

struct InputLine {
  InputStatus status = InputStatus::End;
  std::string bytes;  // without the line end
  bool cut = false;   // longer than the reader keeps: the rest was dropped
};

// Standard input and output as plain mode uses them.
class LineIo {
 public:
  virtual ~LineIo() = default;
  virtual InputLine readLine() = 0;
  // A line that begins with `typed` standing in it, ready to be edited, for
  // a reader that echoes and edits the line itself; the others cannot type
  // for the user and read the line as it comes.
  virtual InputLine readLineTyped(std::string_view typed) {
    static_cast<void>(typed);
    return readLine();
  }
  // The program's texts. False when they cannot be written: the host has
  // then said why in one line on its error output, and plain mode ends.
  virtual bool write(std::string_view bytes) = 0;
  // Refusals and failures.
  virtual void writeError(std::string_view bytes) = 0;
};

// Runs the menu and the forms until Quit or the end of input at the menu
// (status 0), the end of input within a form (1, nothing written), a file
// failure or an output that cannot be written (1) or a break (130).
int runPlainMode(LineIo& io, Charset charset, forms::FileSystem& fs);
// The same, saving into `store`: a form it turns away is told in one line
// and the list comes back. `prefill` stands typed in the handle and real
// name lines where `io` can type it.
int runPlainMode(LineIo& io, Charset charset, forms::ApplicationStore& store,
                 const forms::Prefill& prefill = {});

}  // namespace plain
