/*
 * Keeps the latest answer under one lock, so key, pins and answer change together and a reader
 * never sees a mix.
 */
#include "engine/graph/indexes/population_memo.h"

#include <algorithm>
#include <utility>

namespace tarnel::engine {

std::optional<bool> PopulationMemo::find(const PopulationMemoKey& key) const {
  const std::lock_guard lock(mutex_);
  if (!key_ || !(*key_ == key)) return std::nullopt;
  // One expired pin is enough to discard the answer; an entry remembered without pins counts as
  // pinned.
  const bool pinned =
      std::none_of(pins_.begin(), pins_.end(),
                   [](const std::weak_ptr<const void>& pin) { return pin.expired(); });
  if (!pinned) return std::nullopt;
  return matches_;
}

void PopulationMemo::remember(PopulationMemoKey key, std::vector<std::weak_ptr<const void>> pins,
                              bool matches) const {
  const std::lock_guard lock(mutex_);
  key_ = std::move(key);
  pins_ = std::move(pins);
  matches_ = matches;
}

void PopulationMemo::forget() const {
  const std::lock_guard lock(mutex_);
  key_.reset();
  pins_.clear();
  matches_ = false;
}

}  // namespace tarnel::engine
