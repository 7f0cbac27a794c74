// kestrel-mod: checks, lists, extracts, packs and backs up mod files for
// kestrel.

#include <iostream>

#include "modtool/cli.h"
#include "platform/program.h"

int main(int argc, char** argv) {
  kestrel::PrepareStandardOutput();
  return kestrel::modtool::RunModTool(argc, argv, std::cout, std::cerr);
}
