/*
 * Adds the two mutation options to the caller's request object, with an explicit null for an
 * absent one.
 */
#include "visual-core/protocol/mutation_options_value.h"

#include "visual-core/protocol/wire_record_values.h"

namespace tarnel::visual {

void serialize_mutation_options_to_value(const MutationOptions& options,
                                         engine::json::Object& object) {
  namespace json = engine::json;
  object.insert("expected", serialize_optional_revision_stamp_to_value(options.expected));
  // A default-built `Value` is null, so the key stays present without an id.
  object.insert("request_id",
                options.request_id ? json::Value(*options.request_id) : json::Value());
}

}  // namespace tarnel::visual
