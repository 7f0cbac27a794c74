// kestrel: installs the textures of a mod file into the game's files.

#include <exception>
#include <iostream>

#include "driver/patch_run.h"
#include "platform/console.h"
#include "platform/program.h"

int main(int argc, char** argv) {
  kestrel::PrepareStandardOutput();
  kestrel::Console console(std::cout);
  try {
    return kestrel::RunKestrel(argc, argv, console);
  } catch (const std::exception& failure) {
    console.WriteLine(kestrel::DescribeFailure(failure));
    return 1;
  }
}
