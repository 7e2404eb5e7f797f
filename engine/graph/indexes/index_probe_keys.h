#pragma once
// The keys under which an index may hold a value that a property condition calls equal.
//
// Numbers compare across kinds by exact value, so an integral number is probed as each numeric
// kind that can represent it exactly (UniqueId only for 0 to 4,294,967,295). A text also matches
// its one-element list form ["x"] and, when it has that form itself, the text inside it; every
// probe key of a text is a text.

#include <optional>
#include <string_view>
#include <vector>

#include "engine/datatypes/value.h"

namespace tarnel::engine {

// The value itself first, then its equivalent forms without repeats; none for a value that no
// index keys (Null, lists, maps, nodes, paths).
[[nodiscard]] std::optional<std::vector<Value>> index_probe_keys(const Value& value);

// The inner text of a one-element list form ["x"], else none.
[[nodiscard]] std::optional<std::string_view> bracketed_inner_text(std::string_view text);

// The equality of texts in filters: byte-equal texts, and a text and its one-element list form
// ["x"] in either order. Nothing else is unwrapped: ["a", "b"] equals only itself, [x] is not x,
// and escapes inside the brackets are not read.
[[nodiscard]] bool string_equals_lenient(std::string_view a, std::string_view b);

}  // namespace tarnel::engine
