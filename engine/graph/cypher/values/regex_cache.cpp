/*
 * Compiles patterns with RE2 and keeps the results for reuse. A =~ test runs from
 * pattern_full_match to ensure_local, which scans the thread's own list; on a miss
 * compile_full_match anchors the pattern and compile_regex looks in the shared cache before
 * compiling. The thread list is keyed by the user's text and the shared cache by the anchored one.
 */
#include "engine/graph/cypher/values/regex_cache.h"

#include <fmt/format.h>
#include <re2/re2.h>

#include <cstdint>
#include <deque>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tarnel::engine::cypher {
namespace {

constexpr std::size_t kProcessCapacity = 128;
constexpr std::size_t kThreadCapacity = 8;
constexpr std::int64_t kMaxProgramBytes = std::int64_t{2} << 20;

// The process-wide cache. The map and the queue hold the same texts.
struct ProcessCache {
  std::shared_mutex mutex;
  std::unordered_map<std::string, CompiledPattern> patterns;  // guarded by mutex
  std::deque<std::string> order;                              // guarded by mutex; oldest first
};

ProcessCache& process_cache() {
  // The static is constructed on first use, and the language makes that safe when several threads
  // arrive at once.
  static ProcessCache cache;
  return cache;
}

struct LocalEntry {
  std::string pattern;  // as the user wrote it
  CompiledPattern compiled;
};

// This thread's =~ patterns, oldest first; read and changed by this thread only.
thread_local std::vector<LocalEntry> local_patterns;

Result<CompiledPattern, std::string> compile_uncached(std::string_view text) {
  RE2::Options options;
  options.set_max_mem(kMaxProgramBytes);
  // Errors go back to the caller through error(), so RE2 need not log each bad pattern as well.
  options.set_log_errors(false);
  auto compiled =
      std::make_shared<const re2::RE2>(re2::StringPiece(text.data(), text.size()), options);
  if (!compiled->ok()) return std::unexpected(compiled->error());
  return CompiledPattern(std::move(compiled));
}

// The thread's entry for `pattern`, compiling its anchored form on a miss.
Result<const LocalEntry*, std::string> ensure_local(std::string_view pattern) {
  // The returned pointer refers into local_patterns and holds until the next miss on this thread,
  // which may shift or reallocate the entries.
  for (const LocalEntry& entry : local_patterns) {
    if (entry.pattern == pattern) return &entry;
  }
  TARNEL_TRY(CompiledPattern compiled, compile_full_match(pattern));
  // Eviction follows insertion order, as a hit does not move its entry. A pattern that failed to
  // compile has already returned, so it pushes nothing out.
  if (local_patterns.size() >= kThreadCapacity) local_patterns.erase(local_patterns.begin());
  local_patterns.push_back(LocalEntry{std::string(pattern), std::move(compiled)});
  return &local_patterns.back();
}

}  // namespace

Result<CompiledPattern, std::string> compile_regex(std::string_view text) {
  ProcessCache& cache = process_cache();
  const std::string key(text);
  {
    // The block releases the shared lock before compiling. Holding it until the exclusive lock
    // below would deadlock, since a shared_mutex cannot be upgraded.
    std::shared_lock lock(cache.mutex);
    if (auto it = cache.patterns.find(key); it != cache.patterns.end()) return it->second;
  }
  TARNEL_TRY(CompiledPattern compiled, compile_uncached(text));
  std::unique_lock lock(cache.mutex);
  // Another thread may have stored the text while this one compiled. Without this second look the
  // key would be queued twice in order while the map held it once.
  if (auto it = cache.patterns.find(key); it != cache.patterns.end()) return it->second;
  while (cache.patterns.size() >= kProcessCapacity && !cache.order.empty()) {
    cache.patterns.erase(cache.order.front());
    cache.order.pop_front();
  }
  cache.order.push_back(key);
  cache.patterns.emplace(key, compiled);
  return compiled;
}

Result<CompiledPattern, std::string> compile_full_match(std::string_view pattern) {
  // The group makes the anchors cover a whole alternation: a|b becomes ^(?:a|b)$, whereas ^a|b$
  // would accept ax.
  auto compiled = compile_regex(fmt::format("^(?:{})$", pattern));
  if (!compiled) {
    // The anchoring wrapper would show in the description; describe the user's own text.
    auto plain = compile_uncached(pattern);
    // If the user's text compiles by itself, there is no error of its own to show, and the one
    // from the anchored form is used.
    const std::string& description = plain ? compiled.error() : plain.error();
    return std::unexpected(
        fmt::format("Invalid regular expression '{}': {}", pattern, description));
  }
  return compiled;
}

Result<CompiledPattern, std::string> compile_regex_shared(std::string_view text) {
  return compile_regex(text);
}

bool regex_partial_match(const CompiledPattern& pattern, std::string_view text) {
  // The handle must not be null. The search is unanchored, so whole-text matching depends on the
  // anchors added by compile_full_match.
  return RE2::PartialMatch(re2::StringPiece(text.data(), text.size()), *pattern);
}

Result<bool, std::string> pattern_full_match(const Value& text, const Value& pattern) {
  // The kinds are checked before compiling, so an invalid pattern against a non-text value gives
  // false and no error.
  if (text.kind() != ValueKind::String || pattern.kind() != ValueKind::String) return false;
  TARNEL_TRY(const LocalEntry* entry, ensure_local(pattern.as_string()));
  return regex_partial_match(entry->compiled, text.as_string());
}

}  // namespace tarnel::engine::cypher
