// The program's entry: everything else lives in taldrin_core.
#include "app/entry.h"

int main(int argc, char** argv) { return taldrin::run_program(taldrin::command_line(argc, argv)); }
