#include "visual-cli/cli/cli.h"

#include <fmt/format.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <expected>
#include <iostream>
#include <limits>
#include <map>
#include <memory>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "visual-cli/cli/cli_grammar.h"
#include "visual-cli/cli/run_export.h"
#include "visual-cli/cli/run_queries.h"
#include "visual-cli/cli/run_render.h"
#include "visual-cli/cli/run_serve.h"
#include "visual-core/core_version.h"

namespace tarnel::server::cli {

CLI::Validator cli_unsigned_at_most(std::uint64_t max) {
  return CLI::Validator(
      [max](std::string& text) -> std::string {
        std::uint64_t value = 0;
        const char* end = text.data() + text.size();
        const auto [stop, error] = std::from_chars(text.data(), end, value);
        if (text.empty() || error != std::errc() || stop != end) {
          return fmt::format("{} is not an unsigned integer", text);
        }
        if (value > max) return fmt::format("{} is not in 0..={}", text, max);
        return {};
      },
      "", "unsigned");
}

namespace {

constexpr char kCliName[] = "tarnel-visual";
constexpr char kCliAbout[] = "Interactive viewer for .trn knowledge graphs";
constexpr char kHelpCommand[] = "help";
constexpr char kMissingFile[] = "the following required arguments were not provided:\n  <FILE>";

// Help texts: `-h` shows the short one; `--help` and the `help` subcommand the long one where an
// argument has one.
constexpr char kFileHelp[] = "The `.trn` file to view";
constexpr char kPortHelp[] =
    "Port to bind. `0` asks the OS for a free one; the resolved port is always reported in the "
    "stdout JSON, so nothing needs to guess";
constexpr char kNoOpenHelp[] =
    "Do not open a browser. How every agent and CI invocation runs; opening a browser is the "
    "interactive default, not the only mode";
constexpr char kQueryTimeoutHelp[] = "Wall-clock ceiling for one Cypher query, in seconds";
constexpr char kQueryTimeoutLongHelp[] =
    "Wall-clock ceiling for one Cypher query, in seconds.\n\nA viewer is interactive, so an "
    "unbounded query is a hung tab; the default is what an accidental cartesian product costs. "
    "Raise it for a deliberate analytical query on a large graph.";
constexpr char kMaxLoadHelp[] =
    "Refuse a graph estimated to cost more than this many megabytes to load";
constexpr char kMaxLoadLongHelp[] =
    "Refuse a graph estimated to cost more than this many megabytes to load.\n\nChecked from the "
    "`.trn`'s metadata head before a section is decompressed, so a refusal costs one short read "
    "and the message names the estimate, the ceiling and what to do about it. Unset, tarnel's "
    "process-wide `TARNEL_MAX_LOAD_MB` applies; this flag outranks it. The estimate is "
    "conservative and can refuse a load that would have fitted, so set it where a *failure* is "
    "what you want rather than as a tight budget \u2014 the case it exists for is a 16 GB machine "
    "that would otherwise spend twenty minutes in swap.";

// The help layout, which shows an argument's long help in place of its short one when asked.
class CliFormatter : public CLI::Formatter {
 public:
  CliLongHelp& long_help() { return long_help_; }

  void set_long(bool value) { long_ = value; }

  std::string make_option_desc(const CLI::Option* option) const override {
    if (long_) {
      if (const auto found = long_help_.find(option); found != long_help_.end()) {
        return found->second;
      }
    }
    return CLI::Formatter::make_option_desc(option);
  }

 private:
  CliLongHelp long_help_;
  bool long_ = false;
};

// Where the parser stores what it read; owned apart from the definition so its address is stable.
struct CliValues {
  std::string file;
  std::uint16_t port = 0;
  bool no_open = false;
  std::uint64_t query_timeout_secs = 30;
  std::uint64_t max_load_mb = 0;
};

// The `help` of a command that has subcommands, and the topic the parser stores for it.
struct CliHelpCommand {
  CLI::App* owner = nullptr;
  CLI::App* help = nullptr;
  std::unique_ptr<std::string> topic;
};

struct CliDefinition {
  std::unique_ptr<CLI::App> app;
  std::unique_ptr<CliValues> values;
  std::shared_ptr<CliFormatter> formatter;
  CLI::Option* file = nullptr;
  CLI::Option* max_load_mb = nullptr;
  std::vector<CliSubcommand> subcommands;
  // The top level's first.
  std::vector<CliHelpCommand> helps;
};

// The subcommands a user can name, `help` excluded.
std::vector<std::string> cli_subcommand_names(const CLI::App& app) {
  std::vector<std::string> names;
  for (const CLI::App* sub : app.get_subcommands({})) {
    if (sub->get_name() != kHelpCommand) names.push_back(sub->get_name());
  }
  return names;
}

// `help [COMMAND]`, offered on a command that has subcommands; declared after them.
CliHelpCommand cli_add_help_command(CLI::App& app) {
  CliHelpCommand command{&app, nullptr, std::make_unique<std::string>()};
  command.help =
      app.add_subcommand(kHelpCommand, "Print this message or the help of the given subcommand");
  command.help->add_option("COMMAND", *command.topic, "The subcommand whose help to print")
      ->type_name("COMMAND")
      ->check(CLI::IsMember(cli_subcommand_names(app)));
  return command;
}

// The command definition, built afresh for every parse and for every usage error the dispatch
// raises itself. `program` names the command in usage and help.
CliDefinition cli_command(const std::string& program) {
  CliDefinition def;
  def.values = std::make_unique<CliValues>();
  def.app = std::make_unique<CLI::App>(kCliAbout, program);
  CLI::App& app = *def.app;
  CliValues& values = *def.values;
  def.formatter = std::make_shared<CliFormatter>();
  CliLongHelp& long_help = def.formatter->long_help();
  app.formatter(def.formatter);
  app.set_help_flag("-h,--help", "Print help (see more with '--help')");
  app.set_version_flag("-V,--version", fmt::format("{} {}", kCliName, visual::kCoreVersion),
                       "Print version");

  def.file = app.add_option("FILE", values.file, kFileHelp)->type_name("");
  app.add_option("--port", values.port, kPortHelp)
      ->type_name("PORT")
      ->check(cli_unsigned_at_most(65535))
      ->default_val(0);
  app.add_flag("--no-open", values.no_open, kNoOpenHelp);
  long_help[app.add_option("--query-timeout-secs", values.query_timeout_secs, kQueryTimeoutHelp)
                ->type_name("QUERY_TIMEOUT_SECS")
                ->check(cli_unsigned_at_most(std::numeric_limits<std::uint64_t>::max()))
                ->default_val(30)] = kQueryTimeoutLongHelp;
  def.max_load_mb = app.add_option("--max-load-mb", values.max_load_mb, kMaxLoadHelp)
                        ->type_name("MB")
                        ->check(cli_unsigned_at_most(std::numeric_limits<std::uint64_t>::max()));
  long_help[def.max_load_mb] = kMaxLoadLongHelp;

  def.subcommands.push_back(cli_add_render_command(app, long_help));
  def.subcommands.push_back(cli_add_export_command(app, long_help));
  def.subcommands.push_back(cli_add_queries_command(app, long_help));
  // Subcommands are declared above this line; `help` comes last and names them.
  // One subcommand at most, so that the words after `help` are its topic, never a second one.
  app.require_subcommand(0, 1);
  def.helps.push_back(cli_add_help_command(app));
  for (const CliSubcommand& sub : def.subcommands) {
    if (!sub.app->get_subcommands({}).empty()) def.helps.push_back(cli_add_help_command(*sub.app));
  }
  return def;
}

// `app`'s name with those of the commands above it: "tarnel-visual help".
std::string cli_command_path(const CLI::App& app) {
  std::string name = app.get_name();
  for (const CLI::App* parent = app.get_parent(); parent != nullptr;
       parent = parent->get_parent()) {
    name = parent->get_name() + " " + name;
  }
  return name;
}

// "Usage: ..." of `app`.
std::string cli_usage(const CLI::App& app) {
  const std::string name = cli_command_path(app);
  const auto formatter = std::dynamic_pointer_cast<CLI::Formatter>(app.get_formatter());
  if (!formatter) return fmt::format("Usage: {}\n", name);
  return formatter->make_usage(&app, name);
}

// The deepest subcommand the parser entered, or the command itself.
const CLI::App& cli_innermost(const CLI::App& app) {
  const CLI::App* current = &app;
  while (!current->get_subcommands().empty()) current = current->get_subcommands().front();
  return *current;
}

[[noreturn]] void cli_usage_error(const CLI::App& app, std::string_view message) {
  fmt::print(stderr, "error: {}\n\n{}\nFor more information, try '--help'.\n", message,
             cli_usage(app));
  cli_end_process(2);
}

[[noreturn]] void cli_print_help(CliDefinition& def, const CLI::App& app, bool long_help) {
  for (CLI::App* sub : def.app->get_subcommands({})) sub->disabled(false);
  def.formatter->set_long(long_help);
  std::string text =
      def.formatter->make_help(&app, cli_command_path(app), CLI::AppFormatMode::Normal);
  fmt::print(stdout, "{}", text);
  cli_end_process(0);
}

// `--help` asks for the long help, `-h` for the short one; the words after "--" are operands.
bool cli_wants_long_help(std::span<const std::string> args) {
  for (const std::string& arg : args.subspan(1)) {
    if (arg == "--") return false;
    if (arg == "--help") return true;
  }
  return false;
}

std::string cli_program_name(std::span<const std::string> args) {
  if (args.empty()) return kCliName;
  const std::string& first = args.front();
  const auto slash = first.find_last_of('/');
  std::string name = slash == std::string::npos ? first : first.substr(slash + 1);
  return name.empty() ? std::string(kCliName) : name;
}

}  // namespace

void cli_end_process(int status) {
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  ::_exit(status);
}

int cli_run(std::span<const std::string> args) {
  const std::string program = cli_program_name(args);
  CliDefinition def = cli_command(program);

  // A subcommand is only recognised as the first word; once any top-level argument has been
  // read, a later word is FILE or an unexpected argument, never a subcommand.
  const std::vector<std::string> names = [&] {
    std::vector<std::string> all = cli_subcommand_names(*def.app);
    all.emplace_back(kHelpCommand);
    return all;
  }();
  if (args.size() < 2 || std::ranges::find(names, args[1]) == names.end()) {
    for (CLI::App* sub : def.app->get_subcommands({})) sub->disabled();
  }

  // The parser reads the words after the program's name, last word first.
  std::vector<std::string> words(args.size() > 1 ? args.begin() + 1 : args.end(), args.end());
  std::ranges::reverse(words);
  try {
    def.app->parse(words);
  } catch (const CLI::CallForHelp&) {
    cli_print_help(def, cli_innermost(*def.app), cli_wants_long_help(args));
  } catch (const CLI::CallForVersion& version) {
    fmt::print(stdout, "{}\n", version.what());
    cli_end_process(0);
  } catch (const CLI::ParseError& error) {
    if (error.get_exit_code() == 0) cli_end_process(0);
    cli_usage_error(cli_innermost(*def.app), error.what());
  }

  for (const CliHelpCommand& help : def.helps) {
    if (!help.help->parsed()) continue;
    const CLI::App* topic = help.owner;
    if (!help.topic->empty()) topic = help.owner->get_subcommand(*help.topic);
    cli_print_help(def, *topic, true);
  }

  for (const CliSubcommand& sub : def.subcommands) {
    if (!sub.app->parsed()) continue;
    if (auto ran = sub.entry(); !ran) {
      fmt::print(stderr, "tarnel-visual: {}\n", ran.error());
      std::fflush(stderr);
      return 1;
    }
    return 0;
  }

  Cli cli;
  if (def.file->count() > 0) cli.file = def.values->file;
  cli.port = def.values->port;
  cli.no_open = def.values->no_open;
  cli.query_timeout_secs = def.values->query_timeout_secs;
  if (def.max_load_mb->count() > 0) cli.max_load_mb = def.values->max_load_mb;

  if (!cli.file) {
    const CliDefinition fresh = cli_command(program);
    cli_usage_error(*fresh.app, kMissingFile);
  }
  if (auto served = run_serve(cli); !served) {
    fmt::print(stderr, "tarnel-visual: {}\n", served.error());
    std::fflush(stderr);
    return 1;
  }
  return 0;
}

}  // namespace tarnel::server::cli
