#pragma once
// The value-tree form of `MutationOptions`, written into an object that also holds a request's own
// keys (the options stand beside them, never nested):
//
//   "expected"    null, or {"generation": string, "revision": string}
//   "request_id"  null, or the id's text
//
// Both keys are always written, so that a reader of the object sees the options as given and no
// key of an earlier request survives. The option-group reader of the request decoders reads it
// back.

#include "engine/base/json/value_tree.h"
#include "visual-core/model/mutation_options.h"

namespace tarnel::visual {

// Sets "expected" and "request_id" of `object`, replacing values already there. Cannot fail.
void serialize_mutation_options_to_value(const MutationOptions& options,
                                         engine::json::Object& object);

}  // namespace tarnel::visual
