#pragma once
// Runs a parsed query on an executor the test keeps, so that the run's retrieval caches can be
// read after the run, and writes the caches' keys as compact texts.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/datatypes/value_text.h"
#include "engine/graph/cypher/exec/cypher_executor.h"
#include "engine/graph/cypher/exec/functions/retrieval_key.h"
#include "engine/graph/cypher/exec/query_run.h"
#include "engine/graph/cypher/parser/tokenize_and_parse.h"

namespace tarnel::engine::cypher::cache_probe {

struct KeptRun {
  std::unique_ptr<CypherExecutor> executor;
  std::string cells;  // every cell in display text joined by " | ", or "error: " and the message
};

// Requires: `params` outlives the returned executor.
inline KeptRun run_keeping_executor(const DirGraph& graph, const std::string& text,
                                    const QueryParams& params) {
  KeptRun run{new_cypher_executor(graph, params, Deadline::none()), {}};
  auto query = tokenize_and_parse(text);
  EXPECT_TRUE(query.has_value()) << text;
  if (!query) return run;
  auto result = run_query(*run.executor, *query, std::nullopt);
  if (!result) {
    const auto* execution = result.error().as<EngineError::CypherExecution>();
    run.cells = "error: " + (execution != nullptr ? execution->message : std::string("other"));
    return run;
  }
  for (const auto& row : result->rows) {
    for (const Value& v : row) {
      run.cells += (run.cells.empty() ? "" : " | ") + format_value(v, "%Y-%m-%d");
    }
  }
  return run;
}

// "$name" for a parameter, "list[...]" and "map{k: ...}" for the list and map forms, else the
// value's debug text.
inline std::string form_text(const LiteralValue& form) {
  if (const auto* value = std::get_if<Value>(&form.form)) return debug_string(*value);
  if (const auto* parameter = std::get_if<LiteralValue::Parameter>(&form.form)) {
    return "$" + parameter->name;
  }
  std::string out;
  if (const auto* list = std::get_if<LiteralValue::List>(&form.form)) {
    for (const Value& item : list->items) out += (out.empty() ? "" : ", ") + debug_string(item);
    return "list[" + out + "]";
  }
  for (const LiteralMapEntry& entry : std::get<LiteralValue::Map>(form.form).entries) {
    out += (out.empty() ? "" : ", ") + entry.key + ": " + form_text(entry.value);
  }
  return "map{" + out + "}";
}

// "Type: form, form", or "Type: no key".
inline std::string key_text(const std::string& type_name, const RetrievalKey* key) {
  if (key == nullptr || !key->literal_forms) return type_name + ": no key";
  std::string forms;
  for (const LiteralValue& form : *key->literal_forms) {
    forms += (forms.empty() ? "" : ", ") + form_text(form);
  }
  return type_name + ": " + forms;
}

// The keys of the filled vector slots, slot 0 first.
inline std::vector<std::string> vector_slot_keys(const CypherExecutor& executor) {
  std::vector<std::string> keys;
  for (const auto& slot : executor.retrieval_slots) {
    if (const RetrievalSlotEntry* entry = slot.get()) {
      keys.push_back(
          key_text(entry->name, dynamic_cast<const KeyedRetrieval*>(entry->prepared.get())));
    }
  }
  return keys;
}

// The key of text_bm25's slot, or "empty".
inline std::string bm25_slot_key(const CypherExecutor& executor) {
  const TextScoreEntry* entry = executor.text_score_slot.get();
  if (entry == nullptr) return "empty";
  return key_text(entry->node_type, dynamic_cast<const KeyedTextQuery*>(entry->prepared.get()));
}

}  // namespace tarnel::engine::cypher::cache_probe
