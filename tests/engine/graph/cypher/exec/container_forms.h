#pragma once
// A container graph of Item and Sparse nodes (the same rows: every key on every Item, the data
// with its gaps on a Sparse node) and a few Other nodes whose code is a text, in four forms:
// written without column sections (the loader moves the nodes' maps into columns) and with one
// section per type, each opened in memory and in mapped mode. The caller gives the rows' titles,
// the keys of the sections and each row's properties; a section's cells are those properties.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/datatypes/value.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/io/open_graph.h"
#include "tests/engine/graph/cypher/exec/run_fixture.h"
#include "tools/graph_writer/column_files.h"
#include "tools/graph_writer/compact_writer.h"
#include "tools/graph_writer/container_writer.h"

namespace tarnel::engine::cypher::container_forms {

using Props = std::vector<std::pair<std::string, Value>>;

constexpr std::size_t kOthers = 40;

struct ItemRows {
  std::vector<std::string> titles;  // one per row
  // The keys of the Item and Sparse sections, in order, and their column kinds ("string",
  // "int64", "float64" or "bool").
  std::vector<std::pair<std::string, std::string>> keys;
  // A row's properties on an Item (`dense`) or a Sparse node; keys not in `keys` are written on
  // the nodes of the forms without sections only.
  std::function<Props(std::size_t row, bool dense)> props;
};

inline std::string other_code(std::size_t i) { return std::to_string(i % 15) + "o"; }

// One key's cells packed as a column of its kind.
inline std::string packed_cells(const std::string& kind,
                                const std::vector<std::optional<Value>>& cells) {
  if (kind == "string") {
    std::vector<std::optional<std::string>> rows;
    for (const auto& v : cells)
      rows.push_back(v ? std::optional(std::string(v->as_string())) : std::nullopt);
    return fixtures::packed_string(rows);
  }
  if (kind == "int64") {
    std::vector<std::optional<std::int64_t>> rows;
    for (const auto& v : cells) rows.push_back(v ? std::optional(v->as_int64()) : std::nullopt);
    return fixtures::packed_int64(rows);
  }
  if (kind == "float64") {
    std::vector<std::optional<double>> rows;
    for (const auto& v : cells) rows.push_back(v ? std::optional(v->as_float64()) : std::nullopt);
    return fixtures::packed_float64(rows);
  }
  EXPECT_EQ(kind, "bool");
  std::vector<std::optional<bool>> rows;
  for (const auto& v : cells) rows.push_back(v ? std::optional(v->as_boolean()) : std::nullopt);
  return fixtures::packed_bool(rows);
}

// The column section of the Item (`dense`) or the Sparse type.
inline fixtures::ContainerColumnSection item_section(const ItemRows& rows, bool dense) {
  std::vector<std::optional<std::int64_t>> ids;
  std::vector<std::optional<std::string>> titles;
  std::vector<std::vector<std::optional<Value>>> cells(rows.keys.size());
  for (std::size_t i = 0; i < rows.titles.size(); ++i) {
    ids.push_back(static_cast<std::int64_t>(i));
    titles.push_back(rows.titles[i]);
    const Props props = rows.props(i, dense);
    for (std::size_t k = 0; k < rows.keys.size(); ++k) {
      std::optional<Value> cell;
      for (const auto& [name, value] : props) {
        if (name == rows.keys[k].first) cell = value;
      }
      cells[k].push_back(std::move(cell));
    }
  }
  fixtures::ContainerColumnSection section{
      dense ? "Item" : "Sparse",
      {fixtures::PackedRecord{"__id__", "int64", fixtures::packed_int64(ids)},
       fixtures::PackedRecord{"__title__", "string", fixtures::packed_string(titles)}},
      {},
      {}};
  for (std::size_t k = 0; k < rows.keys.size(); ++k) {
    const auto& [name, kind] = rows.keys[k];
    section.records.push_back(fixtures::PackedRecord{name, kind, packed_cells(kind, cells[k])});
    section.columns.emplace(name, kind);
  }
  return section;
}

// The graph with each node's properties in the topology, or in one column section per type.
inline std::string container_file(const ItemRows& rows, bool with_sections) {
  fixtures::ContainerDescription g;
  for (const bool dense : {true, false}) {
    for (std::size_t i = 0; i < rows.titles.size(); ++i) {
      g.nodes.push_back(fixtures::ContainerNode{
          Value::int64(static_cast<std::int64_t>(i)), Value::string(rows.titles[i]),
          dense ? "Item" : "Sparse", with_sections ? Props{} : rows.props(i, dense)});
    }
  }
  std::vector<std::optional<std::int64_t>> other_ids;
  std::vector<std::optional<std::string>> other_titles, other_codes;
  for (std::size_t i = 0; i < kOthers; ++i) {
    const auto id = static_cast<std::int64_t>(i);
    Props props{{"code", Value::string(other_code(i))}};
    g.nodes.push_back(fixtures::ContainerNode{Value::int64(id), Value::string("o"), "Other",
                                              with_sections ? Props{} : props});
    other_ids.push_back(id);
    other_titles.push_back(std::string("o"));
    other_codes.push_back(other_code(i));
  }
  if (with_sections) {
    g.column_sections.push_back(item_section(rows, true));
    g.column_sections.push_back(item_section(rows, false));
    g.column_sections.push_back(
        {"Other",
         {fixtures::PackedRecord{"__id__", "int64", fixtures::packed_int64(other_ids)},
          fixtures::PackedRecord{"__title__", "string", fixtures::packed_string(other_titles)},
          fixtures::PackedRecord{"code", "string", fixtures::packed_string(other_codes)}},
         {{"code", "string"}},
         {}});
  }
  return fixtures::write_container(g);
}

struct Form {
  std::string label;
  bool sections = false;
  std::shared_ptr<DirGraph> graph;
};

// Converted then sectioned, each in memory then mapped.
inline std::vector<Form> open_forms(const ItemRows& rows) {
  std::vector<Form> forms;
  for (const bool with_sections : {false, true}) {
    const std::string file = container_file(rows, with_sections);
    for (const auto mode : {StorageMode::Memory, StorageMode::Mapped}) {
      LoadOptions options;
      options.storage_mode = mode;
      auto opened = open_graph_bytes(fixtures::byte_span(file), options);
      EXPECT_TRUE(opened.has_value());
      if (!opened) continue;
      forms.push_back(Form{std::string(with_sections ? "sections " : "converted ") +
                               (mode == StorageMode::Memory ? "memory" : "mapped"),
                           with_sections, *opened});
    }
  }
  return forms;
}

// The query over the Sparse nodes.
inline std::string on_sparse(std::string_view query) {
  std::string out(query);
  for (std::size_t at = out.find(":Item"); at != std::string::npos; at = out.find(":Item", at)) {
    out.replace(at, 5, ":Sparse");
  }
  return out;
}

// The rows as texts; `general` keeps the WHERE out of the pattern and the aggregate unfused.
inline std::vector<std::string> rows_of(const DirGraph& graph, const std::string& text,
                                        bool general, bool parallel) {
  return run_test::read_row_texts(graph, text, general ? &run_test::general_scan_passes() : nullptr,
                                  parallel);
}

}  // namespace tarnel::engine::cypher::container_forms
