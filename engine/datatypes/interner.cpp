#include "engine/datatypes/interner.h"

#include <fmt/format.h>

#include <unordered_map>
#include <utility>

namespace tarnel::engine {

// Node-based, so stored texts keep their address while the table grows.
struct StringInterner::Table {
  std::unordered_map<std::uint64_t, std::string, InternedKeyHash> entries;
};

StringInterner::StringInterner() : table_(std::make_shared<Table>()) {}

std::size_t StringInterner::size() const noexcept { return table_->entries.size(); }

bool StringInterner::contains(InternedKey key) const noexcept {
  return table_->entries.contains(key.value());
}

std::expected<std::string_view, EngineError> StringInterner::resolve(InternedKey key) const {
  auto it = table_->entries.find(key.value());
  if (it == table_->entries.end()) {
    return std::unexpected(
        EngineError::internal(fmt::format("InternedKey {} not found in StringInterner ({} entries)",
                                          key.value(), table_->entries.size()),
                              "StringInterner::resolve"));
  }
  return std::string_view(it->second);
}

std::expected<void, EngineError> StringInterner::try_intern(InternedKey key,
                                                            std::string_view text) {
  auto it = table_->entries.find(key.value());
  if (it != table_->entries.end()) {
    if (it->second == text) return {};
    return std::unexpected(EngineError::InternerCollision{
        InternerCollision{key.value(), it->second, std::string(text)}});
  }
  if (table_.use_count() != 1) {
    auto copy = std::make_shared<Table>();
    copy->entries.reserve(table_->entries.bucket_count());
    copy->entries = table_->entries;
    table_ = std::move(copy);
  }
  table_->entries.emplace(key.value(), std::string(text));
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
  for (const auto& [key, text] : table_->entries) visit(InternedKey(key), text);
}

bool is_bookkeeping_property_name(std::string_view name) noexcept {
  return name == "git_sha" || name == "updated_at" || name == "modified_by";
}

std::expected<std::vector<std::string>, EngineError> user_property_names(
    const StringInterner& interner, const std::vector<InternedKey>& keys,
    std::vector<std::string> names) {
  for (InternedKey key : keys) {
    auto text = interner.resolve(key);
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
thread_local StringInterner* t_active_interner = nullptr;
}  // namespace

ActiveInternerScope::ActiveInternerScope(StringInterner& interner) noexcept
    : previous_(std::exchange(t_active_interner, &interner)) {}

ActiveInternerScope::~ActiveInternerScope() { t_active_interner = previous_; }

StringInterner* active_interner() noexcept { return t_active_interner; }

std::expected<InternedKey, EngineError> intern_decoded_name(std::string_view name) {
  if (t_active_interner == nullptr) return InternedKey::of(name);
  return t_active_interner->intern(name);
}

}  // namespace tarnel::engine
