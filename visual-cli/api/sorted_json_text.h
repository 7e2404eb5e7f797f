#pragma once
// Compact JSON text rewritten with every object's keys in ascending byte order: the text a value
// tree writes (`json::to_json_text`) for the tree read back from the same text, without building
// the tree.
//
//   std::string body;
//   append_sorted_json(body, write_compact([&](json::JsonWriter& w) { ... }));
//
// The input is compact JSON this process wrote with a JsonWriter whose f32 values are widened
// (`set_widen_f32`), so its numbers and strings are already in the tree's own forms and are copied
// as they are; only the members of each object move. Keys compare by their decoded bytes, and of a
// key written twice in one object the last one stays, as when the tree's object is built by
// insertion. Input that is not such text is copied as far as it reads.

#include <string>
#include <string_view>

namespace tarnel::server {

void append_sorted_json(std::string& out, std::string_view text);

}  // namespace tarnel::server
