/*
 * Turns a mutation kind into its lowercase name by using the enumerator's value as an array index.
 */
#include "visual-core/model/slice.h"

#include <array>
#include <cstddef>

namespace tarnel::visual {

std::string_view mutation_kind_name(MutationKind kind) {
  // Keep the order of the MutationKind enumerators: Query is 2 and must find "query" here.
  static constexpr std::array<std::string_view, 5> kMutationKindNames = {"expand", "collapse",
                                                                         "query", "search", "sync"};
  return kMutationKindNames[static_cast<std::size_t>(kind)];
}

}  // namespace tarnel::visual
