#include "engine/graph/algorithms/pass_chooser.h"

#include <algorithm>

namespace tarnel::engine::algorithms {
namespace {

// The passes of the first round: two on the pool, one alone.
constexpr std::uint64_t kFirstRound = 3;

}  // namespace

bool PassChooser::on_pool() const { return next() == kPool; }

PassChooser::Place PassChooser::next() const {
  if (passes_ + 1 < kFirstRound) return kPool;
  if (passes_ + 1 == kFirstRound) return kAlone;
  if (since_other_ >= wait_) return current_ == kPool ? kAlone : kPool;
  return current_;
}

void PassChooser::took(std::uint64_t nanoseconds) {
  const Place place = next();
  const Place other = place == kPool ? kAlone : kPool;
  last_[place] = nanoseconds;
  ++passes_;
  if (passes_ < kFirstRound) return;
  if (passes_ == kFirstRound) {
    current_ = last_[kAlone] < last_[kPool] ? kAlone : kPool;
    return;
  }
  if (place == current_) {
    // A pass slower than the other place's last: a worker held it up, or the cores are taken.
    if (last_[place] > last_[other]) {
      current_ = other;
      since_other_ = 0;
    } else {
      ++since_other_;
    }
    return;
  }
  // A try of the other place.
  if (last_[place] < last_[other]) {
    current_ = place;
    wait_ = kPassRetryFirst;
  } else {
    wait_ = std::min(2 * wait_, kPassRetryMost);
  }
  since_other_ = 0;
}

}  // namespace tarnel::engine::algorithms
