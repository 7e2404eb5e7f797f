#pragma once
// Scan-time evaluation: the WHERE predicate, grouping keys and aggregate arguments of a fused
// node scan are lowered once, before the scan, into compact forms (`ScanExpr`, `ScanPredicate`)
// in which every property read of the scanned node variable is a numbered column slot; a searched
// CASE whose conditions lower keeps its branches as scan forms too. Per node a slot is read once,
// straight from the node's record or its type's column store (on a disk graph, through the
// backend's per-node reads), through a slot table that is resolved once per node type. Whatever
// cannot be lowered stays a `Fallback` to the general evaluator, run against a row in which the
// node variable is bound to the current node.
//
// Slots read stored properties with the built-in fields and aliases of node views: "id" and
// "title" (after a type's declared id and title fields) read the built-in fields; "name" falls
// back to the title and "type", "label" and "node_type" to the type name when nothing is stored.
// Lowering is enabled by the caller only where these reads equal the general evaluator's: never
// with ontology class declarations or spatial configurations, and on a disk graph only for callers
// that ask for its reads (`scan_lowering_allowed_with_disk_reads`).
//
// Errors are the general evaluator's and the operators' texts, passed on unchanged, plus the
// negation overflow "Integer overflow in negation: -({}) is outside the 64-bit integer range".
//
// Lifetimes: lowered forms borrow the (folded) trees they were made from; keep those alive and
// unmoved for the whole scan. Thread safety: lowered forms are immutable and shared by every
// worker; a `ScanContext` and its `NodeView`s belong to one worker.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "engine/base/engine_error.h"
#include "engine/base/result.h"
#include "engine/datatypes/interner.h"
#include "engine/datatypes/value.h"
#include "engine/graph/cypher/ast/expression.h"
#include "engine/graph/cypher/exec/result_row.h"
#include "engine/graph/cypher/values/regex_cache.h"
#include "engine/graph/cypher/values/regex_literals.h"
#include "engine/graph/cypher/values/tri_bool.h"
#include "engine/graph/storage/backend/backend.h"
#include "engine/graph/storage/column_store/column_store.h"

namespace tarnel::engine {
struct DirGraph;
struct DiskGraph;
}  // namespace tarnel::engine

namespace tarnel::engine::cypher {

class CypherExecutor;

namespace scan_eval {

struct ScanPredicate;

// The lowering context of one operator run.
struct ScanLowering {
  std::vector<std::string> slot_names;  // property names as written, first reference first
  std::string node_variable;
  bool enabled = false;
};

enum class TextOp : std::uint8_t {
  Equals,
  NotEquals,
  LessThan,
  LessThanEq,
  GreaterThan,
  GreaterThanEq,
  StartsWith,
  EndsWith,
  Contains
};

enum class ScanInfixOp : std::uint8_t { Add, Subtract, Multiply, Divide, Modulo, Concat };

struct ScanExpr {
  struct Column {
    std::uint32_t slot = 0;
  };
  struct Literal {
    Value value;
  };
  struct Infix {
    ScanInfixOp op = ScanInfixOp::Add;
    std::unique_ptr<ScanExpr> left;
    std::unique_ptr<ScanExpr> right;
  };
  struct Negate {
    std::unique_ptr<ScanExpr> operand;
  };
  // A searched CASE: the first condition that holds picks its result, else the ELSE (or Null).
  struct Case {
    std::vector<std::shared_ptr<const ScanPredicate>> conditions;
    std::vector<std::unique_ptr<ScanExpr>> results;  // one per condition
    std::unique_ptr<ScanExpr> otherwise;             // none reads as Null
  };
  // `split(n.p, 'delimiter')[index]` with a non-empty literal delimiter and an integer literal
  // index: the piece is cut from the column's text in place. A value that is no text is left to
  // the general evaluator on `whole`.
  struct SplitPiece {
    std::uint32_t slot = 0;
    std::string delimiter;
    std::int64_t index = 0;
    const Expression* whole = nullptr;  // borrowed
  };
  // `size([x IN split(n.p, 'delimiter') WHERE x <op> 'text'])` (the test also mirrored, or no
  // WHERE at all) with a non-empty literal delimiter: the parts are counted on the column's text
  // in place, none of them made into a value. A value that is no text is left to the general
  // evaluator on `whole`.
  struct SplitCount {
    std::uint32_t slot = 0;
    std::string delimiter;
    std::optional<TextOp> op;  // none: every part counts
    std::string text;
    const Expression* whole = nullptr;  // borrowed
  };
  struct Fallback {
    const Expression* expression = nullptr;  // borrowed
  };
  using Kind = std::variant<Column, Literal, Infix, Negate, Case, SplitPiece, SplitCount, Fallback>;
  Kind kind;
};

struct ScanPredicate {
  struct And {
    std::unique_ptr<ScanPredicate> left;
    std::unique_ptr<ScanPredicate> right;
  };
  struct Or {
    std::unique_ptr<ScanPredicate> left;
    std::unique_ptr<ScanPredicate> right;
  };
  struct Xor {
    std::unique_ptr<ScanPredicate> left;
    std::unique_ptr<ScanPredicate> right;
  };
  struct Not {
    std::unique_ptr<ScanPredicate> operand;
  };
  struct Compare {
    ComparisonOp op = ComparisonOp::Equals;
    ScanExpr left;
    ScanExpr right;
  };
  struct ColumnText {
    TextOp op = TextOp::Equals;
    std::uint32_t slot = 0;
    std::string text;
  };
  // `n.p =~ 'pattern'`: the pattern compiled once for the scan, its literals tested first.
  struct ColumnRegex {
    std::uint32_t slot = 0;
    CompiledPattern compiled;
    RegexLiterals literals;
  };
  struct IsNull {
    ScanExpr operand;
  };
  struct IsNotNull {
    ScanExpr operand;
  };
  struct InLiteralSet {
    ScanExpr operand;
    const MembershipSet* set = nullptr;  // borrowed from the predicate
  };
  // `n.p IN [...]` with a short list of texts only: a text cell is compared with each in place;
  // any other value is tested as `InLiteralSet` tests it.
  struct ColumnTextIn {
    std::uint32_t slot = 0;
    std::vector<std::string> texts;
    InLiteralSet others;
  };
  struct Fallback {
    const Predicate* predicate = nullptr;  // borrowed
  };
  using Kind = std::variant<And, Or, Xor, Not, Compare, ColumnText, ColumnRegex, IsNull, IsNotNull,
                            InLiteralSet, ColumnTextIn, Fallback>;
  Kind kind;
};

using Truth = TriBool;

enum class SlotKind : std::uint8_t { Id, Title, Property, PropertyOrTitle, PropertyOrTypeName };

struct SlotEntry {
  SlotKind kind = SlotKind::Property;
  InternedKey key;
};

// One worker's per-scan state; re-prepared when a node of another type is met.
struct ScanContext {
  std::vector<std::string> slot_names;
  std::vector<SlotEntry> slot_table;
  std::optional<InternedKey> prepared_type;
  std::string type_name;
  std::optional<std::pair<InternedKey, const ColumnStore*>> store_cache;
  // Set on a disk graph, whose nodes have no records to view: slots are read by node number
  // through the backend, as the general evaluator reads them there.
  const DirGraph* disk_graph = nullptr;
  const DiskGraph* disk = nullptr;  // the backend's disk graph, found with `disk_graph`
  // Whether the graph's backend is a disk graph, found on the first node resolved.
  std::optional<bool> on_disk;
  std::optional<std::uint32_t> disk_node;  // the current node; none when it is missing
  // The current disk node's store and row, whose stored cells are read in place.
  std::optional<DiskNodeColumns> disk_columns;
  // Readers of `readers_store`'s cells, one per slot, made on a slot's first read there.
  mutable std::vector<std::optional<ColumnCellReader>> disk_readers;
  const ColumnStore* readers_store = nullptr;
  // Per slot, the mapped string column of `readers_store` read in place when the store is only
  // a mapped base, looked up on the slot's first text read there.
  struct DiskText {
    bool resolved = false;
    std::optional<MappedTextColumn> column;
    std::uint32_t rows = 0;
  };
  mutable std::vector<DiskText> disk_texts;
  // The current node's slots read so far, one entry per slot: a slot read twice (a CASE testing
  // one property in several branches) is looked up once. Reset by `resolve_node_record`.
  mutable std::vector<std::optional<ValueLookup>> cells;

  explicit ScanContext(std::vector<std::string> names) : slot_names(std::move(names)) {}
};

// Whether lowering may be enabled on the graph: slot reads equal the general evaluator's only
// outside disk graphs and without ontology class declarations or spatial configurations.
[[nodiscard]] bool scan_lowering_allowed(const DirGraph& graph);
// The same, also on disk graphs, for callers that read their nodes through `resolve_node_record`
// on one thread.
[[nodiscard]] bool scan_lowering_allowed_with_disk_reads(const DirGraph& graph);

// The slot of `n.p` when lowering is enabled and `n` is the node variable (appending `p`).
[[nodiscard]] std::optional<std::uint32_t> resolve_scan_column(ScanLowering& lowering,
                                                               const Expression& expression);
[[nodiscard]] ScanExpr lower_scan_expr(ScanLowering& lowering, const Expression& expression);
[[nodiscard]] ScanExpr lower_scan_binary(ScanLowering& lowering, ScanInfixOp op,
                                         const Expression& left, const Expression& right,
                                         const Expression& whole);
[[nodiscard]] ScanPredicate lower_scan_predicate(ScanLowering& lowering,
                                                 const Predicate& predicate);

// Whether no `Fallback` occurs anywhere in the tree.
[[nodiscard]] bool scan_expr_is_lowered(const ScanExpr& expr);
[[nodiscard]] bool scan_predicate_is_lowered(const ScanPredicate& predicate);

// Fills the context's slot table for the node type.
void prepare_scan_slots(ScanContext& context, const DirGraph& graph, InternedKey node_type);

// The node's view, its slot table prepared for its type; no record for a free or missing node.
// On a disk graph the view stays empty and the context holds the node instead.
[[nodiscard]] NodeView resolve_node_record(ScanContext& context, const DirGraph& graph,
                                           std::uint32_t node);

// A slot's value on a view with a record; Null when absent.
[[nodiscard]] Value scan_column_value(SlotKind kind, InternedKey key, const NodeView& view,
                                      std::string_view type_name);

// The slot's text when it holds a String, borrowed from the record or the store where it can be
// (a text made for the read lands in `scratch`); none when it holds another value or nothing,
// which `scan_eval_expr_ref` then reads as a value.
[[nodiscard]] std::optional<std::string_view> scan_slot_text(const ScanContext& context,
                                                             const NodeView& view,
                                                             std::uint32_t slot,
                                                             std::string& scratch);

// The piece of `text` that `split(text, delimiter)[index]` reads, as a `SplitPiece` cuts it;
// none past either end (the piece is then Null).
[[nodiscard]] std::optional<std::string_view> scan_split_piece(std::string_view text,
                                                               std::string_view delimiter,
                                                               std::int64_t index);

// `row` binds the node variable to the current node (read only by fallbacks).
[[nodiscard]] Result<Value, EngineError> scan_eval_expr(const ScanExpr& expr,
                                                        const CypherExecutor& executor,
                                                        const ScanContext& context,
                                                        const NodeView& view, const ResultRow& row);
// The same value without a copy where it can be had: a column's cell borrowed from the record or
// the store (valid while the view is), a literal borrowed from the tree; anything else is computed
// into `scratch`, which the result then points at.
[[nodiscard]] Result<const Value*, EngineError> scan_eval_expr_ref(
    const ScanExpr& expr, const CypherExecutor& executor, const ScanContext& context,
    const NodeView& view, const ResultRow& row, Value& scratch);
[[nodiscard]] Result<Truth, EngineError> scan_eval_predicate(const ScanPredicate& predicate,
                                                             const CypherExecutor& executor,
                                                             const ScanContext& context,
                                                             const NodeView& view,
                                                             const ResultRow& row);

}  // namespace scan_eval
}  // namespace tarnel::engine::cypher
