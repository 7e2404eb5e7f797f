/*
 * Ties the fields of a named constraint to their JSON keys and hands the map and set reads to the
 * JSON layer's generic container decoding.
 */
#include "engine/graph/records/constraints.h"

namespace tarnel::engine::records {

const json::Record<NamedConstraint>& json_record(json::Tag<NamedConstraint>) {
  // Call order sets the array positions, so entity has to stay second; it is the one field an
  // object may omit.
  static const auto record = json::Record<NamedConstraint>("NamedConstraint")
                                 .required("kind", &NamedConstraint::kind)
                                 .defaulted("entity", &NamedConstraint::entity)
                                 .required("node_type", &NamedConstraint::node_type)
                                 .required("properties", &NamedConstraint::properties);
  return record;
}

json::DecodeResult<ConstraintNames> decode_constraint_names(json::Source& in) {
  return json::decode<ConstraintNames>(in);
}

json::DecodeResult<UniqueConstraintSet> decode_unique_constraint_set(json::Source& in) {
  return json::decode<UniqueConstraintSet>(in);
}

json::DecodeResult<StringPairSet> decode_string_pair_set(json::Source& in) {
  return json::decode<StringPairSet>(in);
}

}  // namespace tarnel::engine::records
