// The tamblin executable: the arguments without the program path go to the
// program entry, whose result is the exit code.
#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "tamblin_shell/program_entry.h"

int main(int argc, char** argv) {
  // Under a file-size limit a write then fails with "File too large" and the
  // writer removes its temporary, instead of the signal ending the process
  // mid-write with the temporary left behind.
  std::signal(SIGXFSZ, SIG_IGN);
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return tamblin::shell::run_program(args, std::cout, std::cerr,
                                     tamblin::shell::window_not_built());
}
