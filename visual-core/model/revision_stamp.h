#pragma once
// A `RevisionStamp` names one state of the shared view: the session's generation and the view's
// `revision` as decimal text. Clients send stamps back to say which state they acted on, so stamps
// are compared as two exact byte strings, generation first: "007" never matches "7", and a stamp of
// another session never matches however equal its revision is. The revision is never parsed back.

#include <cstdint>
#include <string>
#include <string_view>

namespace tarnel::visual {

struct RevisionStamp {
  std::string generation;
  // The decimal digits of the view's u64 revision: no sign, no leading zeros, "0" for zero.
  std::string revision;

  friend bool operator==(const RevisionStamp&, const RevisionStamp&) = default;
};

// Copies the generation and writes the revision in decimal.
[[nodiscard]] RevisionStamp revision_stamp_new(std::string_view generation, std::uint64_t revision);

}  // namespace tarnel::visual
