/*
 * Pairs each constraint enumerator with its JSON spelling, in tables that are built on first use
 * and shared by every later decode.
 */
#include "engine/graph/records/enumerations.h"

namespace tarnel::engine::records {

const json::Enum<ConstraintKind>& json_enum(json::Tag<ConstraintKind>) {
  // Each text is paired with its enumerator by name, so reordering the enum does not change what a
  // stored text means.
  static const json::Enum<ConstraintKind> e({{"Unique", ConstraintKind::Unique},
                                             {"NotNull", ConstraintKind::NotNull},
                                             {"NodeKey", ConstraintKind::NodeKey},
                                             {"PropertyType", ConstraintKind::PropertyType}});
  return e;
}

const json::Enum<ConstraintEntity>& json_enum(json::Tag<ConstraintEntity>) {
  // The reference handed out stays valid after the call because the table is static.
  static const json::Enum<ConstraintEntity> e(
      {{"Node", ConstraintEntity::Node}, {"Relationship", ConstraintEntity::Relationship}});
  return e;
}

json::DecodeResult<ConstraintKind> decode_constraint_kind(json::Source& in) {
  return json::decode<ConstraintKind>(in);
}

json::DecodeResult<ConstraintEntity> decode_constraint_entity(json::Source& in) {
  return json::decode<ConstraintEntity>(in);
}

}  // namespace tarnel::engine::records
