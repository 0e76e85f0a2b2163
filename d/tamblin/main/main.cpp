// The tamblin executable: the arguments without the program path go to the
// program entry, whose result is the exit code.
#include <iostream>
#include <string>
#include <vector>

#include "tamblin_shell/program_entry.h"

int main(int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return tamblin::shell::run_program(args, std::cout, std::cerr,
                                     tamblin::shell::window_not_built());
}
