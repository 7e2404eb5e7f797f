#pragma once
// The records of the schema command statements (CREATE / DROP INDEX, constraints, SHOW ...), the
// payload of the `Schema` clause.

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "engine/graph/cypher/ast/box.h"

namespace tarnel::engine::cypher {

// A result column of a procedure and the name it is bound to.
struct YieldItem {
  std::string name;
  std::optional<std::string> alias;
};

enum class IndexType : std::uint8_t { Unspecified, Range, Text, Point, Fulltext, Vector, Lookup };

struct SchemaTarget {
  struct Node {
    std::optional<std::string> variable;
    std::string label;
  };
  struct Relationship {
    std::optional<std::string> variable;
    std::string rel_type;
  };
  using Kind = std::variant<Node, Relationship>;
  Kind kind;
};

struct CreateIndex {
  std::optional<std::string> name;
  IndexType index_type = IndexType::Unspecified;  // Unspecified or Range
  bool if_not_exists = false;
  SchemaTarget target;
  std::vector<std::string> properties;
  bool has_options = false;  // an OPTIONS block was written; its content is not kept
};

struct IndexSelector {
  struct Name {
    std::string name;
  };
  struct Descriptor {
    SchemaTarget target;
    std::vector<std::string> properties;
  };
  using Kind = std::variant<Name, Descriptor>;
  Kind kind;
};

struct DropIndex {
  IndexSelector selector;
  bool if_exists = false;
};

struct ConstraintRequirement {
  struct Unique {};
  struct NotNull {};
  struct Key {};
  struct PropertyType {
    std::string type;  // as written, words joined by single spaces
  };
  using Kind = std::variant<Unique, NotNull, Key, PropertyType>;
  Kind kind;
};

struct CreateConstraint {
  std::optional<std::string> name;
  bool if_not_exists = false;
  SchemaTarget target;
  std::vector<std::string> properties;
  ConstraintRequirement requirement;
};

struct ConstraintCommand {
  struct Create {
    CreateConstraint constraint;
  };
  struct Drop {
    std::string name;
    bool if_exists = false;
  };
  struct Show {};
  using Kind = std::variant<Create, Drop, Show>;
  Kind kind;
};

struct SchemaCommand {
  struct ShowOntology {};
  struct CreateIndex {
    cypher::CreateIndex index;
  };
  struct UnsupportedIndexType {
    IndexType index_type = IndexType::Unspecified;
    std::optional<std::string> name;
  };
  struct DropIndex {
    cypher::DropIndex drop;
  };
  struct ShowIndexes {};
  struct ShowProcedures {
    std::vector<YieldItem> yield_items;
  };
  struct ShowFunctions {
    std::vector<YieldItem> yield_items;
  };
  struct Constraint {
    ConstraintCommand command;
  };

  using Kind = std::variant<ShowOntology, CreateIndex, UnsupportedIndexType, DropIndex, ShowIndexes,
                            ShowProcedures, ShowFunctions, Constraint>;
  Kind kind;

  SchemaCommand() = default;
  template <AlternativeOf<Kind> V>
  SchemaCommand(V&& v) : kind(std::forward<V>(v)) {}  // NOLINT: implicit by design
};

}  // namespace tarnel::engine::cypher
