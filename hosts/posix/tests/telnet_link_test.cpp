// The telnet protocol taken out of a client's bytes, however the reads cut
// them: what is left are the keys, and the window size is the client's.
#include "hosts/posix/telnet_link.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using hosts::posix::TelnetLink;

// One row of the table: the reads go in order into a single link, and the keys they yield are
// joined before comparing. The size is nullopt where the client reported none.
struct ReceiveCase {
  const char* name;
  std::vector<std::string> reads;  // as the connection delivers them
  std::string keys;
  std::optional<console::TerminalSize> size;
};

// Builds the string byte by byte, so a 0x00 inside a command is kept; a plain literal turned into
// a string would end there.
std::string bytes(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) out += static_cast<char>(v);
  return out;
}

TEST(TelnetLink, TakesTheProtocolOutOfTheKeys) {
  // Each dimension is two bytes, high byte first, columns before rows: 0x00 0x50 is 80, 0x00 0x18
  // is 24. TerminalSize takes rows first, hence {24, 80}. The three-read case below cuts this
  // after IAC SB and again between the two bytes of the row count.
  const std::string naws80x24 = bytes({0xff, 0xfa, 0x1f, 0x00, 0x50, 0x00, 0x18, 0xff, 0xf0});
  const ReceiveCase cases[] = {
      {"DO SGA is no Ctrl+C", {bytes({0xff, 0xfd, 0x03}) + "a"}, "a", std::nullopt},
      {"a window size is no key", {naws80x24 + "b"}, "b", console::TerminalSize{24, 80}},
      {"a window size cut over three reads",
       {naws80x24.substr(0, 2), naws80x24.substr(2, 4), naws80x24.substr(6) + "c"},
       "c",
       console::TerminalSize{24, 80}},
      {"a window size of 255 columns, its 0xFF doubled",
       {bytes({0xff, 0xfa, 0x1f, 0x00, 0xff, 0xff, 0x00, 0x19, 0xff, 0xf0})},
       "",
       console::TerminalSize{25, 255}},
      {"IAC IAC is the byte 0xFF",
       {bytes({'x', 0xff, 0xff, 'y'})},
       bytes({'x', 0xff, 'y'}),
       std::nullopt},
      {"CR LF is one Enter", {"ab\r\ncd\r\n"}, "ab\rcd\r", std::nullopt},
      {"CR NUL is one Enter", {std::string("ab\r\0cd", 6)}, "ab\rcd", std::nullopt},
      {"CR and its LF in two reads", {"ab\r", "\ncd"}, "ab\rcd", std::nullopt},
      {"a lone LF stays", {"a\nb"}, "a\nb", std::nullopt},
      {"CR CR LF is two Enters", {"\r\r\n"}, "\r\r", std::nullopt},
      {"a go-ahead and a NOP are nothing",
       {bytes({'a', 0xff, 0xf9, 0xff, 0xf1, 'b'})},
       "ab",
       std::nullopt},
  };
  for (const ReceiveCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new link for each case, since a half-read command, a pending CR or a window size lasts
    // from one receive to the next.
    TelnetLink link(TelnetLink::Start::AlreadyNegotiated);
    std::string keys;
    for (const std::string& read : c.reads) keys += link.receive(read);
    EXPECT_EQ(keys, c.keys);
    EXPECT_EQ(link.windowSize(), c.size);
  }
}

TEST(TelnetLink, DoublesTheByteFFOfOutput) {
  TelnetLink link(TelnetLink::Start::AlreadyNegotiated);
  // A single 0xFF in the output would be read by the client as the start of a command.
  EXPECT_EQ(link.send(bytes({'a', 0xff, 'b'})), bytes({'a', 0xff, 0xff, 'b'}));
}

TEST(TelnetLink, NegotiatesAtConnectOnlyWhenItIsTheService) {
  TelnetLink service(TelnetLink::Start::Negotiate);
  // The whole string is compared, so the order of the seven requests counts too.
  EXPECT_EQ(service.takeReplies(),
            bytes({0xff, 0xfb, 0x01, 0xff, 0xfb, 0x03, 0xff, 0xfd, 0x03, 0xff, 0xfd,
                   0x1f, 0xff, 0xfd, 0x18, 0xff, 0xfb, 0x00, 0xff, 0xfd, 0x00}));
  TelnetLink door(TelnetLink::Start::AlreadyNegotiated);
  EXPECT_EQ(door.takeReplies(), "");
  // A client that will tell its terminal type is asked, and told.
  service.receive(bytes({0xff, 0xfb, 0x18}));
  // The opening requests were taken above, so only the answer to WILL TTYPE is left: the
  // subnegotiation asking for the type.
  EXPECT_EQ(service.takeReplies(), bytes({0xff, 0xfa, 0x18, 0x01, 0xff, 0xf0}));
  service.receive(bytes({0xff, 0xfa, 0x18, 0x00}) + "ANSI" + bytes({0xff, 0xf0}));
  EXPECT_EQ(service.terminalType(), "ANSI");
}

TEST(TelnetLink, AResizeIsTakenOnceAndOnlyWhenTheSizeChanges) {
  TelnetLink link(TelnetLink::Start::Negotiate);
  link.receive(bytes({0xff, 0xfa, 0x1f, 0x00, 0x50, 0x00, 0x19, 0xff, 0xf0}));
  EXPECT_FALSE(link.takeResize()) << "80x25 is the size it was taken for";
  // 0x84 is 132 columns and 0x2b is 43 rows.
  link.receive(bytes({0xff, 0xfa, 0x1f, 0x00, 0x84, 0x00, 0x2b, 0xff, 0xf0}));
  EXPECT_TRUE(link.takeResize());
  EXPECT_FALSE(link.takeResize());
  EXPECT_EQ(link.windowSize(), (console::TerminalSize{43, 132}));
}

}  // namespace
