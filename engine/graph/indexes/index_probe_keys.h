#pragma once
// The keys under which an index may hold a value that a property condition calls equal.
//
// An index keys nodes by their exact stored values, while conditions match under the filter
// equality: an integer and a float of the same exact value, a UniqueId and the same non-negative
// Int64, a date and the midnight timestamp of that day, and a text and its one-element list form
// ["x"] are equal; NaN equals nothing. `index_probe_keys` lists the stored forms that equality
// accepts for one value, so that probing each of them answers the condition exactly.
//
// Three answers: keys (the value itself first, then its other forms without repeats); an empty
// list, when nothing can equal the value (Null, NaN), so no node matches; or none, when the forms
// cannot be listed (integers and floats of magnitude 2^53 or more, infinities, and every other kind
// of value: points, durations, lists, maps, nodes, ...): the index cannot answer and the caller
// must test the condition on each candidate instead.

#include <optional>
#include <string_view>
#include <vector>

#include "engine/datatypes/value.h"

namespace tarnel::engine {

[[nodiscard]] std::optional<std::vector<Value>> index_probe_keys(const Value& value);

// The inner text of a one-element list form ["x"], else none.
[[nodiscard]] std::optional<std::string_view> bracketed_inner_text(std::string_view text);

// The equality of texts in filters: byte-equal texts, and a text and its one-element list form
// ["x"] in either order. Nothing else is unwrapped: ["a", "b"] equals only itself, [x] is not x,
// and escapes inside the brackets are not read.
[[nodiscard]] bool string_equals_lenient(std::string_view a, std::string_view b);

}  // namespace tarnel::engine
