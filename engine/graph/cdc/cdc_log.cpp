/*
 * Numbering and appending share one lock, so concurrent publishers cannot put changes into the
 * ring out of sequence order.
 */
#include "engine/graph/cdc/cdc_log.h"

namespace tarnel::engine {

std::uint64_t cdc_publish(CdcLog& log, ChangeEvent change) {
  const std::scoped_lock lock(log.mutex);
  const std::uint64_t seq = log.next_seq++;
  change.seq = seq;
  log.ring.push_back(std::move(change));
  while (log.ring.size() > log.capacity) log.ring.pop_front();
  return seq;
}

}  // namespace tarnel::engine
