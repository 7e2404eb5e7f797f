/*
 * Turns the options of one render command into an image on disk and a result line on standard
 * output. cli_add_render_command binds the options to shared storage and returns an entry that,
 * once parsing is done, fills a RenderCommandArgs and calls run_render. That function settles the
 * source and the output path first, then loads the graph, draws it, writes the bytes and prints
 * the line. The first step that fails ends the run with its error text.
 */
#include "visual-cli/cli/run_render.h"

#include <fmt/format.h>

#include <array>
#include <cstdio>
#include <limits>
#include <memory>
#include <string_view>
#include <utility>

#include "engine/base/debug_text.h"
#include "visual-cli/cli/cli_output_file.h"
#include "visual-cli/output_api/render_command_output.h"
#include "visual-core/model/core_error.h"
#include "visual-core/output/source_render.h"
#include "visual-core/render/draw.h"
#include "visual-core/session/graph_source.h"

namespace tarnel::server::cli {

namespace {

constexpr char kRenderAbout[] =
    "Draw one image of this graph and exit \u2014 no server, no browser";
constexpr char kRenderFileHelp[] = "The `.trn` file to draw";
constexpr char kRenderMetaHelp[] =
    "Draw the type-level meta-graph \u2014 the app's entry screen. The default when no other "
    "source is named";
constexpr char kRenderCypherHelp[] = "Draw the graph a read-only Cypher query returns";
constexpr char kRenderCypherLongHelp[] =
    "Draw the graph a read-only Cypher query returns.\n\nThe query must RETURN nodes, "
    "relationships or paths: a table has no picture, and this says so rather than emitting an "
    "empty canvas.";
constexpr char kRenderExpandHelp[] =
    "Draw a bounded neighbourhood expansion, as `type=T [rel=R] [dir=out|in|both]`";
constexpr char kRenderExpandLongHelp[] =
    "Draw a bounded neighbourhood expansion, as `type=T [rel=R] [dir=out|in|both]`.\n\n`type` is "
    "a node type from the meta-graph. `rel` narrows to one relationship type; omitted, the walk "
    "follows every one, which is the expensive case. `dir` defaults to `both`.";
constexpr char kRenderOutHelp[] =
    "Where to write the image. Defaults to a name derived from the graph and the source, in the "
    "current directory";
constexpr char kRenderSeedHelp[] =
    "Layout seed. Reaches the initial placement only; the force pass has no randomness at all, "
    "so the same seed is the same image forever";
constexpr char kRenderThemeHelp[] = "Dark matches the app; light is for a white page";
constexpr char kRenderLayoutHelp[] =
    "Force one arrangement instead of letting the structure choose";
constexpr char kRenderLayoutLongHelp[] =
    "Force one arrangement instead of letting the structure choose.\n\nUnset is `auto`, which "
    "reads the scene: hop rings around an ego centre, packed islands where there are "
    "communities, a map where the nodes carry coordinates, and a seeded force pass otherwise. "
    "`geo` asks for the map explicitly, and answers with an error rather than a picture when "
    "nothing in the slice has a coordinate.";
constexpr char kRenderLimitHelp[] =
    "Rows (for `--cypher`) or nodes (for `--expand`) wanted. Clamped in core to the response "
    "bound, whatever is asked for";
constexpr char kRenderTimeoutHelp[] =
    "Wall-clock ceiling for the query behind `--cypher`, in seconds";
constexpr char kRenderMaxLoadHelp[] =
    "Refuse a graph estimated to cost more than this many megabytes to load";
constexpr char kRenderMaxLoadLongHelp[] =
    "Refuse a graph estimated to cost more than this many megabytes to load.\n\nThe same ceiling "
    "the serve form takes, and the render path is the one that most needs it: rendering a large "
    "graph is a one-shot batch job a script runs in a loop, and the failure it replaces is a "
    "machine in swap rather than an error on stderr. Unset, `TARNEL_MAX_LOAD_MB` applies.";

// These names must match the ones the --layout check admits: a name admitted there but absent here
// would leave args.layout unset with no error. A new kernel needs an entry here, a larger array
// size and the same name in that check.
constexpr std::array<std::pair<std::string_view, visual::LayoutKernel>, 5> kRenderLayouts = {{
    {"auto", visual::LayoutKernel::Auto},
    {"radial", visual::LayoutKernel::Radial},
    {"islands", visual::LayoutKernel::Islands},
    {"force", visual::LayoutKernel::Force},
    {"geo", visual::LayoutKernel::Geo},
}};

// "Sea-Port" -> "Sea_Port": one "_" per character that is not an ASCII letter or digit.
std::string render_type_label(std::string_view type) {
  // Bytes that are not UTF-8 are replaced first, so a lead byte below gives the true width of its
  // character and the step never lands inside one.
  const std::string text = engine::lossy_utf8(type);
  std::string label;
  for (std::size_t at = 0; at < text.size();) {
    const auto byte = static_cast<unsigned char>(text[at]);
    std::size_t width = 1;
    // The lead byte gives the length, tested from the longest down because the ranges are open
    // upward. "Sø7" is the bytes 53 C3 B8 37: S is kept, C3 gives width 2 and a single "_", then 7
    // is kept, so the label is "S_7".
    if (byte >= 0xF0) {
      width = 4;
    } else if (byte >= 0xE0) {
      width = 3;
    } else if (byte >= 0xC0) {
      width = 2;
    }
    // Explicit ranges keep the result independent of the locale, which isalnum would not.
    const bool alnum = width == 1 && ((byte >= '0' && byte <= '9') ||
                                      (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z'));
    label.push_back(alnum ? static_cast<char>(byte) : '_');
    at += width;
  }
  return label;
}

// Gives the middle part of the default file name. It tests cypher before expand, as render_source
// does, so the name and the picture agree on the kind of source even when a caller sets both.
std::string render_source_label(const RenderCommandArgs& args) {
  if (args.cypher) return "cypher";
  if (args.expand) {
    for (const std::string& pair : *args.expand) {
      if (pair.starts_with("type=")) {
        return "expand-" + render_type_label(std::string_view(pair).substr(5));
      }
    }
    // run_render does not get here: render_source has by then refused pairs that hold no type.
    return "expand-";
  }
  return "meta";
}

// Picks one source, the query winning over the expansion. Only the expand pairs can be refused
// here; the query text is passed on unread.
std::expected<visual::RenderSource, std::string> render_source(const RenderCommandArgs& args) {
  if (args.cypher) {
    visual::CypherRequest request;
    request.query = *args.cypher;
    request.limit = args.limit;
    return visual::RenderSource{request};
  }
  if (args.expand) {
    auto expand = render_expand_source(*args.expand);
    if (!expand) return std::unexpected(std::move(expand.error()));
    expand->limit = args.limit;
    return visual::RenderSource{*std::move(expand)};
  }
  // The meta-graph takes no limit, so args.limit has no effect on this path.
  return visual::RenderSource{visual::RenderSource::Meta{}};
}

}  // namespace

// Walks the pairs once and stops at the first one it cannot take. A repeated key overwrites the
// earlier value, so dir=out followed by dir=in walks inwards. Keys left out keep what a new
// ExpandSource holds, except type, which is required.
std::expected<visual::ExpandSource, std::string> render_expand_source(
    const std::vector<std::string>& pairs) {
  std::optional<std::string> type;
  visual::ExpandSource source;
  for (const std::string& pair : pairs) {
    const auto equals = pair.find('=');
    if (equals == std::string::npos) {
      return std::unexpected(
          fmt::format("--expand takes key=value pairs; {} has no '='. Try: --expand type=Wellbore "
                      "rel=HAS_CORE dir=out",
                      pair));
    }
    // The split is at the first '=', so rel=A=B gives key rel and value A=B, while =x gives an
    // empty key that is refused below.
    const std::string key = pair.substr(0, equals);
    std::string value = pair.substr(equals + 1);
    if (key == "type") {
      type = std::move(value);
    } else if (key == "rel") {
      source.relationship = std::move(value);
    } else if (key == "dir") {
      if (value == "out") {
        source.direction = visual::EdgeDirection::Out;
      } else if (value == "in") {
        source.direction = visual::EdgeDirection::In;
      } else if (value == "both") {
        source.direction = visual::EdgeDirection::Both;
      } else {
        return std::unexpected(fmt::format("--expand dir must be out, in or both; got {}", value));
      }
    } else {
      return std::unexpected(fmt::format("--expand knows the keys type, rel and dir; got {}", key));
    }
  }
  if (!type) return std::unexpected(std::string("--expand needs type=<NodeType>"));
  source.node_type = *std::move(type);
  return source;
}

std::expected<void, std::string> run_render(const RenderCommandArgs& args) {
  // Built before the graph is loaded, so a mistyped --expand is reported without the cost of a
  // load.
  auto source = render_source(args);
  if (!source) return std::unexpected(std::move(source.error()));

  // A path that is given is used as it is, and its extension does not choose the format. Otherwise
  // a stem of wells, type=Sea-Port and PNG make wells-expand-Sea_Port.png.
  const std::string out =
      args.out ? *args.out
               : fmt::format("{}-{}.{}", cli_graph_stem(args.file), render_source_label(args),
                             args.format == visual::ImageFormat::Png ? "png" : "svg");
  // Known before anything is read: a refusal costs no load and no drawing.
  if (auto spared = cli_output_spares_graph(out, args.file); !spared) {
    return std::unexpected(std::move(spared.error()));
  }

  auto graph = visual::load_graph_source(visual::GraphPath{args.file}, args.max_load_mb);
  if (!graph) return std::unexpected(visual::core_error_display(graph.error()));

  visual::RenderRequest request;
  request.source = *std::move(source);
  request.format = args.format;
  request.width = args.width;
  request.height = args.height;
  request.seed = args.seed;
  request.theme = args.theme;
  request.kernel = args.layout;
  auto picture =
      visual::render_private_live_view(*std::move(graph), engine::lossy_utf8(args.file),
                                       visual::QueryTimeout{args.query_timeout_secs, 0}, request);
  if (!picture) return std::unexpected(std::move(picture.error()));

  // Must come before the banners are moved into the output line further down.
  for (const std::string& banner : picture->banners) {
    fmt::print(stderr, "tarnel-visual: {}\n", banner);
  }
  std::fflush(stderr);
  const auto bytes = cli_write_output_file(out, picture->bytes);
  if (!bytes) return std::unexpected(bytes.error());

  RenderCommandOutput line;
  // The file was written under the raw path; the line carries a UTF-8 form, which differs from it
  // when the path holds other bytes.
  line.out = engine::lossy_utf8(out);
  line.format = picture->format == visual::ImageFormat::Png ? "png" : "svg";
  line.width = picture->width;
  line.height = picture->height;
  line.nodes = picture->nodes;
  line.links = picture->links;
  line.folded = picture->folded;
  line.layout_ms = static_cast<double>(picture->layout_ms);
  line.layout_kernel = picture->layout_kernel;
  line.types_shown = picture->types_shown;
  line.types_total = picture->types_total;
  line.names_shown = picture->names_shown;
  line.truncated = picture->truncated;
  line.banners = std::move(picture->banners);
  line.bytes = *bytes;
  // This is the last step, so a failure to print is returned as an error although the image is
  // already on disk.
  return cli_print_line(render_command_output_line(line));
}

CliSubcommand cli_add_render_command(CLI::App& app, CliLongHelp& long_help) {
  // Plain values cannot show whether an option was given, so the fields beside args are carried
  // over by the entry, which can look at the option counts. FILE, --meta, --seed, --width,
  // --height and --query-timeout-secs need no such step and write straight into args.
  struct RenderValues {
    RenderCommandArgs args;
    std::string cypher;
    std::vector<std::string> expand;
    std::string format = "svg";
    std::string out;
    std::string theme = "dark";
    std::string layout;
    std::uint32_t limit = 0;
    std::uint64_t max_load_mb = 0;
  };
  // The options hold references into this object, and parsing happens after this function has
  // returned. The entry's copy of the pointer keeps it alive, so the returned CliSubcommand must
  // last until parsing is over.
  auto values = std::make_shared<RenderValues>();
  CLI::App* sub = app.add_subcommand("render", kRenderAbout);
  sub->add_option("FILE", values->args.file, kRenderFileHelp)->type_name("")->required();

  CLI::Option_group* group = sub->add_option_group("source");
  // At most one of the three may be given; none is allowed too and draws the meta-graph.
  group->require_option(0, 1);
  group->add_flag("--meta", values->args.meta, kRenderMetaHelp);
  CLI::Option* cypher =
      group->add_option("--cypher", values->cypher, kRenderCypherHelp)->type_name("QUERY");
  long_help[cypher] = kRenderCypherLongHelp;
  CLI::Option* expand =
      group->add_option("--expand", values->expand, kRenderExpandHelp)->type_name("KEY=VALUE");
  long_help[expand] = kRenderExpandLongHelp;

  // default_str changes only the text shown in the help. The value used comes from the member
  // initialiser, so the two have to be changed together, as with 2000 for --width.
  sub->add_option("--format", values->format)
      ->type_name("FORMAT")
      ->check(CLI::IsMember({"svg", "png"}))
      ->default_str("svg");
  CLI::Option* out = sub->add_option("-o,--out", values->out, kRenderOutHelp)->type_name("PATH");
  sub->add_option("--seed", values->args.seed, kRenderSeedHelp)
      ->type_name("SEED")
      ->check(cli_unsigned_at_most(std::numeric_limits<std::uint64_t>::max()))
      ->default_str("0");
  sub->add_option("--width", values->args.width)
      ->type_name("WIDTH")
      ->check(cli_unsigned_at_most(std::numeric_limits<std::uint32_t>::max()))
      ->default_str("2000");
  sub->add_option("--height", values->args.height)
      ->type_name("HEIGHT")
      ->check(cli_unsigned_at_most(std::numeric_limits<std::uint32_t>::max()))
      ->default_str("1250");
  sub->add_option("--theme", values->theme, kRenderThemeHelp)
      ->type_name("THEME")
      ->check(CLI::IsMember({"dark", "light"}))
      ->default_str("dark");
  CLI::Option* layout = sub->add_option("--layout", values->layout, kRenderLayoutHelp)
                            ->type_name("LAYOUT")
                            ->check(CLI::IsMember({"auto", "radial", "islands", "force", "geo"}));
  long_help[layout] = kRenderLayoutLongHelp;
  // No default is shown, because an unset limit stays empty in the args rather than becoming the 0
  // held in values.
  CLI::Option* limit = sub->add_option("--limit", values->limit, kRenderLimitHelp)
                           ->type_name("LIMIT")
                           ->check(cli_unsigned_at_most(std::numeric_limits<std::uint32_t>::max()));
  sub->add_option("--query-timeout-secs", values->args.query_timeout_secs, kRenderTimeoutHelp)
      ->type_name("QUERY_TIMEOUT_SECS")
      ->check(cli_unsigned_at_most(std::numeric_limits<std::uint64_t>::max()))
      ->default_str("30");
  CLI::Option* max_load =
      sub->add_option("--max-load-mb", values->max_load_mb, kRenderMaxLoadHelp)
          ->type_name("MB")
          ->check(cli_unsigned_at_most(std::numeric_limits<std::uint64_t>::max()));
  long_help[max_load] = kRenderMaxLoadLongHelp;

  // Runs after parsing, when the option counts are final. The captured option pointers belong to
  // the app, which must still exist at that point.
  auto entry = [values, cypher, expand, out, layout, limit, max_load]() {
    RenderCommandArgs args = values->args;
    if (cypher->count() > 0) args.cypher = values->cypher;
    if (expand->count() > 0) args.expand = values->expand;
    args.format = values->format == "png" ? visual::ImageFormat::Png : visual::ImageFormat::Svg;
    if (out->count() > 0) args.out = values->out;
    args.theme = values->theme == "light" ? visual::RenderTheme::Light : visual::RenderTheme::Dark;
    // Giving --layout auto sets LayoutKernel::Auto, whereas leaving the option out keeps the field
    // empty.
    if (layout->count() > 0) {
      for (const auto& [name, kernel] : kRenderLayouts) {
        if (name == values->layout) args.layout = kernel;
      }
    }
    if (limit->count() > 0) args.limit = values->limit;
    if (max_load->count() > 0) args.max_load_mb = values->max_load_mb;
    return run_render(args);
  };
  return CliSubcommand{sub, entry};
}

}  // namespace tarnel::server::cli
