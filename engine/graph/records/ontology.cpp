/*
 * Maps the ontology declarations to JSON field by field and decodes them from a Source. The store
 * reaches classes and relationships through its two maps, and both of those use the enforcement
 * table, so a change to a nested table alters what the whole store accepts. Each table is a static
 * built on first use. Only the form of the JSON is handled here: names that refer to other
 * declarations stay plain text and are not resolved.
 */
#include "engine/graph/records/ontology.h"

namespace tarnel::engine::records {

const json::Enum<EnforcementLevel>& json_enum(json::Tag<EnforcementLevel>) {
  // The JSON spellings are lower case although the enumerators are capitalised. Letter case counts
  // in matching, so "Warn" is refused.
  static const json::Enum<EnforcementLevel> e({{"advisory", EnforcementLevel::Advisory},
                                               {"warn", EnforcementLevel::Warn},
                                               {"error", EnforcementLevel::Error}});
  return e;
}

// Uses the same table as decoding, so the text given for a level decodes back to that level.
std::string_view enforcement_level_name(EnforcementLevel level) {
  return json_enum(json::Tag<EnforcementLevel>{}).name(level);
}

const json::Record<CardinalityDecl>& json_record(json::Tag<CardinalityDecl>) {
  // Either bound may be given alone: {"min": 1} leaves max absent, not 0.
  static const auto record = json::Record<CardinalityDecl>("CardinalityDecl")
                                 .defaulted("min", &CardinalityDecl::min)
                                 .defaulted("max", &CardinalityDecl::max);
  return record;
}

const json::Record<ClassDecl>& json_record(json::Tag<ClassDecl>) {
  using C = ClassDecl;
  // Since is_a and description are optional members, leaving one out stays distinct from giving an
  // empty text.
  static const auto record = json::Record<C>("ClassDecl")
                                 .defaulted("is_a", &C::is_a)
                                 .defaulted("abstract", &C::abstract)
                                 .defaulted("required_properties", &C::required_properties)
                                 .defaulted("property_types", &C::property_types)
                                 .defaulted("enforcement", &C::enforcement)
                                 .defaulted("enforcement_overrides", &C::enforcement_overrides)
                                 .defaulted("description", &C::description);
  return record;
}

const json::Record<RelationshipDecl>& json_record(json::Tag<RelationshipDecl>) {
  using R = RelationshipDecl;
  // A cardinality left out is absent, while {"cardinality": {}} gives one that is present with
  // neither bound set. Neighbours such as symmetric and transitive share a type, so swapping their
  // calls would exchange their values in the array form without a decode error.
  static const auto record = json::Record<R>("RelationshipDecl")
                                 .defaulted("domain", &R::domain)
                                 .defaulted("range", &R::range)
                                 .defaulted("required", &R::required)
                                 .defaulted("required_properties", &R::required_properties)
                                 .defaulted("property_types", &R::property_types)
                                 .defaulted("cardinality", &R::cardinality)
                                 .defaulted("inverse_name", &R::inverse_name)
                                 .defaulted("inverse_enforced", &R::inverse_enforced)
                                 .defaulted("symmetric", &R::symmetric)
                                 .defaulted("transitive", &R::transitive)
                                 .defaulted("exempt", &R::exempt)
                                 .defaulted("enforcement", &R::enforcement)
                                 .defaulted("enforcement_overrides", &R::enforcement_overrides)
                                 .defaulted("description", &R::description);
  return record;
}

const json::Record<OntologyStore>& json_record(json::Tag<OntologyStore>) {
  // A store without a version reads as 1, from the member initialiser.
  static const auto record = json::Record<OntologyStore>("OntologyStore")
                                 .defaulted("version", &OntologyStore::version)
                                 .defaulted("classes", &OntologyStore::classes)
                                 .defaulted("relationships", &OntologyStore::relationships);
  return record;
}

json::DecodeResult<OntologyStore> decode_ontology_store(json::Source& in) {
  return json::decode<OntologyStore>(in);
}

json::DecodeResult<EnforcementLevel> decode_enforcement_level(json::Source& in) {
  return json::decode<EnforcementLevel>(in);
}

json::DecodeResult<ClassMap> decode_class_map(json::Source& in) {
  return json::decode<ClassMap>(in);
}

json::DecodeResult<RelationshipDeclMap> decode_relationship_decl_map(json::Source& in) {
  return json::decode<RelationshipDeclMap>(in);
}

}  // namespace tarnel::engine::records
