/*
 * Keeps the text behind each name hash and decides when a name may be added. try_intern looks the
 * key up, reports a collision when another text holds it, and otherwise inserts, first copying a
 * table that other handles share. A lookup goes from the key to a slot and from the slot's index
 * to an entry. Decoders reach an interner through a thread-local pointer that ActiveInternerScope
 * sets and restores.
 */
#include "engine/datatypes/interner.h"

#include <fmt/format.h>

#include <deque>
#include <utility>

namespace tarnel::engine {

// Open addressing with linear probing over (key, entry index) slots. Entries live in a deque, so
// a stored text never moves while the table grows, and resolved views stay valid.
struct StringInterner::Table {
  struct Entry {
    std::uint64_t key;
    std::string text;
  };
  struct Slot {
    std::uint64_t key = 0;
    // The index marks a slot as empty, not the key, because 0 is a possible key.
    std::uint32_t index = kEmpty;
  };
  static constexpr std::uint32_t kEmpty = 0xFFFFFFFF;

  std::deque<Entry> entries;
  std::vector<Slot> slots = std::vector<Slot>(16);  // a power of two

  // The slot of `key`, or the empty slot where it would go.
  [[nodiscard]] std::size_t probe(std::uint64_t key) const {
    // The mask acts as a remainder because the size is a power of two. The loop below ends because
    // insert leaves at least a quarter of the slots empty.
    std::size_t mask = slots.size() - 1;
    std::size_t i = static_cast<std::size_t>(interned_key_table_hash(key)) & mask;
    while (slots[i].index != kEmpty && slots[i].key != key) i = (i + 1) & mask;
    return i;
  }

  [[nodiscard]] const Entry* find(std::uint64_t key) const {
    const Slot& s = slots[probe(key)];
    return s.index == kEmpty ? nullptr : &entries[s.index];
  }

  // Requires that the key is absent: a present key would have its slot pointed at the new entry.
  void insert(std::uint64_t key, std::string_view text) {
    // Grows before the load passes three quarters: of 16 slots, 12 may fill, and the 13th entry
    // (52 > 48) doubles the table. This must come before probing, since growing moves the slots.
    if ((entries.size() + 1) * 4 > slots.size() * 3) grow();
    // The current entry count is the position that the push_back below will fill.
    slots[probe(key)] = Slot{key, static_cast<std::uint32_t>(entries.size())};
    entries.push_back(Entry{key, std::string(text)});
  }

  void grow() {
    std::vector<Slot> old = std::move(slots);
    slots.assign(old.size() * 2, Slot{});
    // The mask has changed, so every used slot is placed again; the entries and their indexes stay
    // as they are.
    for (const Slot& s : old) {
      if (s.index != kEmpty) slots[probe(s.key)] = s;
    }
  }
};

StringInterner::StringInterner() : table_(std::make_shared<Table>()) {}

std::size_t StringInterner::size() const noexcept { return table_->entries.size(); }

bool StringInterner::contains(InternedKey key) const noexcept {
  return table_->find(key.value()) != nullptr;
}

std::expected<std::string_view, EngineError> StringInterner::resolve(InternedKey key) const {
  const Table::Entry* entry = table_->find(key.value());
  if (entry == nullptr) {
    return std::unexpected(
        EngineError::internal(fmt::format("InternedKey {} not found in StringInterner ({} entries)",
                                          key.value(), table_->entries.size()),
                              "StringInterner::resolve"));
  }
  return std::string_view(entry->text);
}

std::expected<void, EngineError> StringInterner::try_intern(InternedKey key,
                                                            std::string_view text) {
  if (const Table::Entry* entry = table_->find(key.value())) {
    // Returns before the copy below, so interning a known name never splits a shared table.
    if (entry->text == text) return {};
    return std::unexpected(EngineError::InternerCollision{
        InternerCollision{key.value(), entry->text, std::string(text)}});
  }
  // Other holders keep the table they share; this one inserts into its own copy.
  if (table_.use_count() != 1) table_ = std::make_shared<Table>(*table_);
  table_->insert(key.value(), text);
  return {};
}

std::expected<InternedKey, EngineError> StringInterner::intern(std::string_view text) {
  InternedKey key = InternedKey::of(text);
  auto stored = try_intern(key, text);
  if (!stored) return std::unexpected(std::move(stored).error());
  return key;
}

void StringInterner::for_each(
    const std::function<void(InternedKey, std::string_view)>& visit) const {
  for (const Table::Entry& e : table_->entries) visit(InternedKey(e.key), e.text);
}

bool is_bookkeeping_property_name(std::string_view name) noexcept {
  return name == "git_sha" || name == "updated_at" || name == "modified_by";
}

std::expected<std::vector<std::string>, EngineError> user_property_names(
    const StringInterner& interner, const std::vector<InternedKey>& keys,
    std::vector<std::string> names) {
  for (InternedKey key : keys) {
    auto text = interner.resolve(key);
    // One key that does not resolve fails the whole call, and the names gathered so far are not
    // returned.
    if (!text) return std::unexpected(text.error());
    if (!is_bookkeeping_property_name(*text)) names.emplace_back(*text);
  }
  return names;
}

std::expected<bool, EngineError> key_name_less(const StringInterner& interner, InternedKey a,
                                               InternedKey b) {
  auto ta = interner.resolve(a);
  if (!ta) return std::unexpected(ta.error());
  auto tb = interner.resolve(b);
  if (!tb) return std::unexpected(tb.error());
  return *ta < *tb;
}

namespace {
// Each thread has its own pointer, so a scope on one thread does not affect decoding on another.
thread_local StringInterner* t_active_interner = nullptr;
}  // namespace

// Keeping the previous pointer lets scopes nest; they must end in reverse order of creation, as
// local variables do.
ActiveInternerScope::ActiveInternerScope(StringInterner& interner) noexcept
    : previous_(std::exchange(t_active_interner, &interner)) {}

ActiveInternerScope::~ActiveInternerScope() { t_active_interner = previous_; }

StringInterner* active_interner() noexcept { return t_active_interner; }

std::expected<InternedKey, EngineError> intern_decoded_name(std::string_view name) {
  // Both paths give the same key for a name, but a collision can be noticed just where an interner
  // is installed.
  if (t_active_interner == nullptr) return InternedKey::of(name);
  return t_active_interner->intern(name);
}

}  // namespace tarnel::engine
