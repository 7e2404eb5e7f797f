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
    if (!clauses.empty()) clauses += " and ";
    clauses += grouped_digits(links->returned);
    clauses += " of up to ";
    clauses += grouped_digits(links->total);
    clauses += " links";
  }
  if (clauses.empty()) return std::nullopt;
  return "showing " + clauses;
}

}  // namespace tarnel::visual
