#include "visual-cli/cli/run_queries.h"

#include <fmt/format.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

#include "engine/base/debug_text.h"
#include "engine/base/json/writer.h"
#include "visual-cli/cli/cli.h"
#include "visual-cli/cli/cli_output_file.h"
#include "visual-cli/saved_queries/query_store.h"
#include "visual-cli/saved_queries/store_maintenance.h"

namespace tarnel::server::cli {

namespace {

namespace json = engine::json;

constexpr char kQueriesAbout[] =
    "Inspect and collect the saved-query store \u2014 no server, no graph";
constexpr char kListAbout[] =
    "One JSON line per store file: what graph it belongs to, how much it holds, and whether that "
    "graph still exists";
constexpr char kRemoveAbout[] = "Delete one store file, by the `file` name `list` printed";
constexpr char kRemoveFileHelp[] =
    "The store file's own name, e.g. `4f2a\u2026.json` or `_unbound.json`";
constexpr char kPruneAbout[] = "Delete the store files whose graph is no longer on disk";
constexpr char kDryRunHelp[] = "List what would go without taking it";
constexpr char kNoStore[] =
    "no saved-query store on this machine: no config directory could be resolved. Set "
    "TARNEL_VISUAL_CONFIG_DIR to a writable directory.";

std::string queries_store_error(const engine::IoError& error) {
  return fmt::format("the saved-query store could not be read: {}", error.message);
}

std::string queries_dir_text(const std::filesystem::path& dir) {
  return engine::lossy_utf8(dir.native());
}

std::string queries_summary_line(const StoreSummary& summary) {
  return json::write_compact([&](json::JsonWriter& w) -> json::WriteStatus {
           TARNEL_TRY_VOID(w.begin_object());
           TARNEL_TRY_VOID(w.field_string("file", summary.file));
           TARNEL_TRY_VOID(w.field_optional_string("graph_path", summary.graph_path));
           TARNEL_TRY_VOID(w.field_string("graph_label", summary.graph_label));
           TARNEL_TRY_VOID(w.field_u64("saved", summary.saved));
           TARNEL_TRY_VOID(w.field_u64("history", summary.history));
           TARNEL_TRY_VOID(w.field_u64("bytes", summary.bytes));
           TARNEL_TRY_VOID(w.field_bool("graph_missing", summary.graph_missing));
           return w.end_object();
         }) +
         "\n";
}

std::expected<void, std::string> queries_list(const std::filesystem::path& dir) {
  auto summaries = scan_store_files(dir);
  if (!summaries) return std::unexpected(queries_store_error(summaries.error()));
  fmt::print(stderr, "tarnel-visual: {} store file(s) in {}\n", summaries->size(),
             queries_dir_text(dir));
  std::fflush(stderr);
  for (const StoreSummary& summary : *summaries) {
    if (auto printed = cli_print_line(queries_summary_line(summary)); !printed) return printed;
  }
  return {};
}

std::expected<void, std::string> queries_remove(const std::filesystem::path& dir,
                                                const std::string& file) {
  auto removed = remove_store_file(dir, file);
  if (!removed) return std::unexpected(queries_store_error(removed.error()));
  if (!*removed) {
    fmt::print(stderr,
               "tarnel-visual: no store file named {} in {} \u2014 `tarnel-visual queries list` "
               "names them\n",
               engine::quoted_text(file), queries_dir_text(dir));
    std::fflush(stderr);
  }
  return cli_print_line(json::write_compact([&](json::JsonWriter& w) -> json::WriteStatus {
                          TARNEL_TRY_VOID(w.begin_object());
                          TARNEL_TRY_VOID(w.field_string("file", file));
                          TARNEL_TRY_VOID(w.field_bool("removed", *removed));
                          return w.end_object();
                        }) +
                        "\n");
}

std::expected<void, std::string> queries_prune(const std::filesystem::path& dir, bool dry_run) {
  auto files = prune_store_files(dir, dry_run);
  if (!files) return std::unexpected(queries_store_error(files.error()));
  return cli_print_line(json::write_compact([&](json::JsonWriter& w) -> json::WriteStatus {
                          TARNEL_TRY_VOID(w.begin_object());
                          TARNEL_TRY_VOID(w.field_bool("dry_run", dry_run));
                          TARNEL_TRY_VOID(w.field_strings("files", *files));
                          TARNEL_TRY_VOID(w.field_u64("removed", files->size()));
                          return w.end_object();
                        }) +
                        "\n");
}

}  // namespace

std::expected<void, std::string> run_queries(const QueriesCommand& command) {
  const std::optional<std::filesystem::path> dir = queries_dir();
  if (!dir) return std::unexpected(std::string(kNoStore));
  // No other writer's text falls between the lines.
  ::flockfile(stdout);
  auto ran = std::visit(
      [&](const auto& form) -> std::expected<void, std::string> {
        using Form = std::decay_t<decltype(form)>;
        if constexpr (std::is_same_v<Form, QueriesList>) {
          return queries_list(*dir);
        } else if constexpr (std::is_same_v<Form, QueriesRemove>) {
          return queries_remove(*dir, form.file);
        } else {
          return queries_prune(*dir, form.dry_run);
        }
      },
      command);
  ::funlockfile(stdout);
  return ran;
}

CliSubcommand cli_add_queries_command(CLI::App& app, CliLongHelp& /*long_help*/) {
  struct QueriesValues {
    std::string file;
    bool dry_run = false;
  };
  auto values = std::make_shared<QueriesValues>();
  CLI::App* sub = app.add_subcommand("queries", kQueriesAbout);
  sub->require_subcommand(0, 1);
  CLI::App* list = sub->add_subcommand("list", kListAbout);
  CLI::App* remove = sub->add_subcommand("rm", kRemoveAbout);
  remove->add_option("FILE", values->file, kRemoveFileHelp)->type_name("")->required();
  CLI::App* prune = sub->add_subcommand("prune", kPruneAbout);
  prune->add_flag("--dry-run", values->dry_run, kDryRunHelp);

  auto entry = [sub, values, list, remove, prune]() -> std::expected<void, std::string> {
    if (list->parsed()) return run_queries(QueriesList{});
    if (remove->parsed()) return run_queries(QueriesRemove{values->file});
    if (prune->parsed()) return run_queries(QueriesPrune{values->dry_run});
    // `queries` alone: its help, as a usage error.
    std::string path = sub->get_name();
    if (const CLI::App* parent = sub->get_parent()) path = parent->get_name() + " " + path;
    fmt::print(stderr, "{}",
               sub->get_formatter()->make_help(sub, path, CLI::AppFormatMode::Normal));
    cli_end_process(2);
  };
  return CliSubcommand{sub, entry};
}

}  // namespace tarnel::server::cli
