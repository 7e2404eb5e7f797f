#pragma once
// The two options every request that may change the shared view carries beside its own keys: the
// revision stamp the client last saw (a stale one is refused, none means no expectation) and an
// id of the client's choosing that comes back with the answer.

#include <optional>
#include <string>

#include "visual-core/model/revision_stamp.h"

namespace tarnel::visual {

struct MutationOptions {
  std::optional<RevisionStamp> expected;
  std::optional<std::string> request_id;

  friend bool operator==(const MutationOptions&, const MutationOptions&) = default;
};

}  // namespace tarnel::visual
