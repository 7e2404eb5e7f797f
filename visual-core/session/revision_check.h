#pragma once
// The expected-stamp check: a change that names a state of the view must name the current one.

#include <expected>

#include "visual-core/model/core_error.h"
#include "visual-core/model/revision_stamp.h"

namespace tarnel::visual {

// Ok when both stamps are equal byte for byte (generation, then revision); otherwise a Conflict
// with code "revision-conflict", `expected` the given stamp and `actual` the current one.
[[nodiscard]] std::expected<void, CoreError> session_check_expected_stamp(
    const RevisionStamp& expected, const RevisionStamp& current);

}  // namespace tarnel::visual
