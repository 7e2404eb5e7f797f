#pragma once
// The truncation banner: the one line that says what a bounded answer left out, so that a cut
// slice never reads as a complete one. The browser phrases its own banner with the same words, and
// a picture draws it too, so the text is fixed: "showing " followed by the clauses
// "{returned} of {total} {unit}" (when the nodes were cut) and "{returned} of up to {total} links"
// (when the links were cut; a walk in both directions can meet one relation from either end, so
// the total is an upper bound), joined by " and ", every count in grouped digits.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "visual-core/model/slice.h"

namespace tarnel::visual {

// None when neither the nodes (`truncated`) nor the link bound were cut. `links` is absent for an
// answer without a link bound.
[[nodiscard]] std::optional<std::string> truncation_banner(bool truncated, std::uint32_t returned,
                                                           std::uint32_t total,
                                                           std::string_view unit,
                                                           const std::optional<BoundInfo>& links);

// The banner of a slice: its node bound counted in `unit`, and its link bound. A slice loaded from
// the rows of a query answer that was cut (at the row cap or the table's byte ceiling) names the
// rows instead of the nodes when `rows` is truncated: how many nodes the cut rows held is unknown,
// so a node count would read as complete.
[[nodiscard]] std::optional<std::string> slice_truncation_banner(
    const BoundInfo& bound, std::string_view unit, const std::optional<BoundInfo>& rows,
    const std::optional<BoundInfo>& links);

}  // namespace tarnel::visual
