#include "visual-core/protocol/mutation_options_value.h"

namespace tarnel::visual {

void serialize_mutation_options_to_value(const MutationOptions& options,
                                         engine::json::Object& object) {
  namespace json = engine::json;
  json::Value expected;
  if (options.expected) {
    json::Object stamp;
    stamp.insert("generation", json::Value(options.expected->generation));
    stamp.insert("revision", json::Value(options.expected->revision));
    expected = json::Value(std::move(stamp));
  }
  object.insert("expected", std::move(expected));
  object.insert("request_id",
                options.request_id ? json::Value(*options.request_id) : json::Value());
}

}  // namespace tarnel::visual
