#include "engine/graph/cypher/exec/fused/scan_input_order.h"

#include <algorithm>
#include <compare>
#include <numeric>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "engine/graph/core/dir_graph.h"
#include "engine/graph/cypher/exec/constant_folding.h"
#include "engine/graph/cypher/exec/cypher_executor.h"
#include "engine/graph/cypher/exec/fused/scan_group_columns.h"
#include "engine/graph/cypher/exec/fused/scan_group_keys.h"
#include "engine/graph/cypher/exec/projection/order_by_keys.h"
#include "engine/graph/cypher/exec/row_program/scan_eval.h"

namespace tarnel::engine::cypher {
namespace scan_input_order_detail {
namespace {

// One key's values, one per candidate position: an integer, a text (in one shared buffer) or a
// Null, with `values` made instead for a key whose values are of other or of several kinds.
class KeyColumn {
 public:
  KeyColumn(std::size_t size, SortKeyFlags flags) : flags_(flags) { tags_.resize(size, Tag::Null); }

  void put(std::size_t at, const ScanKeyRef& key) {
    if (key.is_text) {
      put_text(at, key.text);
    } else if (key.is_integer) {
      put_integer(at, key.integer);
    } else {
      put_value(at, *key.value);
    }
  }

  // Once every position is put: the texts' leading bytes, or every value made when the
  // kinds mix.
  void seal() {
    if (!texts_.empty()) {
      prefixes_.resize(tags_.size());
      for (std::size_t i = 0; i < tags_.size(); ++i) {
        if (tags_[i] != Tag::Text) continue;
        prefixes_[i] = leading_bytes(text(i));
      }
    }
    if (!others_.empty() || (has_integers_ && has_texts_)) {
      values_.resize(tags_.size());
      for (std::size_t i = 0; i < tags_.size(); ++i) {
        switch (tags_[i]) {
          case Tag::Null:
            break;
          case Tag::Integer:
            values_[i] = Value::int64(integers_[i]);
            break;
          case Tag::Text:
            values_[i] = Value::string(text(i));
            break;
          case Tag::Other:
            values_[i] = std::move(others_[static_cast<std::size_t>(integers_[i])]);
            break;
        }
      }
    }
  }

  // Whether `code` orders the column's values up to ties that `compare` breaks: a column of one
  // kind (Int64 or String) besides Null.
  [[nodiscard]] bool coded() const { return values_.empty(); }

  // A number whose unsigned order is the ORDER BY's order of the key at `at`, Null included;
  // equal codes of two texts may still differ past their leading bytes. Requires: `coded()`.
  [[nodiscard]] std::pair<std::uint8_t, std::uint64_t> code(std::size_t at) const {
    if (tags_[at] == Tag::Null) return {flags_.nulls_last ? 1 : 0, 0};
    const std::uint64_t bits =
        tags_[at] == Tag::Integer
            ? static_cast<std::uint64_t>(integers_[at]) ^ (std::uint64_t{1} << 63)
            : prefixes_[at];
    return {flags_.nulls_last ? 0 : 1, flags_.ascending ? bits : ~bits};
  }

  // As `order_by_keys_cmp` compares the key at positions a and b.
  [[nodiscard]] std::strong_ordering compare(std::size_t a, std::size_t b) const {
    if (!values_.empty()) {
      return order_by_keys_cmp(std::span<const Value>(&values_[a], 1),
                               std::span<const Value>(&values_[b], 1),
                               std::span<const SortKeyFlags>(&flags_, 1));
    }
    const bool an = tags_[a] == Tag::Null;
    const bool bn = tags_[b] == Tag::Null;
    if (an || bn) {
      if (an && bn) return std::strong_ordering::equal;
      return an == flags_.nulls_last ? std::strong_ordering::greater : std::strong_ordering::less;
    }
    std::strong_ordering c = std::strong_ordering::equal;
    if (tags_[a] == Tag::Integer) {
      c = integers_[a] <=> integers_[b];
    } else {
      c = prefixes_[a] <=> prefixes_[b];
      if (c == 0) c = text(a) <=> text(b);
    }
    return flags_.ascending ? c : 0 <=> c;
  }

 private:
  enum class Tag : std::uint8_t { Null, Integer, Text, Other };
  struct Text {
    std::size_t begin = 0;  // in `buffer_`
    std::size_t size = 0;
  };

  [[nodiscard]] std::string_view text(std::size_t at) const {
    return std::string_view(buffer_).substr(texts_[at].begin, texts_[at].size);
  }

  // The text's first eight bytes, the first the most significant, zeros past its end.
  static std::uint64_t leading_bytes(std::string_view text) {
    std::uint64_t bits = 0;
    for (std::size_t i = 0; i < 8; ++i) {
      bits <<= 8;
      if (i < text.size()) bits |= static_cast<unsigned char>(text[i]);
    }
    return bits;
  }

  void put_integer(std::size_t at, std::int64_t value) {
    if (integers_.empty()) integers_.resize(tags_.size());
    tags_[at] = Tag::Integer;
    integers_[at] = value;
    has_integers_ = true;
  }
  void put_text(std::size_t at, std::string_view text) {
    if (texts_.empty()) texts_.resize(tags_.size());
    tags_[at] = Tag::Text;
    texts_[at].begin = buffer_.size();
    texts_[at].size = text.size();
    buffer_.append(text);
    has_texts_ = true;
  }
  void put_value(std::size_t at, const Value& value) {
    switch (value.kind()) {
      case ValueKind::Null:
        return;
      case ValueKind::Int64:
        put_integer(at, value.as_int64());
        return;
      case ValueKind::String:
        put_text(at, value.as_string());
        return;
      default:
        if (integers_.empty()) integers_.resize(tags_.size());
        tags_[at] = Tag::Other;
        integers_[at] = static_cast<std::int64_t>(others_.size());
        others_.push_back(value_clone(value));
        return;
    }
  }

  SortKeyFlags flags_;
  std::vector<Tag> tags_;
  std::vector<std::int64_t> integers_;  // an Other's place in `others_`
  std::vector<Text> texts_;
  std::vector<std::uint64_t> prefixes_;
  std::string buffer_;
  std::vector<Value> others_;
  std::vector<Value> values_;
  bool has_integers_ = false;
  bool has_texts_ = false;
};

// A candidate position with its first key's code, so that most comparisons read no column.
struct Entry {
  std::uint64_t code = 0;
  std::uint32_t position = 0;
  std::uint8_t rank = 0;
};

}  // namespace
}  // namespace scan_input_order_detail

Status<EngineError> order_scan_candidates(const CypherExecutor& executor,
                                          const std::string& node_variable,
                                          std::span<const FusedSortKey> order,
                                          std::vector<std::uint32_t>& candidates) {
  using scan_input_order_detail::KeyColumn;
  if (order.empty() || candidates.size() < 2) return {};
  const DirGraph& graph = executor.graph();
  std::vector<Expression> folded;
  folded.reserve(order.size());
  for (const FusedSortKey& key : order) {
    folded.push_back(fold_constant_subexpressions(executor, key.expression));
  }
  scan_eval::ScanLowering lowering{
      {}, node_variable, scan_eval::scan_lowering_allowed_with_disk_reads(graph)};
  std::vector<scan_eval::ScanExpr> keys;
  keys.reserve(folded.size());
  for (const Expression& key : folded) keys.push_back(scan_eval::lower_scan_expr(lowering, key));
  std::vector<ScanKeyReader> readers;
  readers.reserve(keys.size());
  for (const scan_eval::ScanExpr& key : keys) readers.push_back(scan_key_reader(key));
  const bool needs_record = !lowering.slot_names.empty();
  scan_eval::ScanContext context(lowering.slot_names);
  // The keys read from the columns of the node's type, where they can be.
  std::optional<GroupColumnReader> in_place =
      GroupColumnReader::make(readers, {}, lowering.slot_names, graph);

  const std::vector<SortKeyFlags> flags = sort_key_flags(order);
  std::vector<KeyColumn> columns;
  columns.reserve(keys.size());
  for (std::size_t k = 0; k < keys.size(); ++k) columns.emplace_back(candidates.size(), flags[k]);
  ResultRow row;
  auto& binding = row.node_bindings.emplace_back(node_variable, 0);
  std::vector<ScanKeyRef> refs(keys.size());
  std::vector<Value> scratch(keys.size());
  std::vector<std::string> text_scratch(keys.size());
  GroupKeysOut out{refs, scratch, 0};
  for (std::size_t p = 0; p < candidates.size(); ++p) {
    TARNEL_TRY_VOID(check_stop(executor, p));
    const std::uint32_t node = candidates[p];
    if (!(in_place && in_place->seek(node) && in_place->read(out))) {
      binding.second = node;
      const NodeView view =
          needs_record ? scan_eval::resolve_node_record(context, graph, node) : NodeView{};
      for (std::size_t k = 0; k < keys.size(); ++k) {
        TARNEL_TRY_VOID(read_scan_key(readers[k], executor, context, view, row, scratch[k],
                                      text_scratch[k], refs[k]));
      }
    }
    for (std::size_t k = 0; k < keys.size(); ++k) columns[k].put(p, refs[k]);
  }
  for (KeyColumn& column : columns) column.seal();
  // Ties go to the later keys, then to the candidate order, so the order is the stable one.
  const auto rest_less = [&](std::uint32_t a, std::uint32_t b, std::size_t from) {
    for (std::size_t k = from; k < columns.size(); ++k) {
      const std::strong_ordering c = columns[k].compare(a, b);
      if (c != 0) return c < 0;
    }
    return a < b;
  };
  std::vector<std::uint32_t> positions(candidates.size());
  if (columns.front().coded()) {
    using scan_input_order_detail::Entry;
    std::vector<Entry> entries(candidates.size());
    for (std::uint32_t p = 0; p < entries.size(); ++p) {
      const auto [rank, code] = columns.front().code(p);
      entries[p] = Entry{code, p, rank};
    }
    std::sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
      if (a.rank != b.rank) return a.rank < b.rank;
      if (a.code != b.code) return a.code < b.code;
      return rest_less(a.position, b.position, 0);
    });
    for (std::size_t i = 0; i < entries.size(); ++i) positions[i] = entries[i].position;
  } else {
    std::iota(positions.begin(), positions.end(), 0U);
    std::sort(positions.begin(), positions.end(),
              [&](std::uint32_t a, std::uint32_t b) { return rest_less(a, b, 0); });
  }
  std::vector<std::uint32_t> sorted(candidates.size());
  for (std::size_t i = 0; i < positions.size(); ++i) sorted[i] = candidates[positions[i]];
  candidates = std::move(sorted);
  return {};
}

}  // namespace tarnel::engine::cypher
