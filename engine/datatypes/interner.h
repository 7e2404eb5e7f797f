#pragma once
// Interned names. Every node type, connection type and property name travels as an `InternedKey`:
// the 64-bit FNV-1a hash of its UTF-8 bytes, computable anywhere without the interner. The text of
// each key is kept once per graph in its `StringInterner`, which is consulted only to turn keys
// back into text (listings, sorting by name, exports, messages) and is filled as names enter the
// graph.
//
// `StringInterner` is a shared handle to one table; copies share it. A holder that inserts while
// the table is shared first takes a private copy (copy on write), so other holders keep what they
// had. Resolving takes no lock and may run on many threads; inserting needs exclusive use of the
// handle. The interner only grows. Stored texts never move, so a resolved view stays valid while
// any holder of the table it came from lives.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/engine_error.h"
#include "engine/base/fnv.h"

namespace tarnel::engine {

class InternedKey {
 public:
  constexpr InternedKey() noexcept = default;
  constexpr explicit InternedKey(std::uint64_t value) noexcept : value_(value) {}

  // The key of a name: FNV-1a 64 over its bytes, no normalisation (case-sensitive).
  static constexpr InternedKey of(std::string_view name) noexcept {
    return InternedKey(fnv1a64(name));
  }

  [[nodiscard]] constexpr std::uint64_t value() const noexcept { return value_; }
  friend constexpr auto operator<=>(InternedKey, InternedKey) = default;

 private:
  std::uint64_t value_ = 0;
};

// The table hash of a key: it is already well mixed, so one multiply and one rotate suffice.
[[nodiscard]] constexpr std::uint64_t interned_key_table_hash(std::uint64_t key) noexcept {
  std::uint64_t h = key * 0xf1357aea2e62a9c5ULL;
  return (h << 26) | (h >> 38);
}

struct InternedKeyHash {
  std::size_t operator()(InternedKey k) const noexcept {
    return static_cast<std::size_t>(interned_key_table_hash(k.value()));
  }
  std::size_t operator()(std::uint64_t k) const noexcept {
    return static_cast<std::size_t>(interned_key_table_hash(k));
  }
};

class StringInterner {
 public:
  StringInterner();  // a fresh, empty table held only by this handle

  // Number of entries.
  [[nodiscard]] std::size_t size() const noexcept;
  [[nodiscard]] bool contains(InternedKey key) const noexcept;
  // True when both handles hold the same table.
  [[nodiscard]] bool shares_table_with(const StringInterner& other) const noexcept {
    return table_ == other.table_;
  }

  // The stored text of `key`. A key that the table does not hold is an invariant failure of the
  // caller's graph: an `Internal` error "InternedKey {key} not found in StringInterner ({n}
  // entries)".
  [[nodiscard]] std::expected<std::string_view, EngineError> resolve(InternedKey key) const;

  // Stores `text` under `key`. Requires: key == InternedKey::of(text). Present with the same text:
  // nothing changes. Present with another text: an `InternerCollision` error (existing = the
  // stored text, conflicting = `text`), nothing changes.
  [[nodiscard]] std::expected<void, EngineError> try_intern(InternedKey key, std::string_view text);
  // Computes the key and stores the text. A collision comes back as the same error value: names
  // also arrive from outside the graph, and the host process must not stop on them.
  [[nodiscard]] std::expected<InternedKey, EngineError> intern(std::string_view text);

  // Visits every (key, text) entry in insertion order.
  void for_each(const std::function<void(InternedKey, std::string_view)>& visit) const;

 private:
  struct Table;
  std::shared_ptr<Table> table_;
};

// Bookkeeping property names that property-name listings leave out.
[[nodiscard]] bool is_bookkeeping_property_name(std::string_view name) noexcept;

// Appends the text of each key to `names` in order, leaving out the bookkeeping names; returns the
// grown list.
[[nodiscard]] std::expected<std::vector<std::string>, EngineError> user_property_names(
    const StringInterner& interner, const std::vector<InternedKey>& keys,
    std::vector<std::string> names = {});

// Whether the text of `a` sorts before the text of `b` (byte-wise, a prefix first).
[[nodiscard]] std::expected<bool, EngineError> key_name_less(const StringInterner& interner,
                                                             InternedKey a, InternedKey b);

// The per-thread active interner: while a loader decodes stored records it installs its interner
// for its thread; decoders of stored names then intern into it, and only hash when none is set.
class ActiveInternerScope {
 public:
  // Installs `interner` (held by reference: it must outlive the scope) for this thread.
  explicit ActiveInternerScope(StringInterner& interner) noexcept;
  ~ActiveInternerScope();  // restores the previous slot, on success and failure paths alike
  ActiveInternerScope(const ActiveInternerScope&) = delete;
  ActiveInternerScope& operator=(const ActiveInternerScope&) = delete;

 private:
  StringInterner* previous_;
};

// The interner installed for this thread, or nullptr.
[[nodiscard]] StringInterner* active_interner() noexcept;

// The key of a decoded name, interned into the thread's active interner when one is installed.
[[nodiscard]] std::expected<InternedKey, EngineError> intern_decoded_name(std::string_view name);

}  // namespace tarnel::engine

template <>
struct std::hash<tarnel::engine::InternedKey> {
  std::size_t operator()(tarnel::engine::InternedKey k) const noexcept {
    return tarnel::engine::InternedKeyHash{}(k);
  }
};
