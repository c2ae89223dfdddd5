#include "hosts/posix/telnet_link.hpp"

#include <libtelnet.h>

#include <array>

namespace hosts::posix {

namespace {

constexpr char kCarriageReturn = '\r';
constexpr char kLineFeed = '\n';
constexpr char kNul = '\0';
constexpr std::size_t kWindowSizeBytes = 4;
constexpr unsigned kByteBits = 8;

// What the program does and asks the client to do; anything else is
// refused. The client echoes nothing (the program draws every character),
// both sides go without go-aheads, and bytes are 8 bits both ways.
constexpr std::array<telnet_telopt_t, 6> kOptions{{
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_NAWS, TELNET_WONT, TELNET_DO},
    {TELNET_TELOPT_TTYPE, TELNET_WONT, TELNET_DO},
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {-1, 0, 0},
}};

struct Negotiation {
  unsigned char command;
  unsigned char option;
};
constexpr std::array<Negotiation, 7> kAtConnect{{
    {TELNET_WILL, TELNET_TELOPT_ECHO},
    {TELNET_WILL, TELNET_TELOPT_SGA},
    {TELNET_DO, TELNET_TELOPT_SGA},
    {TELNET_DO, TELNET_TELOPT_NAWS},
    {TELNET_DO, TELNET_TELOPT_TTYPE},
    {TELNET_WILL, TELNET_TELOPT_BINARY},
    {TELNET_DO, TELNET_TELOPT_BINARY},
}};

int sizeField(const char* bytes) {
  return (static_cast<unsigned char>(bytes[0]) << kByteBits) | static_cast<unsigned char>(bytes[1]);
}

}  // namespace

TelnetLink::TelnetLink(Start start) {
  telnet_ = telnet_init(kOptions.data(), &TelnetLink::onEvent, 0, this);
  if (telnet_ != nullptr && start == Start::Negotiate) {
    for (const Negotiation& n : kAtConnect) telnet_negotiate(telnet_, n.command, n.option);
  }
}

TelnetLink::~TelnetLink() {
  if (telnet_ != nullptr) telnet_free(telnet_);
}

std::string TelnetLink::receive(std::string_view bytes) {
  received_.clear();
  if (telnet_ != nullptr) telnet_recv(telnet_, bytes.data(), bytes.size());
  return std::move(received_);
}

std::string TelnetLink::send(std::string_view data) {
  if (telnet_ != nullptr) telnet_send(telnet_, data.data(), data.size());
  return takeReplies();
}

std::string TelnetLink::takeReplies() {
  std::string bytes = std::move(outgoing_);
  outgoing_.clear();
  return bytes;
}

bool TelnetLink::takeResize() {
  const bool resized = resized_;
  resized_ = false;
  return resized;
}

void TelnetLink::onEvent(telnet_t*, telnet_event_t* event, void* self) {
  static_cast<TelnetLink*>(self)->handle(*event);
}

void TelnetLink::handle(const telnet_event_t& event) {
  switch (event.type) {
    case TELNET_EV_DATA:
      data(std::string_view(event.data.buffer, event.data.size));
      break;
    case TELNET_EV_SEND:
      outgoing_.append(event.data.buffer, event.data.size);
      break;
    case TELNET_EV_WILL:
      // A client that will tell its terminal type is asked for it.
      if (event.neg.telopt == TELNET_TELOPT_TTYPE) telnet_ttype_send(telnet_);
      break;
    case TELNET_EV_WONT:
      if (event.neg.telopt == TELNET_TELOPT_NAWS) sizeRefused_ = true;
      break;
    case TELNET_EV_SUBNEGOTIATION:
      if (event.sub.telopt == TELNET_TELOPT_NAWS && event.sub.size == kWindowSizeBytes) {
        const console::TerminalSize size{sizeField(event.sub.buffer + 2),
                                         sizeField(event.sub.buffer)};
        // A client that cannot tell one side says 0: that side is as usual.
        const console::TerminalSize settled{size.rows > 0 ? size.rows : console::kRows,
                                            size.columns > 0 ? size.columns : console::kColumns};
        if (size_.value_or(console::kScreenSize) != settled) resized_ = true;
        size_ = settled;
      }
      break;
    case TELNET_EV_TTYPE:
      if (event.ttype.cmd == TELNET_TTYPE_IS && event.ttype.name != nullptr) {
        terminalType_ = event.ttype.name;
      }
      break;
    default:
      // Other commands (IAC NOP, go-aheads, an interrupt), warnings and
      // errors of the protocol carry no key.
      break;
  }
}

void TelnetLink::data(std::string_view bytes) {
  for (char c : bytes) {
    // CR LF and CR NUL are how a telnet client sends Enter: one key.
    if (afterCarriageReturn_ && (c == kLineFeed || c == kNul)) {
      afterCarriageReturn_ = false;
      continue;
    }
    afterCarriageReturn_ = c == kCarriageReturn;
    received_ += c;
  }
}

}  // namespace hosts::posix
