// The terminal's output as the VT display's byte sink. The program never
// waits in a write: what the output does not take at once waits here, and
// goes out as the key reader's wait finds room for it (waitingFor,
// sendWaiting). It writes to a terminal through a description of its own,
// opened without blocking, and to a socket with sends that do not wait, so
// the descriptor shared with the shell or the board keeps its flags on
// every way out, however the program ends. Also the terminal's size from
// the descriptor when it is a terminal, and the restore sequence handed to
// the emergency ways out.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "console/answer_pacer.hpp"
#include "console/terminal_frames.hpp"
#include "console/vt_display.hpp"
#include "hosts/posix/telnet_link.hpp"

namespace hosts::posix {

class TerminalOutput final : public console::ByteSink {
 public:
  explicit TerminalOutput(int output);
  ~TerminalOutput() override;
  TerminalOutput(const TerminalOutput&) = delete;
  TerminalOutput& operator=(const TerminalOutput&) = delete;

  // Takes `bytes` and sends what the output takes now; the rest waits.
  bool write(std::string_view bytes) override;
  // The error of the write that failed, or that nothing was written.
  std::string failure() const override;
  // 80x25 when the output is no terminal.
  console::TerminalSize size() override;
  void keepRestore(std::string_view restore) override;

  // The output is a telnet connection from now on: frames go out in its
  // protocol, and the size is the one the client reported.
  void useLink(TelnetLink* link);
  // The caller's line carries at most `baud` bits a second (ten a byte, as
  // on a serial line): a frame counts as gone once that time has passed.
  void paceTo(long baud);
  // The bytes written before have left: none waits here, the terminal has
  // answered the question sent after them (where it is asked), the output
  // queue is empty where the system shows it (TIOCOUTQ on a terminal,
  // SIOCOUTQ on a socket) and their time at the caller's rate has passed.
  bool drained() override;
  // Bytes of the protocol itself (its negotiation, its answers), as they
  // are; false when they could not be written.
  bool writeRaw(std::string_view bytes);

  // The terminal's answers come back in the keys: frames are paced by them
  // (console/answer_pacer.hpp) from now on, and the first question goes.
  void paceByAnswers();
  // After a frame, a repaint or a bell: asks the terminal when the pacer
  // says so.
  void askIfDue();
  void answered(int count);
  // Whether an answer of the terminal is still to come: it is waited for
  // before the terminal is handed back.
  bool answerDue();

  // The descriptor whose room the bytes waiting here need, or -1 when none
  // wait.
  int waitingFor() const;
  // Sends what the output takes now of the bytes waiting; false when the
  // output failed.
  bool sendWaiting();
  // Waits until every byte taken is written, or the output fails: before
  // the terminal is handed back.
  bool finish();

 private:
  // Writes `bytes` in the link's protocol, if there is one.
  bool writeFramed(std::string_view bytes);
  // Writes what the output takes now from `bytes`; how much, or -1 with
  // errno (EAGAIN: nothing fits now).
  long sendSome(std::string_view bytes);

  int output_;
  int writer_ = -1;  // a description of the terminal of our own that does not block
  bool outputIsTerminal_ = false;
  TelnetLink* link_ = nullptr;
  bool outputIsSocket_ = false;
  bool queueShown_ = false;  // whether the output's queue is worth asking
  std::string waiting_;      // taken, not yet written
  bool pacedByAnswers_ = false;
  bool askedOnce_ = false;
  console::AnswerPacer pacer_;
  std::size_t sinceQuestion_ = 0;  // bytes taken since the last question
  double bytesPerSecond_ = 0;      // 0: no rate known
  std::chrono::steady_clock::time_point busyUntil_{};
  int error_ = 0;  // the error number of the write that failed
  bool failed_ = false;
};

}  // namespace hosts::posix
