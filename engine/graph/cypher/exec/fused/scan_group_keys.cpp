#include "engine/graph/cypher/exec/fused/scan_group_keys.h"

#include <variant>

#include "engine/datatypes/value_compare.h"
#include "engine/datatypes/value_hash.h"
#include "engine/graph/cypher/exec/fused/group_partials.h"

namespace tarnel::engine::cypher {
namespace {

using scan_eval::ScanExpr;

const Value* literal_of(const ScanExpr& expr) {
  const auto* literal = std::get_if<ScanExpr::Literal>(&expr.kind);
  return literal != nullptr ? &literal->value : nullptr;
}

// The literals a CASE picks among, none when a result or the ELSE is anything else.
std::vector<std::pair<const Value*, std::uint64_t>> case_literals(const ScanExpr::Case& c) {
  std::vector<std::pair<const Value*, std::uint64_t>> out;
  const auto add = [&](const ScanExpr& result) {
    const Value* literal = literal_of(result);
    if (literal != nullptr) out.emplace_back(literal, value_hash(*literal));
    return literal != nullptr;
  };
  for (const auto& result : c.results) {
    if (!add(*result)) return {};
  }
  if (c.otherwise && !add(*c.otherwise)) return {};
  return out;
}

}  // namespace

ScanKeyReader scan_key_reader(const ScanExpr& key) {
  ScanKeyReader reader;
  reader.key = &key;
  if (const auto* column = std::get_if<ScanExpr::Column>(&key.kind)) {
    reader.text_slot = column->slot;
  } else if (const auto* c = std::get_if<ScanExpr::Case>(&key.kind)) {
    reader.literals = case_literals(*c);
  }
  return reader;
}

Result<std::uint64_t, EngineError> read_scan_key(const ScanKeyReader& reader,
                                                 const CypherExecutor& executor,
                                                 const scan_eval::ScanContext& context,
                                                 const NodeView& view, const ResultRow& row,
                                                 Value& scratch, std::string& text_scratch,
                                                 ScanKeyRef& out) {
  if (reader.text_slot) {
    if (auto text = scan_eval::scan_slot_text(context, view, *reader.text_slot, text_scratch)) {
      out = ScanKeyRef{nullptr, *text, true};
      return text_value_hash(*text);
    }
  }
  TARNEL_TRY(const Value* value,
             scan_eval::scan_eval_expr_ref(*reader.key, executor, context, view, row, scratch));
  out = ScanKeyRef{value, {}, false};
  for (const auto& [literal, hash] : reader.literals) {
    if (literal == value) return hash;
  }
  if (value->kind() == ValueKind::String) return text_value_hash(value->as_string());
  return value_hash(*value);
}

bool scan_key_equals(const ScanKeyRef& key, const Value& value) {
  if (key.is_text) return value.kind() == ValueKind::String && value.as_string() == key.text;
  return value_eq(*key.value, value);
}

Value scan_key_value(const ScanKeyRef& key) {
  return key.is_text ? Value::string(key.text) : *key.value;
}

}  // namespace tarnel::engine::cypher
