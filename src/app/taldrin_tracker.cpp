// The program's entry: everything else lives in taldrin_core.
#include <cstdio>
#include <cstdlib>

#include "app/entry.h"
#include "platform/console.h"

int main(int argc, char** argv) {
  taldrin::attach_parent_console();
  const int status = taldrin::run_program(taldrin::command_line(argc, argv));
  // Background threads (the poll thread finishing a cycle, a sign-in's
  // report) may still run: end the process without tearing down the
  // process-wide values under them. Every log line is already on disk.
  std::fflush(nullptr);
  std::_Exit(status);
}
