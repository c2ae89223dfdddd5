#include "console/key_decoder.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using console::kEscapeTimeout;
using console::Key;
using console::KeyDecoder;
using console::kUtf8Timeout;

const KeyDecoder::TimePoint kStart = KeyDecoder::TimePoint{} + std::chrono::hours(1);

std::vector<Key> takeAll(KeyDecoder& d) {
  std::vector<Key> keys;
  while (auto k = d.take()) keys.push_back(*k);
  return keys;
}

std::string describe(const std::vector<Key>& keys) {
  std::string s;
  for (const Key& k : keys) {
    s += k.kind == Key::Kind::Char       ? "char "
         : k.kind == Key::Kind::Extended ? "ext "
         : k.kind == Key::Kind::Mouse    ? "mouse "
                                         : "unmappable ";
    s += std::to_string(k.code);
    if (k.kind == Key::Kind::Mouse)
      s += " at " + std::to_string(k.row) + "," + std::to_string(k.col);
    s += "; ";
  }
  return s;
}

Key ch(char c) {
  return Key::character(static_cast<std::uint8_t>(c));
}

struct Case {
  const char* name;
  std::string bytes;
  std::vector<Key> keys;
};

const std::vector<Case> kCases = {
    // Up and Down.
    {"up, normal cursor keys", "\x1b[A", {Key::up()}},
    {"up, application cursor keys", "\x1bOA", {Key::up()}},
    {"down, normal cursor keys", "\x1b[B", {Key::down()}},
    {"down, application cursor keys", "\x1bOB", {Key::down()}},
    {"rxvt shift+up", "\x1b[a", {Key::up()}},
    {"rxvt ctrl+down", "\x1bOb", {Key::down()}},
    // Home and End.
    {"home, xterm", "\x1b[H", {Key::home()}},
    {"home, xterm application", "\x1bOH", {Key::home()}},
    {"home, linux console and tmux", "\x1b[1~", {Key::home()}},
    {"home, rxvt", "\x1b[7~", {Key::home()}},
    {"end, xterm", "\x1b[F", {Key::end()}},
    {"end, xterm application", "\x1bOF", {Key::end()}},
    {"end, linux console and tmux", "\x1b[4~", {Key::end()}},
    {"end, rxvt", "\x1b[8~", {Key::end()}},
    // Modifiers do not change the key.
    {"ctrl+up", "\x1b[1;5A", {Key::up()}},
    {"shift+down", "\x1b[1;2B", {Key::down()}},
    {"alt+home", "\x1b[1;3H", {Key::home()}},
    {"ctrl+end, tilde form", "\x1b[4;5~", {Key::end()}},
    {"ctrl+end, xterm", "\x1b[1;5F", {Key::end()}},
    {"ctrl+up, old xterm application form", "\x1bO5A", {Key::up()}},
    {"rxvt ctrl+home", "\x1b[7^", {Key::home()}},
    {"rxvt shift+end", "\x1b[8$", {Key::end()}},
    {"rxvt ctrl+shift+home", "\x1b[7@", {Key::home()}},
    // Single bytes.
    {"enter as CR", "\r", {Key::enter()}},
    {"enter as LF", "\n", {Key::enter()}},
    {"keypad enter, application mode", "\x1bOM", {Key::enter()}},
    {"backspace as DEL", "\x7f", {Key::backspace()}},
    {"backspace as BS", "\b", {Key::backspace()}},
    {"ctrl+c", "\x03", {Key::ctrlC()}},
    {"typed ASCII", "aZ 9~", {ch('a'), ch('Z'), ch(' '), ch('9'), ch('~')}},
    {"ctrl+letters keep their codes", "\x01\t", {ch('\x01'), ch('\t')}},
    {"NUL carries no key", std::string("\0a", 2), {ch('a')}},
    {"keys in a row", "a\x1b[Bb\r", {ch('a'), Key::down(), ch('b'), Key::enter()}},
    // Unknown sequences are dropped whole; what follows is intact.
    {"page up", "\x1b[5~x", {ch('x')}},
    {"insert and delete", "\x1b[2~\x1b[3~y", {ch('y')}},
    {"F1, SS3", "\x1bOPa", {ch('a')}},
    {"F5", "\x1b[15~b", {ch('b')}},
    {"ctrl+F12", "\x1b[24;5~c", {ch('c')}},
    {"F1, linux console", "\x1b[[Aq", {ch('q')}},
    {"right and left", "\x1b[C\x1b[Dz", {ch('z')}},
    {"SGR mouse report", "\x1b[<0;10;5Ma", {Key::mouseAt(console::mouse::kPress, 5, 10), ch('a')}},
    {"X10 mouse report", "\x1b[M !!a", {ch('a')}},
    {"X10 mouse report with high bytes",
     "\x1b[M\xe0\xa1\xb2"
     "a",
     {ch('a')}},
    {"focus in", "\x1b[Ib", {ch('b')}},
    {"a count is not a key", "\x1b[2Ac", {ch('c')}},
    {"overlong parameters", "\x1b[" + std::string(40, '1') + "Ad", {ch('d')}},
    {"intermediate byte", "\x1b[1 Ae", {ch('e')}},
    {"alt+letter", "\x1bxy", {ch('y')}},
    {"alt+typed character", "\x1b\xc3\xa9z", {ch('z')}},
    // ESC before a control byte or another ESC was the Escape key.
    {"escape, then up", "\x1b\x1b[A", {Key::escape(), Key::up()}},
    {"escape, then enter", "\x1b\r", {Key::escape(), Key::enter()}},
    {"escape twice, then down", "\x1b\x1b\x1bOB", {Key::escape(), Key::escape(), Key::down()}},
    {"a control byte breaks a sequence off", "\x1b[1\x03", {Key::ctrlC()}},
    {"ESC breaks a sequence off", "\x1b[1\x1b[B", {Key::down()}},
    // Typed UTF-8 becomes CP437.
    {"e acute", "\xc3\xa9", {ch('\x82')}},
    {"light shade", "\xe2\x96\x91", {ch('\xb0')}},
    {"epsilon", "\xce\xb5", {ch('\xee')}},
    {"house glyph", "\xe2\x8c\x82", {Key::unmappable()}},
    // A glyph whose code is a control code is no key: only the key itself
    // (a single byte) carries that code.
    {"smiley glyph", "\xe2\x98\xba", {Key::unmappable()}},
    {"heart glyph is not Ctrl+C", "\xe2\x99\xa5", {Key::unmappable()}},
    {"left arrow glyph is not Escape", "\xe2\x86\x90", {Key::unmappable()}},
    {"note glyph is not Enter", "\xe2\x99\xaa", {Key::unmappable()}},
    {"inverse bullet glyph is not Backspace", "\xe2\x97\x98", {Key::unmappable()}},
    {"inverse circle glyph is not Enter as LF", "\xe2\x97\x99", {Key::unmappable()}},
    {"circle glyph is not Tab", "\xe2\x97\x8b", {Key::unmappable()}},
    {"pasted glyphs among letters",
     "a\xe2\x99\xa5"
     "b",
     {ch('a'), Key::unmappable(), ch('b')}},
    {"C cedilla", "\xc3\x87", {ch('\x80')}},
    {"no-break space", "\xc2\xa0", {ch('\xff')}},
    {"euro sign has no code", "\xe2\x82\xac", {Key::unmappable()}},
    {"emoji has no code", "\xf0\x9f\x98\x80", {Key::unmappable()}},
    // Invalid UTF-8 is dropped.
    {"impossible byte",
     "\xff"
     "a",
     {ch('a')}},
    {"overlong two bytes",
     "\xc0\xaf"
     "a",
     {ch('a')}},
    {"overlong three bytes",
     "\xe0\x80\xaf"
     "a",
     {ch('a')}},
    {"surrogate",
     "\xed\xa0\x80"
     "a",
     {ch('a')}},
    {"beyond U+10FFFF",
     "\xf4\x90\x80\x80"
     "a",
     {ch('a')}},
    {"stray continuation",
     "\xa9"
     "a",
     {ch('a')}},
    {"character broken off",
     "\xc3"
     "a",
     {ch('a')}},
    // Control strings a terminal sends as answers are skipped whole, up to
    // ST (ESC \\) or BEL; another sequence cuts one off, and one too long
    // ends after its bound.
    {"OSC colour reply ended by ST", "a\x1b]11;rgb:0000/0000/0000\x1b\\b", {ch('a'), ch('b')}},
    {"OSC title ended by BEL",
     "a\x1b]0;owned\x07"
     "b",
     {ch('a'), ch('b')}},
    {"DCS status report", "\x1bP1$r0m\x1b\\x", {ch('x')}},
    {"SOS", "\x1bXstring\x1b\\x", {ch('x')}},
    {"PM", "\x1b^private\x07x", {ch('x')}},
    {"APC", "\x1b_application\x1b\\x", {ch('x')}},
    {"control bytes inside a string", "\x1b]x\r\x03y\x07z", {ch('z')}},
    {"a string cut off by a key", "\x1b]11;rgb\x1b[A", {Key::up()}},
    {"a string past its bound", "\x1b]" + std::string(1025, 'y') + "z", {ch('z')}},
    {"8-bit OSC and DCS open nothing",
     "\xc2\x9d\xc2\x90"
     "a",
     {Key::unmappable(), Key::unmappable(), ch('a')}},
    // SGR mouse reports: presses of the main button and the wheel, at the
    // terminal's column and row; releases, other buttons, drags and broken
    // reports are dropped whole.
    {"mouse press", "\x1b[<0;30;16M", {Key::mouseAt(console::mouse::kPress, 16, 30)}},
    {"mouse press with ctrl", "\x1b[<16;1;1M", {Key::mouseAt(console::mouse::kPress, 1, 1)}},
    {"mouse press far out", "\x1b[<0;300;99M", {Key::mouseAt(console::mouse::kPress, 99, 300)}},
    {"mouse release", "\x1b[<0;30;16ma", {ch('a')}},
    {"wheel up", "\x1b[<64;5;7M", {Key::mouseAt(console::mouse::kWheelUp, 7, 5)}},
    {"wheel down", "\x1b[<65;5;7M", {Key::mouseAt(console::mouse::kWheelDown, 7, 5)}},
    {"right button", "\x1b[<2;5;7Ma", {ch('a')}},
    {"drag", "\x1b[<32;5;7Ma", {ch('a')}},
    {"report with two numbers", "\x1b[<0;5Ma", {ch('a')}},
    {"report with four numbers", "\x1b[<0;5;6;7Ma", {ch('a')}},
    {"report at column 0", "\x1b[<0;0;6Ma", {ch('a')}},
    {"report with a number too long", "\x1b[<0;123456;6Ma", {ch('a')}},
    {"two presses",
     "\x1b[<0;1;2M\x1b[<0;3;4M",
     {Key::mouseAt(console::mouse::kPress, 2, 1), Key::mouseAt(console::mouse::kPress, 4, 3)}},
};

TEST(KeyDecoder, DecodesEverySpelling) {
  for (const Case& c : kCases) {
    KeyDecoder d;
    d.feed(c.bytes, kStart);
    const auto keys = takeAll(d);
    EXPECT_EQ(keys, c.keys) << c.name << ": got " << describe(keys);
    EXPECT_FALSE(d.deadline().has_value()) << c.name << ": left unfinished";
  }
}

TEST(KeyDecoder, DecodesEverySpellingFedOneByteAtATime) {
  for (const Case& c : kCases) {
    KeyDecoder d;
    std::vector<Key> keys;
    for (char b : c.bytes) {
      d.feed(std::string_view(&b, 1), kStart);
      for (const Key& k : takeAll(d)) keys.push_back(k);
    }
    EXPECT_EQ(keys, c.keys) << c.name << ": got " << describe(keys);
  }
}

// What a terminal answers to the device attributes question (ESC [ c) is
// never a key, and each answer is counted once, whole or byte by byte.
TEST(KeyDecoder, TerminalAnswersAreCountedAndNoKeys) {
  struct AnswerCase {
    const char* name;
    std::string bytes;
    std::vector<Key> keys;
    int answers;
  };
  const std::vector<AnswerCase> cases = {
      {"libvterm's and tmux's answer", "\x1b[?1;2c", {}, 1},
      {"the Linux console's answer", "\x1b[?6c", {}, 1},
      {"xterm's, more attributes than a key has parameters",
       "\x1b[?65;1;2;6;9;15;16;17;18;21;22;28;29c",
       {},
       1},
      {"an answer led by =", "\x1b[=67;84;101;114;109;1;316c", {}, 1},
      {"between two keys", "\x1b[A\x1b[?1;2c\x1b[B", {Key::up(), Key::down()}, 1},
      {"two answers", "\x1b[?1;2c\x1b[?1;2c", {}, 2},
      {"an answer to another question (secondary attributes)", "\x1b[>0;276;0c", {}, 0},
      {"cut off by a key", "\x1b[?1;2\x1b[B", {Key::down()}, 0},
      {"the same letter with no lead is no answer", "\x1b[1;2c", {}, 0},
  };
  for (const AnswerCase& c : cases) {
    KeyDecoder whole;
    whole.feed(c.bytes, kStart);
    const auto keys = takeAll(whole);
    EXPECT_EQ(keys, c.keys) << c.name << ": got " << describe(keys);
    EXPECT_EQ(whole.takeAnswers(), c.answers) << c.name;
    EXPECT_EQ(whole.takeAnswers(), 0) << c.name << ": counted twice";

    KeyDecoder split;
    std::vector<Key> splitKeys;
    for (char b : c.bytes) {
      split.feed(std::string_view(&b, 1), kStart);
      for (const Key& k : takeAll(split)) splitKeys.push_back(k);
    }
    EXPECT_EQ(splitKeys, c.keys) << c.name << ", byte by byte: got " << describe(splitKeys);
    EXPECT_EQ(split.takeAnswers(), c.answers) << c.name << ", byte by byte";
  }
}

// However the bytes are split into reads, the keys are the same: the decoder
// keeps its place across feeds. Random input, biased towards the bytes that
// start and end sequences, from a fixed seed.
TEST(KeyDecoder, SplittingTheInputChangesNoKey) {
  std::mt19937 random(20240611);
  const std::string interesting = "\x1b[O;~1578ABFHMa\r\x7f\x03\xc3\xa9\xe2\x96\x88\xff";
  for (int round = 0; round < 200; ++round) {
    std::string bytes;
    const int length = std::uniform_int_distribution<int>(1, 64)(random);
    for (int i = 0; i < length; ++i) {
      if (random() % 3 == 0) {
        bytes += static_cast<char>(random() % 256);
      } else {
        bytes += interesting[random() % interesting.size()];
      }
    }
    KeyDecoder whole;
    whole.feed(bytes, kStart);
    whole.finish();
    KeyDecoder split;
    for (std::size_t at = 0; at < bytes.size();) {
      const std::size_t n = std::min<std::size_t>(1 + random() % 4, bytes.size() - at);
      split.feed(std::string_view(bytes).substr(at, n), kStart);
      at += n;
    }
    split.finish();
    EXPECT_EQ(takeAll(split), takeAll(whole)) << "round " << round;
    EXPECT_FALSE(whole.deadline().has_value());
  }
}

TEST(KeyDecoder, LoneEscapeWaitsForTheTimeout) {
  KeyDecoder d;
  d.feed("\x1b", kStart);
  ASSERT_EQ(d.deadline(), std::optional{kStart + kEscapeTimeout});
  d.advance(kStart + std::chrono::milliseconds(49));
  EXPECT_FALSE(d.take().has_value()) << "still pending at 49 ms";
  d.advance(kStart + std::chrono::milliseconds(50));
  EXPECT_EQ(d.take(), std::optional{Key::escape()});
  EXPECT_FALSE(d.deadline().has_value());
}

TEST(KeyDecoder, BytesBeforeTheTimeoutContinueTheSequence) {
  struct TimedCase {
    const char* name;
    std::chrono::milliseconds later;
    std::vector<Key> keys;
  };
  const std::vector<TimedCase> cases = {
      {"rest of Up after 49 ms", std::chrono::milliseconds(49), {Key::up()}},
      {"after 50 ms the ESC was Escape, the rest is typed",
       std::chrono::milliseconds(50),
       {Key::escape(), ch('['), ch('A')}},
  };
  for (const TimedCase& c : cases) {
    KeyDecoder d;
    d.feed("\x1b", kStart);
    d.feed("[A", kStart + c.later);
    EXPECT_EQ(takeAll(d), c.keys) << c.name;
  }
}

TEST(KeyDecoder, BytesFoundLateCountFromTheLastQuietMoment) {
  using std::chrono::milliseconds;
  struct LateCase {
    const char* name;
    milliseconds quiet;  // nothing had arrived yet at kStart + quiet
    milliseconds found;  // the bytes were read at kStart + found
    std::vector<Key> keys;
  };
  const std::vector<LateCase> cases = {
      {"seen quiet at 10 ms, found at 90 ms: may have come in time",
       milliseconds(10),
       milliseconds(90),
       {Key::up()}},
      {"seen quiet at 50 ms: the ESC was Escape",
       milliseconds(50),
       milliseconds(90),
       {Key::escape(), ch('['), ch('A')}},
  };
  for (const LateCase& c : cases) {
    KeyDecoder d;
    d.feed("\x1b", kStart);
    d.feed("[A", kStart + c.quiet, kStart + c.found);
    EXPECT_EQ(takeAll(d), c.keys) << c.name;
  }
  // The bytes count from when they were found: a new ESC waits its full time.
  KeyDecoder d;
  d.feed("a\x1b", kStart, kStart + milliseconds(500));
  EXPECT_EQ(d.deadline(), std::optional{kStart + milliseconds(500) + kEscapeTimeout});
}

TEST(KeyDecoder, UnfinishedSequenceIsDroppedAfterTheTimeout) {
  for (std::string bytes : {"\x1b[", "\x1b[1;", "\x1bO", "\x1b[M!", "\x1b[1;5", "\x1b]11;rgb:00",
                            "\x1bP1$r", "\x1b]0;x\x1b"}) {
    KeyDecoder d;
    d.feed(bytes, kStart);
    d.advance(kStart + std::chrono::milliseconds(49));
    EXPECT_TRUE(d.deadline().has_value());
    d.advance(kStart + kEscapeTimeout);
    EXPECT_FALSE(d.deadline().has_value());
    d.feed("a", kStart + kEscapeTimeout);
    EXPECT_EQ(takeAll(d), std::vector<Key>{ch('a')}) << "after " << bytes.substr(1);
  }
}

TEST(KeyDecoder, CharacterSplitAcrossFeedsArrives) {
  KeyDecoder d;
  d.feed("\xe2", kStart);
  d.feed("\x96", kStart + std::chrono::milliseconds(20));
  EXPECT_FALSE(d.take().has_value());
  d.feed("\x88", kStart + std::chrono::milliseconds(40));
  EXPECT_EQ(takeAll(d), std::vector<Key>{ch('\xdb')});
}

// A typed character whose bytes come slowly, over a busy link, is still the
// character; one that never completes is refused as unmappable (the beep),
// not dropped in silence. The Escape timeout is for ESC alone.
TEST(KeyDecoder, AnUnfinishedCharacterWaitsForItsRest) {
  using std::chrono::milliseconds;
  struct SlowCase {
    const char* name;
    std::string first;
    milliseconds later;  // the rest arrives this long after the first bytes
    std::string rest;
    std::vector<Key> keys;
  };
  const std::vector<SlowCase> cases = {
      {"second byte after 51 ms", "\xc3", milliseconds(51), "\xa9", {ch('\x82')}},
      {"third byte just inside the wait",
       "\xe2\x96",
       kUtf8Timeout - milliseconds(1),
       "\x88",
       {ch('\xdb')}},
      {"no rest within the wait: refused, the next byte typed",
       "\xe2\x96",
       kUtf8Timeout,
       "a",
       {Key::unmappable(), ch('a')}},
      {"Alt with a character never completed is dropped whole",
       "\x1b\xc3",
       kUtf8Timeout,
       "a",
       {ch('a')}},
  };
  for (const SlowCase& c : cases) {
    KeyDecoder d;
    d.feed(c.first, kStart);
    EXPECT_EQ(d.deadline(), std::optional{kStart + kUtf8Timeout}) << c.name;
    d.advance(kStart + c.later);
    d.feed(c.rest, kStart + c.later);
    const auto keys = takeAll(d);
    EXPECT_EQ(keys, c.keys) << c.name << ": got " << describe(keys);
    EXPECT_FALSE(d.deadline().has_value()) << c.name;
  }
}

TEST(KeyDecoder, ACharacterCutOffByTheEndOfInputIsRefused) {
  KeyDecoder d;
  d.feed("a\xe2\x96", kStart);
  d.finish();
  EXPECT_EQ(takeAll(d), (std::vector<Key>{ch('a'), Key::unmappable()}));
}

TEST(KeyDecoder, FinishSettlesALoneEscape) {
  KeyDecoder d;
  d.feed("a\x1b", kStart);
  d.finish();
  EXPECT_EQ(takeAll(d), (std::vector<Key>{ch('a'), Key::escape()}));
}

// A CP437 terminal sends each character from 0x80 on as its own code; the
// keys and control bytes are the same as in UTF-8.
TEST(KeyDecoder, DecodesCp437Input) {
  const std::vector<Case> cases = {
      {"e acute", "\x82", {ch('\x82')}},
      {"lowest and highest codes", "\x80\xff", {ch('\x80'), ch('\xff')}},
      {"shades and blocks", "\xb0\xb1\xb2\xdb", {ch('\xb0'), ch('\xb1'), ch('\xb2'), ch('\xdb')}},
      {"what UTF-8 would take for one character", "\xc3\xa9", {ch('\xc3'), ch('\xa9')}},
      {"a UTF-8 lead byte does not swallow a key", "\xe2\r", {ch('\xe2'), Key::enter()}},
      {"among letters and keys",
       "a\x94\x1b[Bb\r",
       {ch('a'), ch('\x94'), Key::down(), ch('b'), Key::enter()}},
      {"alt+typed character", "\x1b\x82z", {ch('z')}},
      {"a high byte breaks a sequence off", "\x1b[1\x82", {ch('\x82')}},
      {"ctrl+c", "\x03", {Key::ctrlC()}},
      {"escape, enter, then a character", "\x1b\r\x8e", {Key::escape(), Key::enter(), ch('\x8e')}},
      // The 8-bit forms of DCS, SOS, OSC, PM and APC are typed characters.
      {"8-bit string openers are characters",
       "\x90\x98\x9d\x9e\x9f",
       {ch('\x90'), ch('\x98'), ch('\x9d'), ch('\x9e'), ch('\x9f')}},
      {"an OSC reply", "a\x1b]11;rgb:0000/0000/0000\x1b\\b", {ch('a'), ch('b')}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KeyDecoder whole(console::Charset::Cp437);
    whole.feed(c.bytes, kStart);
    whole.advance(kStart + kEscapeTimeout);
    EXPECT_EQ(takeAll(whole), c.keys) << describe(c.keys);
    KeyDecoder byByte(console::Charset::Cp437);
    std::vector<Key> keys;
    for (char b : c.bytes) {
      byByte.feed(std::string_view(&b, 1), kStart);
      for (const Key& k : takeAll(byByte)) keys.push_back(k);
    }
    byByte.advance(kStart + kEscapeTimeout);
    for (const Key& k : takeAll(byByte)) keys.push_back(k);
    EXPECT_EQ(keys, c.keys) << describe(keys);
  }
}

// Where the terminal speaks ASCII alone, a byte beyond it is no character:
// it is dropped, and the keys around it arrive as they are.
TEST(KeyDecoder, DropsWhatAsciiLacks) {
  const std::vector<Case> cases = {
      {"a high byte among letters",
       "a\x82"
       "b",
       {ch('a'), ch('b')}},
      {"what UTF-8 would take for one character", "\xc3\xa9\r", {Key::enter()}},
      {"alt+high byte", "\x1b\x82z", {ch('z')}},
      {"a high byte breaks a sequence off", "\x1b[1\x82\x1b[A", {Key::up()}},
      {"keys as ever", "\x1b[B\x03", {Key::down(), Key::ctrlC()}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KeyDecoder d(console::Charset::Ascii);
    d.feed(c.bytes, kStart);
    d.advance(kStart + kEscapeTimeout);
    EXPECT_EQ(takeAll(d), c.keys) << describe(c.keys);
  }
}

}  // namespace
