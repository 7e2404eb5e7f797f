/*
 * Turns one package graph model into two descriptions, one for the single-file container and one
 * for the disk-graph directory, and writes both. The container holds properties on each node,
 * while the directory lists node types only and puts the node properties in column files. Both
 * take their declarations from metadata_members and must list nodes in the same order, packages,
 * then maintainers, then sections, because edge ends are copied unchanged into each.
 * write_package_graph writes the container first and the directory second.
 */
#include "tools/package_graph/package_graph_files.h"

#include <fmt/format.h>

#include <fstream>
#include <system_error>

#include "tools/graph_writer/segment_columns_writer.h"

namespace tarnel::tools {
namespace {

using engine::Value;
using Properties = std::vector<std::pair<std::string, Value>>;

// The declarations both forms carry in their metadata record, as its members.
std::vector<std::string> metadata_members() {
  // Three complete JSON members without separators between them; the caller adds the commas.
  // Adjacent literals join into one string, so a comma between two of them here would split a
  // member in half. Property names and types must match those written by package_properties,
  // edge_properties and columns_of.
  return {
      R"("property_index_keys":[["Package","name"]])",
      R"("node_type_metadata":{"Maintainer":{"email":"string","name":"string"},)"
      R"("Package":{"arch":"string","installed_size":"int64","name":"string",)"
      R"("priority":"string","section":"string","version":"string"},)"
      R"("Section":{"name":"string"}})",
      R"("connection_type_metadata":{)"
      R"("DEPENDS_ON":{"source_types":["Package"],"target_types":["Package"],)"
      R"("property_types":{"kind":"string"}},)"
      R"("IN_SECTION":{"source_types":["Package"],"target_types":["Section"]},)"
      R"("MAINTAINED_BY":{"source_types":["Package"],"target_types":["Maintainer"]},)"
      R"("RECOMMENDS":{"source_types":["Package"],"target_types":["Package"]}})",
  };
}

// An absent text leaves the property out altogether instead of storing a null.
void put_text(Properties& out, const char* name, const std::optional<std::string>& text) {
  if (text) out.emplace_back(name, Value::string(*text));
}

Properties package_properties(const PackageNode& p) {
  Properties out;
  out.emplace_back("name", Value::string(p.name));
  put_text(out, "version", p.version);
  put_text(out, "section", p.section);
  put_text(out, "priority", p.priority);
  out.emplace_back("installed_size", Value::int64(p.installed_size));
  put_text(out, "arch", p.arch);
  return out;
}

Properties edge_properties(const PackageEdge& e) {
  // An edge with an empty kind carries no properties, so no empty string is stored.
  if (e.kind.empty()) return {};
  return {{"kind", Value::string(e.kind)}};
}

// Gives one entry for each item, in order. The callback may return a string or an optional one; an
// absent text stays as an empty entry, so that row i still belongs to item i.
template <typename T, typename F>
std::vector<std::optional<std::string>> texts(const std::vector<T>& items, F&& text) {
  std::vector<std::optional<std::string>> out;
  out.reserve(items.size());
  for (const T& item : items) out.push_back(text(item));
  return out;
}

// Ids 0 to n - 1 within one type, matching the ids package_container assigns. They restart for
// each type, so package 0, maintainer 0 and section 0 can all exist.
std::vector<std::optional<std::int64_t>> dense_ids(std::size_t n) {
  std::vector<std::optional<std::int64_t>> out;
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) out.push_back(static_cast<std::int64_t>(i));
  return out;
}

fixtures::SegmentBuilder columns_of(const PackageGraphModel& g) {
  fixtures::SegmentBuilder b;
  const auto& pk = g.packages;
  // A type with no nodes gets no columns at all; the same test guards the other two types.
  if (!pk.empty()) {
    // The name serves twice, as the node's title and as its "name" property, just as in the
    // container.
    const auto names = texts(pk, [](const PackageNode& p) { return p.name; });
    std::vector<std::optional<std::int64_t>> sizes;
    sizes.reserve(pk.size());
    for (const auto& p : pk) sizes.push_back(p.installed_size);
    b.type("Package", static_cast<std::uint32_t>(pk.size()))
        .int_ids(dense_ids(pk.size()))
        .titles(names)
        .string_property("name", names)
        .string_property("version", texts(pk, [](const PackageNode& p) { return p.version; }))
        .string_property("section", texts(pk, [](const PackageNode& p) { return p.section; }))
        .string_property("priority", texts(pk, [](const PackageNode& p) { return p.priority; }))
        .int_property("installed_size", sizes)
        .string_property("arch", texts(pk, [](const PackageNode& p) { return p.arch; }));
  }
  const auto& mt = g.maintainers;
  if (!mt.empty()) {
    const auto names = texts(mt, [](const MaintainerNode& m) { return m.name; });
    b.type("Maintainer", static_cast<std::uint32_t>(mt.size()))
        .int_ids(dense_ids(mt.size()))
        .titles(names)
        .string_property("name", names)
        .string_property("email", texts(mt, [](const MaintainerNode& m) { return m.email; }));
  }
  if (!g.sections.empty()) {
    const auto names = texts(g.sections, [](const std::string& s) { return s; });
    b.type("Section", static_cast<std::uint32_t>(g.sections.size()))
        .int_ids(dense_ids(g.sections.size()))
        .titles(names)
        .string_property("name", names);
  }
  return b;
}

}  // namespace

fixtures::ContainerDescription package_container(const PackageGraphModel& g) {
  fixtures::ContainerDescription c;
  c.nodes.reserve(g.node_count());
  for (std::size_t i = 0; i < g.packages.size(); ++i) {
    const PackageNode& p = g.packages[i];
    c.nodes.push_back(fixtures::ContainerNode{Value::int64(static_cast<std::int64_t>(i)),
                                              Value::string(p.name), "Package",
                                              package_properties(p)});
  }
  // The id starts again at 0 here, but the node's position in the list goes on after the packages:
  // with 3 packages, maintainer 0 is the fourth node.
  for (std::size_t i = 0; i < g.maintainers.size(); ++i) {
    const MaintainerNode& m = g.maintainers[i];
    c.nodes.push_back(fixtures::ContainerNode{
        Value::int64(static_cast<std::int64_t>(i)),
        Value::string(m.name),
        "Maintainer",
        {{"name", Value::string(m.name)}, {"email", Value::string(m.email)}}});
  }
  for (std::size_t i = 0; i < g.sections.size(); ++i) {
    c.nodes.push_back(fixtures::ContainerNode{Value::int64(static_cast<std::int64_t>(i)),
                                              Value::string(g.sections[i]),
                                              "Section",
                                              {{"name", Value::string(g.sections[i])}}});
  }
  c.edges.reserve(g.edges.size());
  // Ends are copied as they stand, so changing the order of the three loops above would attach
  // edges to the wrong nodes.
  for (const PackageEdge& e : g.edges) {
    c.edges.push_back(fixtures::ContainerEdge{e.source, e.target, e.type, edge_properties(e)});
  }
  c.extra_metadata = metadata_members();
  return c;
}

fixtures::DirGraphFixture package_directory(const PackageGraphModel& g) {
  fixtures::DirGraphFixture d;
  d.nodes.reserve(g.node_count());
  // Only the type is given here; ids, titles and properties come from the columns added below. The
  // order must stay that of package_container.
  for (std::size_t i = 0; i < g.packages.size(); ++i) d.nodes.push_back({"Package"});
  for (std::size_t i = 0; i < g.maintainers.size(); ++i) d.nodes.push_back({"Maintainer"});
  for (std::size_t i = 0; i < g.sections.size(); ++i) d.nodes.push_back({"Section"});
  d.edges.reserve(g.edges.size());
  for (const PackageEdge& e : g.edges) {
    d.edges.push_back({e.source, e.target, e.type, edge_properties(e)});
  }
  d.rows_per_type = true;
  d.sorted_by_type = true;
  d.raw_type_indices = true;
  d.interner = fixtures::InternerForm::Binary;
  // These are the property names used by the columns and, with "kind", by the edges. A new
  // property needs its name here as well as in metadata_members.
  d.extra_names = {"name", "version",        "section", "priority",
                   "arch", "installed_size", "email",   "kind"};
  std::string metadata = "{";
  for (const std::string& member : metadata_members()) {
    // The text starts as "{", of size 1, so the first member gets no comma and each later one
    // does.
    if (metadata.size() > 1) metadata += ",";
    metadata += member;
  }
  d.metadata_json = metadata + "}";
  // Both files come from the same builder, so the metadata describes exactly the columns that were
  // written.
  const fixtures::SegmentBuilder columns = columns_of(g);
  d.extra_files["columns.bin"] = columns.file();
  d.extra_files["columns_meta.bin.zst"] = fixtures::columns_meta_bin_zst(columns.metas());
  return d;
}

std::string write_package_graph(const std::filesystem::path& out_dir,
                                const PackageGraphModel& graph) {
  std::error_code ec;
  // A directory that already exists is not an error.
  std::filesystem::create_directories(out_dir, ec);
  if (ec) return fmt::format("cannot create '{}': {}", out_dir.string(), ec.message());

  const std::filesystem::path container = out_dir / "packages.trn";
  {
    const std::string bytes = fixtures::write_container(package_container(graph));
    std::ofstream out(container, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing before the test flushes buffered bytes, so a write that fails only at that point,
    // for example on a full disk, is still reported.
    out.close();
    if (!out) return fmt::format("cannot write '{}'", container.string());
  }

  const std::filesystem::path directory = out_dir / "packages";
  // Clears files left from an earlier run; a directory that does not exist is not an error. By now
  // the new container is in place, so a failure from here on leaves it without a matching
  // directory.
  std::filesystem::remove_all(directory, ec);
  if (ec) return fmt::format("cannot replace '{}': {}", directory.string(), ec.message());
  fixtures::write_dir_graph(directory, package_directory(graph));
  // No result is taken from write_dir_graph, so the presence of this file stands for success.
  // Since the old directory was removed, the file cannot be a leftover.
  if (!std::filesystem::is_regular_file(directory / "disk_graph_meta.json", ec)) {
    return fmt::format("cannot write '{}'", directory.string());
  }
  return {};
}

}  // namespace tarnel::tools
