// The `tarnel-visual` executable: the command line's dispatch over the process's arguments.

#include <string>
#include <vector>

#include "visual-cli/cli/cli.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv, argv + argc);
  return tarnel::server::cli::cli_run(args);
}
