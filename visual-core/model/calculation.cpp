/*
 * Maps `Degree` to its name and every other value to "weak-components".
 */
#include "visual-core/model/calculation.h"

namespace tarnel::visual {

std::string_view calculation_kind_name(CalculationKind kind) {
  return kind == CalculationKind::Degree ? "degree" : "weak-components";
}

}  // namespace tarnel::visual
