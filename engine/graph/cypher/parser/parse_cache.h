#pragma once
// The parse cache: the syntax trees of recently parsed query texts, kept process-wide so that a
// text parsed before is not parsed again.
//
// Only successful parses are kept; a text that fails to parse is parsed (and fails) every time.
// The cache holds at most 256 texts and drops the one inserted first when a new one arrives
// (first in, first out; a hit does not refresh an entry). Each text is keyed by the SipHash-1-3
// digest (keys 0, 0) of its bytes followed by 0xFF; a hit also compares the stored text, and two
// texts with the same key share one slot, the later parse replacing the earlier.
//
// Thread safety: any number of threads may call `parse` at once. Lookups share a reader lock and
// copy the tree under it; parsing runs with no lock held; an insert takes the writer lock briefly.
// Callers always receive their own copy of the tree.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/base/engine_error.h"
#include "engine/graph/cypher/ast/clause.h"

namespace tarnel::engine::cypher {

class ParseCache {
 public:
  using ParseFn = std::function<std::expected<CypherQuery, EngineError>(std::string_view)>;

  static constexpr std::size_t kCapacity = 256;

  // `parse` turns a text into a query; the process-wide cache uses `tokenize_and_parse`.
  explicit ParseCache(ParseFn parse);

  // The tree of `text`: a copy of the cached tree, or a fresh parse that is then cached. A parse
  // failure is returned unchanged and leaves the cache untouched.
  [[nodiscard]] std::expected<CypherQuery, EngineError> parse(std::string_view text);

  [[nodiscard]] std::size_t size() const;
  [[nodiscard]] bool contains(std::string_view text) const;

 private:
  struct Entry {
    std::string text;
    CypherQuery query;
  };

  // Constant after construction.
  const ParseFn parse_;

  mutable std::shared_mutex mutex_;
  // Guarded by mutex_. `order_` holds exactly the keys of `entries_`, each once, in the order they
  // were first inserted.
  std::unordered_map<std::uint64_t, Entry> entries_;
  std::deque<std::uint64_t> order_;
};

// The key of a query text.
[[nodiscard]] std::uint64_t parse_cache_key(std::string_view text);

// The process-wide cache, created empty on first use and kept until the process ends.
[[nodiscard]] ParseCache& init_parse_cache();

// `tokenize_and_parse` through the process-wide cache.
[[nodiscard]] std::expected<CypherQuery, EngineError> parse_cached(std::string_view text);

}  // namespace tarnel::engine::cypher
