#pragma once
// The embedding model that turns the query texts of text_score() calls into vectors. The engine
// has none of its own: the embedding application registers one and passes it with the query's
// options. `embed_text_score_inputs` sends all texts of one query in one batch and binds each
// vector to the generated parameter that stands for its text.
//
// The model is called on the query's thread, once per query: `ready`, then `embed`, then `close`
// (always, whatever `embed` returned). Any locking the model needs is its own affair.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/engine_error.h"
#include "engine/base/result.h"
#include "engine/graph/cypher/binder/query_params.h"

namespace tarnel::engine::cypher {

class TextEmbedder {
 public:
  virtual ~TextEmbedder() = default;
  // Prepares the model; an error text stops the query.
  [[nodiscard]] virtual Result<void, std::string> ready() = 0;
  // One vector per text, in the order of the texts.
  [[nodiscard]] virtual Result<std::vector<std::vector<float>>, std::string> embed(
      const std::vector<std::string>& texts) = 0;
  virtual void close() = 0;
};

// The refusal of a query with text_score() texts when no model is registered.
inline constexpr std::string_view kNoEmbedderMessage =
    "text_score() requires a registered embedding model. Call g.set_embedder(model) first "
    "(Python) or pass an embedder via ExecuteOptions::embedder (downstream Rust consumers).";

// A copy of `params` with, for each (parameter name, text) pair, the name bound to the List of
// Float64 of the text's vector (replacing a parameter of that name). Fails with `CypherExecution`
// when there is no model, when the model fails (its text), or when it returns another number of
// vectors than texts. `params` is never changed.
[[nodiscard]] Result<QueryParams, EngineError> embed_text_score_inputs(
    const std::shared_ptr<TextEmbedder>& embedder, const QueryParams& params,
    const std::vector<std::pair<std::string, std::string>>& pairs);

}  // namespace tarnel::engine::cypher
