/*
 * Maps a scope to its short name and to the sentence on what it holds; both functions answer a
 * value other than `Visible` as the loaded scope.
 */
#include "visual-core/output/output_scope.h"

namespace tarnel::visual {

std::string_view output_scope_name(OutputScope scope) {
  return scope == OutputScope::Visible ? "visible" : "loaded-induced";
}

std::string_view output_scope_semantics(OutputScope scope) {
  if (scope == OutputScope::Visible) {
    return "visible instance nodes and exactly their visible retained relation records";
  }
  return "loaded instance nodes and every source relation between them, including hidden or "
         "previously unretained relations";
}

}  // namespace tarnel::visual
