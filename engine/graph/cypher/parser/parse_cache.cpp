/*
 * Serves repeated query texts from a bounded map and parses the others. A lookup runs under the
 * shared lock, the parse under none, and the insert under the exclusive lock, so the map may have
 * changed between the first step and the last.
 */
#include "engine/graph/cypher/parser/parse_cache.h"

#include <mutex>

#include "engine/base/siphash.h"
#include "engine/graph/cypher/parser/tokenize_and_parse.h"

namespace tarnel::engine::cypher {
namespace {

// Room for the limit without growing.
constexpr std::size_t kInitialSlots = 512;

}  // namespace

std::uint64_t parse_cache_key(std::string_view text) {
  SipHasher13 hasher(0, 0);
  hasher.write(text);
  hasher.write_u8(0xFF);
  return hasher.finish();
}

ParseCache::ParseCache(ParseFn parse) : parse_(std::move(parse)) {
  entries_.reserve(kInitialSlots);
}

std::expected<CypherQuery, EngineError> ParseCache::parse(std::string_view text) {
  const std::uint64_t key = parse_cache_key(text);
  {
    std::shared_lock lock(mutex_);
    // The key alone does not prove a match, since different texts can share a digest.
    if (const auto it = entries_.find(key); it != entries_.end() && it->second.text == text) {
      return it->second.query;
    }
  }
  auto parsed = parse_(text);
  if (!parsed) return parsed;
  std::unique_lock lock(mutex_);
  // Checked again because another thread may have stored this key during the parse. Replacing an
  // existing entry does not grow the map, so it neither evicts nor adds a second key to order_,
  // which keeps both containers in step.
  const bool present = entries_.contains(key);
  if (!present) {
    if (entries_.size() >= kCapacity && !order_.empty()) {
      entries_.erase(order_.front());
      order_.pop_front();
    }
    order_.push_back(key);
  }
  entries_.insert_or_assign(key, Entry{std::string(text), *parsed});
  return parsed;
}

std::size_t ParseCache::size() const {
  std::shared_lock lock(mutex_);
  return entries_.size();
}

bool ParseCache::contains(std::string_view text) const {
  std::shared_lock lock(mutex_);
  const auto it = entries_.find(parse_cache_key(text));
  return it != entries_.end() && it->second.text == text;
}

ParseCache& init_parse_cache() {
  // Initialisation of a function-local static is thread-safe, so concurrent first callers get the
  // same cache.
  static ParseCache cache([](std::string_view text) { return tokenize_and_parse(text); });
  return cache;
}

std::expected<CypherQuery, EngineError> parse_cached(std::string_view text) {
  return init_parse_cache().parse(text);
}

}  // namespace tarnel::engine::cypher
