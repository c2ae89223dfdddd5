/*
 * Ties the emergency ways out to the object's lifetime; the destructor only removes them, so the
 * console comes back through leave().
 */
#include "hosts/windows/console_session.hpp"

#include "hosts/windows/emergency.hpp"

namespace hosts::windows {

ConsoleSession::ConsoleSession(const ConsoleState& found, HANDLE byteOutput, bool virtualTerminal)
    : found_(found) {
  if (found_.input != nullptr) breakEvent_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  emergency::Session session;
  session.found = found_;
  session.breakEvent = breakEvent_;
  session.byteOutput = byteOutput;
  session.restoreOnConsole = virtualTerminal;
  // Before enterSession, so that a crash halfway through the changes still restores the console.
  emergency::begin(session);
  enterSession(found_, virtualTerminal);
}

ConsoleSession::~ConsoleSession() {
  // First, since the control handler signals breakEvent_.
  emergency::end();
  if (breakEvent_ != nullptr) CloseHandle(breakEvent_);
}

void ConsoleSession::leave(std::optional<COORD> cursor) {
  restoreConsole(found_, cursor);
}

}  // namespace hosts::windows
