// A candidate of the spool tests: waits for the event its second argument
// names, then saves a Courier form with the handle its first argument
// gives into the spool that is its current directory. Exit status 0 once
// saved.
#include <windows.h>

#include <string>

#include "forms/form.hpp"
#include "forms/spool.hpp"
#include "hosts/windows/file_system.hpp"
#include "hosts/windows/spool_system.hpp"

namespace {

constexpr DWORD kLongestWaitMs = 30000;

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  HANDLE start = OpenEventA(SYNCHRONIZE, FALSE, argv[2]);
  if (start == nullptr || WaitForSingleObject(start, kLongestWaitMs) != WAIT_OBJECT_0) return 3;
  forms::FormTables tables;
  forms::loadQuestions(forms::FormKind::Courier, tables);
  tables.answers[0] = argv[1];
  tables.answers[1] = std::string("Real Name of ") + argv[1];
  forms::SpoolStore store(hosts::windows::fileSystem(), hosts::windows::spoolSystem(), {},
                          {"child", argv[1]});
  return store.save(forms::FormKind::Courier, tables).failure ? 1 : 0;
}
