/*
 * Turns the collected query texts into bound parameters in one pass: the model is made ready,
 * given all texts at once, closed, and its vectors are paired with the parameter names by
 * position. An empty pair list still goes through the model, so it too needs one.
 */
#include "engine/graph/cypher/binder/text_embedder.h"

#include <fmt/format.h>

namespace tarnel::engine::cypher {
namespace {}  // namespace

Result<QueryParams, EngineError> embed_text_score_inputs(
    const std::shared_ptr<TextEmbedder>& embedder, const QueryParams& params,
    const std::vector<std::pair<std::string, std::string>>& pairs) {
  if (!embedder) return std::unexpected(EngineError::execution(std::string(kNoEmbedderMessage)));
  if (auto ready = embedder->ready(); !ready) {
    return std::unexpected(EngineError::execution(std::move(ready.error())));
  }
  std::vector<std::string> texts;
  texts.reserve(pairs.size());
  for (const auto& [name, text] : pairs) texts.push_back(text);
  auto vectors = embedder->embed(texts);
  // Closed before the result is examined, so the error returns below cannot skip it.
  embedder->close();
  if (!vectors) return std::unexpected(EngineError::execution(std::move(vectors.error())));
  // The loop below indexes the vectors by pair position, which needs exactly one per text.
  if (vectors->size() != texts.size()) {
    return std::unexpected(EngineError::execution(
        fmt::format("text_score: model.embed() returned {} vectors for {} texts", vectors->size(),
                    texts.size())));
  }
  QueryParams bound = params;
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    std::vector<Value> components;
    components.reserve((*vectors)[i].size());
    for (const float c : (*vectors)[i]) components.push_back(Value::float64(c));
    bound.insert_or_assign(pairs[i].first, Value::list(std::move(components)));
  }
  return bound;
}

}  // namespace tarnel::engine::cypher
