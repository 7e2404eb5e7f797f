#pragma once
// The declared ontology of a graph: classes of nodes and relationship types, each with a level of
// enforcement. Every field of every record here has a default, so an empty object and an empty
// array are both complete records.
//
// Field orders (the array form):
//   OntologyStore     version (u32, default 1), classes, relationships (ordered maps by name)
//   ClassDecl         is_a, abstract, required_properties, property_types, enforcement,
//                     enforcement_overrides, description
//   RelationshipDecl  domain, range, required, required_properties, property_types, cardinality,
//                     inverse_name, inverse_enforced, symmetric, transitive, exempt, enforcement,
//                     enforcement_overrides, description
//   CardinalityDecl   min, max
// Booleans left out read as false, enforcement left out as `advisory`.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/json/record_decoder.h"

namespace tarnel::engine::records {

enum class EnforcementLevel : std::uint8_t { Advisory, Warn, Error };

struct CardinalityDecl {
  std::optional<std::uint64_t> min;
  std::optional<std::uint64_t> max;

  friend bool operator==(const CardinalityDecl&, const CardinalityDecl&) = default;
};

struct ClassDecl {
  std::optional<std::string> is_a;
  bool abstract = false;
  std::vector<std::string> required_properties;
  std::map<std::string, std::string> property_types;
  EnforcementLevel enforcement = EnforcementLevel::Advisory;
  std::map<std::string, EnforcementLevel> enforcement_overrides;
  std::optional<std::string> description;

  friend bool operator==(const ClassDecl&, const ClassDecl&) = default;
};

struct RelationshipDecl {
  std::optional<std::string> domain;
  std::optional<std::string> range;
  bool required = false;
  std::vector<std::string> required_properties;
  std::map<std::string, std::string> property_types;
  std::optional<CardinalityDecl> cardinality;
  std::optional<std::string> inverse_name;
  bool inverse_enforced = false;
  bool symmetric = false;
  bool transitive = false;
  std::map<std::string, std::vector<std::string>> exempt;
  EnforcementLevel enforcement = EnforcementLevel::Advisory;
  std::map<std::string, EnforcementLevel> enforcement_overrides;
  std::optional<std::string> description;

  friend bool operator==(const RelationshipDecl&, const RelationshipDecl&) = default;
};

using ClassMap = std::map<std::string, ClassDecl>;
using RelationshipDeclMap = std::map<std::string, RelationshipDecl>;

struct OntologyStore {
  std::uint32_t version = 1;
  ClassMap classes;
  RelationshipDeclMap relationships;

  friend bool operator==(const OntologyStore&, const OntologyStore&) = default;
};

const json::Enum<EnforcementLevel>& json_enum(json::Tag<EnforcementLevel>);
const json::Record<CardinalityDecl>& json_record(json::Tag<CardinalityDecl>);
const json::Record<ClassDecl>& json_record(json::Tag<ClassDecl>);
const json::Record<RelationshipDecl>& json_record(json::Tag<RelationshipDecl>);
const json::Record<OntologyStore>& json_record(json::Tag<OntologyStore>);

// "advisory", "warn", "error".
[[nodiscard]] std::string_view enforcement_level_name(EnforcementLevel level);

[[nodiscard]] json::DecodeResult<OntologyStore> decode_ontology_store(json::Source& in);
[[nodiscard]] json::DecodeResult<EnforcementLevel> decode_enforcement_level(json::Source& in);
[[nodiscard]] json::DecodeResult<ClassMap> decode_class_map(json::Source& in);
[[nodiscard]] json::DecodeResult<RelationshipDeclMap> decode_relationship_decl_map(
    json::Source& in);

}  // namespace tarnel::engine::records
