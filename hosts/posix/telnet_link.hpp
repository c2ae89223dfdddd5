// The telnet protocol on a caller's connection, through libtelnet: the
// bytes a telnet client sends are its keys with the protocol taken out
// (every IAC sequence stripped, IAC IAC the byte 0xFF, CR LF and CR NUL one
// Enter), and the window size it reports is the terminal's; the bytes the
// program writes go out with 0xFF doubled. The telnet service negotiates
// at connect (WILL ECHO, WILL SGA, DO SGA, DO NAWS, DO TTYPE, BINARY both
// ways); a door on a board's connection negotiates nothing again, and only
// answers what the client asks.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "console/terminal_frames.hpp"

struct telnet_t;
union telnet_event_t;

namespace hosts::posix {

class TelnetLink {
 public:
  enum class Start { Negotiate, AlreadyNegotiated };
  explicit TelnetLink(Start start);
  ~TelnetLink();
  TelnetLink(const TelnetLink&) = delete;
  TelnetLink& operator=(const TelnetLink&) = delete;

  // The keys in bytes from the connection.
  std::string receive(std::string_view bytes);
  // The bytes for the connection that carry `data`.
  std::string send(std::string_view data);
  // What the protocol itself has to send (the negotiation, answers to the
  // client), taken once.
  std::string takeReplies();

  // The window size the client reported, if any (NAWS).
  std::optional<console::TerminalSize> windowSize() const { return size_; }
  // Whether it changed since the last call.
  bool takeResize();
  // Whether the client has said whether it reports its size: refused it,
  // or reported one.
  bool sizeSettled() const { return sizeRefused_ || size_.has_value(); }
  // The client's terminal type, once it told (TTYPE).
  const std::optional<std::string>& terminalType() const { return terminalType_; }

 private:
  static void onEvent(telnet_t* telnet, telnet_event_t* event, void* self);
  void handle(const telnet_event_t& event);
  void data(std::string_view bytes);

  telnet_t* telnet_ = nullptr;
  std::string received_;  // keys from the current receive()
  std::string outgoing_;  // bytes for the connection
  bool afterCarriageReturn_ = false;
  std::optional<console::TerminalSize> size_;
  bool resized_ = false;
  bool sizeRefused_ = false;
  std::optional<std::string> terminalType_;
};

}  // namespace hosts::posix
