/*
 * Builds the banner text clause by clause and returns none when no clause was written. The slice
 * form only chooses which bound fills the first clause and leaves the wording to the general form.
 */
#include "visual-core/render/truncation_banner.h"

#include "visual-core/render/grouped_digits.h"

namespace tarnel::visual {

std::optional<std::string> truncation_banner(bool truncated, std::uint32_t returned,
                                             std::uint32_t total, std::string_view unit,
                                             const std::optional<BoundInfo>& links) {
  std::string clauses;
  if (truncated) {
    clauses += grouped_digits(returned);
    clauses += " of ";
    clauses += grouped_digits(total);
    clauses += ' ';
    clauses += unit;
  }
  if (links && links->truncated) {
    // The joiner needs a clause before it: a cut in the links alone gives "showing 5 of up to 9
    // links".
    if (!clauses.empty()) clauses += " and ";
    clauses += grouped_digits(links->returned);
    clauses += " of up to ";
    clauses += grouped_digits(links->total);
    clauses += " links";
  }
  if (clauses.empty()) return std::nullopt;
  return "showing " + clauses;
}

std::optional<std::string> slice_truncation_banner(const BoundInfo& bound, std::string_view unit,
                                                   const std::optional<BoundInfo>& rows,
                                                   const std::optional<BoundInfo>& links) {
  // Cut rows win even when `bound` is truncated too; the node counts are then not mentioned at
  // all.
  if (rows && rows->truncated) {
    return truncation_banner(true, rows->returned, rows->total, "rows", links);
  }
  return truncation_banner(bound.truncated, bound.returned, bound.total, unit, links);
}

}  // namespace tarnel::visual
