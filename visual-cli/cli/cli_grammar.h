#pragma once
// What the subcommands of `tarnel-visual` share with the command definition (cli.cpp): the
// numeric check every integer option takes, the table of long help texts that `--help` shows in
// place of the short ones, and the entry operation a subcommand leaves behind once declared.
//
// A subcommand is declared by one function that adds it to the definition with its arguments and
// returns its entry: the operation the dispatch runs when the parse entered that subcommand. The
// entry reads the values the parser stored and returns nothing or the one-line failure text that
// the dispatch prints as "tarnel-visual: {}" (status 1).

#include <CLI/CLI.hpp>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <string>

namespace tarnel::server::cli {

// Admits decimal digits whose value fits `max`, nothing else: the parser's own conversion would
// take "-5" or a value past the type's range and store something else than was typed.
[[nodiscard]] CLI::Validator cli_unsigned_at_most(std::uint64_t max);

// The long help of an option, shown by `--help` and `help COMMAND`; `-h` shows the short one.
using CliLongHelp = std::map<const CLI::Option*, std::string>;

using CliEntry = std::function<std::expected<void, std::string>()>;

// The subcommand's entry, bound to the values the declaration told the parser to fill.
struct CliSubcommand {
  CLI::App* app = nullptr;
  CliEntry entry;
};

}  // namespace tarnel::server::cli
