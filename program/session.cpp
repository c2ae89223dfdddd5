#include "program/session.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace program {

namespace {

// A drop file is a few hundred bytes; anything far larger is no drop file.
constexpr std::size_t kLongestDropFile = 64 * 1024;

console::Duration minutes(std::uint64_t count) {
  return std::chrono::duration_cast<console::Duration>(
      std::chrono::minutes(static_cast<std::chrono::minutes::rep>(count)));
}

std::optional<console::Duration> shorter(std::optional<console::Duration> a,
                                         std::optional<console::Duration> b) {
  if (!a) return b;
  if (!b) return a;
  return std::min(*a, *b);
}

}  // namespace

CallerSession doorSession(const Options& options, const DropFile& drop) {
  CallerSession session;
  session.charset = options.charset.value_or(console::Charset::Cp437);
  session.plain = options.plain || drop.emulation == Emulation::Ascii;
  // An ASCII caller's terminal shows no CP437.
  if (drop.emulation == Emulation::Ascii && !options.charset)
    session.charset = console::Charset::Ascii;
  session.limits.idle = options.idle.value_or(kDefaultIdle);
  std::optional<console::Duration> board;
  if (drop.minutesLeft) board = minutes(static_cast<std::uint64_t>(*drop.minutesLeft));
  session.limits.time = shorter(board, options.lifetime);
  session.caller = {std::to_string(drop.node), drop.alias};
  session.prefill = {drop.alias, drop.realName};
  session.baud = options.baud.value_or(drop.baud);
  return session;
}

CallerSession telnetSession(const Options& options, const std::string& peer) {
  CallerSession session;
  session.charset = options.charset.value_or(console::Charset::Utf8);
  session.plain = options.plain;
  session.limits.idle = options.idle.value_or(kDefaultIdle);
  session.limits.time = options.lifetime.value_or(kDefaultTelnetLifetime);
  session.caller = {peer, {}};
  session.baud = options.baud.value_or(0);
  return session;
}

DropFileReading readDropFilePath(const std::string& path) {
  // C's streams rather than iostreams: the program reads nothing else so,
  // and a static Windows build would carry the iostreams for this one file.
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (in == nullptr) {
    return {std::nullopt, "cannot read the drop file " + path + ": " + std::strerror(errno)};
  }
  std::string bytes(kLongestDropFile + 1, '\0');
  bytes.resize(std::fread(bytes.data(), 1, bytes.size(), in));
  const bool failed = std::ferror(in) != 0;
  const int error = errno;
  std::fclose(in);
  if (failed) {
    return {std::nullopt, "cannot read the drop file " + path + ": " + std::strerror(error)};
  }
  if (bytes.size() > kLongestDropFile) {
    return {std::nullopt, "the drop file " + path + " is far too long for a drop file"};
  }
  DropFileReading reading = readDropFile(bytes);
  if (!reading.file) reading.error = path + ": " + reading.error;
  return reading;
}

}  // namespace program
