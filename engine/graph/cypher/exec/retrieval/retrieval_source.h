#pragma once
// The candidate rows of a retrieval: the rows that reached a fused retrieval clause, or the whole
// population of one node type as a bare MATCH (n:Type) would produce it. A retrieval scores the
// candidates, picks a few positions (0-based indexes into the source) and turns only those into
// rows, so the population form never builds a row per node.
//
// A population's node list has the type index's three forms: a flat slice of node indexes, the
// little-endian u32 payload of a mapped type index file, or a run of chunks, each with its own
// count; positions run through the chunks in order and an empty chunk holds none.
//
// Lifetimes: a source borrows its rows, or the type index's node list; it must not outlive them
// nor be held across a change of the graph. A row taken at a population position is new and owned
// by the caller; a row taken from a rows source is borrowed.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "engine/base/engine_error.h"
#include "engine/base/result.h"
#include "engine/graph/cypher/exec/result_row.h"
#include "engine/graph/storage/disk/type_index.h"

namespace tarnel::engine::cypher {

// A node list with random access to its positions.
//
// A list may carry an owner: the shared holder of its storage (the chunk of a flat list, the
// mapped file of a mapped one; a chunked list's chunks are their own owners). Such a list can name
// itself by its storage (`identity`), which lets a retrieval remember what it learnt about it.
class PopulationNodes {
 public:
  static PopulationNodes flat(std::span<const std::uint32_t> nodes,
                              std::shared_ptr<const void> owner = nullptr);
  // Bytes beyond the last whole u32 are not part of the list.
  static PopulationNodes mapped(std::span<const std::byte> bytes,
                                std::shared_ptr<const void> owner = nullptr);
  static PopulationNodes chunked(std::span<const NodeChunk> chunks);

  // The list's name while its storage lives: the addresses of the storage in order, and a weak pin
  // on each holder; none for a flat or mapped list without an owner.
  struct Identity {
    std::vector<const void*> storage;
    std::vector<std::weak_ptr<const void>> pins;
  };
  [[nodiscard]] std::optional<Identity> identity() const;
  // The position of `node`, by binary search: the list must rise strictly (as a type index's
  // lists do). None when the node is not listed.
  [[nodiscard]] std::optional<std::uint64_t> position_of(std::uint32_t node) const;

  // The number of positions: the slice length, the payload's byte length / 4, or the sum of the
  // chunk counts.
  [[nodiscard]] std::uint64_t size() const;
  // The node index at `position`; none at or beyond `size()`.
  [[nodiscard]] std::optional<std::uint32_t> at(std::uint64_t position) const;
  // The node indexes in position order, as the type index's own list type.
  [[nodiscard]] TypeNodeList list() const;

 private:
  TypeNodeList::Form form_ = TypeNodeList::Form::Flat;
  std::span<const std::uint32_t> flat_;
  std::span<const std::byte> mapped_;
  std::span<const NodeChunk> chunks_;
  std::shared_ptr<const void> owner_;
};

// The node list that the type index holds for `type_name` (the list `type_index_lookup` answers,
// in the same form); none when the type is unknown or removed.
[[nodiscard]] std::optional<PopulationNodes> population_nodes_of_type(const TypeIndex& index,
                                                                      std::string_view type_name);

class RetrievalSource {
 public:
  struct Rows {
    std::span<const ResultRow> rows;
  };
  struct Population {
    std::string variable;  // bound to each position's node
    PopulationNodes nodes;
  };

  static RetrievalSource rows(std::span<const ResultRow> rows) {
    return RetrievalSource(Rows{rows});
  }
  static RetrievalSource population(std::string variable, PopulationNodes nodes) {
    return RetrievalSource(Population{std::move(variable), nodes});
  }

  [[nodiscard]] const Rows* as_rows() const { return std::get_if<Rows>(&form_); }
  [[nodiscard]] const Population* as_population() const { return std::get_if<Population>(&form_); }

 private:
  template <class Form>
  explicit RetrievalSource(Form form) : form_(std::move(form)) {}
  std::variant<Rows, Population> form_;
};

// A row of a source: the rows source's entry itself, or a row made for a population position.
class RetrievalRow {
 public:
  static RetrievalRow borrowed(const ResultRow& row) {
    RetrievalRow out;
    out.borrowed_ = &row;
    return out;
  }
  static RetrievalRow owned(ResultRow row) {
    RetrievalRow out;
    out.owned_ = std::move(row);
    return out;
  }

  [[nodiscard]] const ResultRow& get() const { return owned_ ? *owned_ : *borrowed_; }

 private:
  RetrievalRow() = default;
  const ResultRow* borrowed_ = nullptr;
  std::optional<ResultRow> owned_;
};

// The number of positions: the row count, or the population's node count.
[[nodiscard]] std::uint64_t population_len(const RetrievalSource& source);

// The row at `position`: for a population a new row whose only binding is the population's
// variable bound to the node there. Requires: `position` < `population_len(source)`; a position
// outside the source is an internal error ("validated retrieval position").
[[nodiscard]] Result<RetrievalRow, EngineError> retrieval_row_at(const RetrievalSource& source,
                                                                 std::uint64_t position);

}  // namespace tarnel::engine::cypher
