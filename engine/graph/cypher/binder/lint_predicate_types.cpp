/*
 * Finds predicates that compare a property with something its type can never equal. Each leaf of
 * the predicate is taken apart into a property read and its counterpart, the variable is traced
 * through the bindings to a node type and on to a known property type, and both sides are reduced
 * to a TypeClass. If the classes cannot meet, a message is built and handed to
 * push_predicate_diagnostic, where `context.seen` drops repeats before `context.out` grows. A
 * missing binding, type or parameter value ends a check silently, so a finding needs knowledge of
 * both sides.
 */
#include "engine/graph/cypher/binder/lint_predicate_types.h"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "engine/datatypes/value_text.h"
#include "engine/graph/core/dir_graph.h"
#include "engine/graph/cypher/binder/predicate_leaves.h"

namespace tarnel::engine::cypher {
namespace {

using records::PropertyTypeCode;

// Counts UTF-8 characters, not bytes, and applies to string values alone; value_text passes other
// kinds on without a limit.
constexpr std::size_t kShownCharacters = 40;

// There is no default case, so a compiler that warns about unhandled enumerators can point at a
// new code. A value outside the enumeration gets the empty text.
std::string_view declared_type_name(PropertyTypeCode code) {
  switch (code) {
    case PropertyTypeCode::Boolean:
      return "BOOLEAN";
    case PropertyTypeCode::String:
      return "STRING";
    case PropertyTypeCode::Integer:
      return "INTEGER";
    case PropertyTypeCode::Float:
      return "FLOAT";
    case PropertyTypeCode::Date:
      return "DATE";
    case PropertyTypeCode::LocalDateTime:
      return "LOCAL DATETIME";
    case PropertyTypeCode::Duration:
      return "DURATION";
    case PropertyTypeCode::Point:
      return "POINT";
  }
  return "";
}

// The schema text, or the declared name.
std::string bare_type_name(const ResolvedPropertyType& type) {
  // The schema text has to win when it is set, because `declared` then holds only a filler code.
  if (type.schema_type) return *type.schema_type;
  return std::string(declared_type_name(type.declared));
}

// True when the type came from a typed property constraint, which is the case exactly when no
// schema text is set. The diagnostics carry this as their `declared` flag.
bool declared(const ResolvedPropertyType& type) { return !type.schema_type.has_value(); }

// The words line up with declared_type_name, so both halves of a message speak the same language:
// a DateTime value reads DATE, a Timestamp reads LOCAL DATETIME, and a UniqueId reads INTEGER.
std::string_view value_type_word(ValueKind kind) {
  switch (kind) {
    case ValueKind::UniqueId:
    case ValueKind::Int64:
      return "INTEGER";
    case ValueKind::Float64:
      return "FLOAT";
    case ValueKind::String:
      return "STRING";
    case ValueKind::Boolean:
      return "BOOLEAN";
    case ValueKind::DateTime:
      return "DATE";
    case ValueKind::Point:
      return "POINT";
    case ValueKind::Null:
      return "NULL";
    case ValueKind::NodeRef:
    case ValueKind::Node:
      return "NODE";
    case ValueKind::Duration:
      return "DURATION";
    case ValueKind::Relationship:
      return "RELATIONSHIP";
    case ValueKind::Path:
      return "PATH";
    case ValueKind::List:
      return "LIST";
    case ValueKind::Map:
      return "MAP";
    case ValueKind::Timestamp:
      return "LOCAL DATETIME";
  }
  return "";
}

// UniqueId counts as a number here, so comparing one with a numeric property raises nothing.
bool is_number(ValueKind kind) {
  return kind == ValueKind::UniqueId || kind == ValueKind::Int64 || kind == ValueKind::Float64;
}

// The class a value of this kind belongs to; `Unknown` for kinds no property type compares with.
TypeClass value_class(ValueKind kind) {
  // Null, points, durations, lists, maps and graph entities fall through to `Unknown`, which the
  // callers take as a reason to stay silent.
  if (is_number(kind)) return TypeClass::Numeric;
  if (kind == ValueKind::String) return TypeClass::String;
  if (kind == ValueKind::Boolean) return TypeClass::Boolean;
  if (kind == ValueKind::DateTime || kind == ValueKind::Timestamp) return TypeClass::Temporal;
  return TypeClass::Unknown;
}

// Whether a value of `kind` can ever equal a property of class `property`; true also when nothing
// can be said.
bool compatible(ValueKind kind, TypeClass property) {
  // Looser than comparing classes: strings and date-times are accepted against each other. The
  // literal '2024-01-01' has class String, yet against a Temporal property this returns true and
  // nothing is reported, while the number 5 against the same property returns false.
  if (is_number(kind)) return property == TypeClass::Numeric;
  if (kind == ValueKind::String || kind == ValueKind::DateTime || kind == ValueKind::Timestamp) {
    return property == TypeClass::String || property == TypeClass::Temporal;
  }
  if (kind == ValueKind::Boolean) return property == TypeClass::Boolean;
  return true;
}

// The first `kShownCharacters` characters of `text` and whether anything was cut; never cuts
// inside a UTF-8 sequence.
std::pair<std::string_view, bool> shown_prefix(std::string_view text) {
  std::size_t characters = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Continuation bytes have the top bits 10 and are skipped, so only the first byte of each
    // character is counted. The cut is made on reaching the first byte of character 41: 40 ASCII
    // letters come back whole, 41 give the first 40 bytes and true, and 41 two-byte characters are
    // cut at byte 80.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (characters == kShownCharacters) return {text.substr(0, i), true};
    ++characters;
  }
  return {text, false};
}

// Strings are quoted, and for a cut one the ellipsis goes inside the closing quote. The quotes
// tell the string '5' from the number 5 in a message.
std::string value_text(const Value& value) {
  if (value.kind() != ValueKind::String) return format_datetime_iso(value);
  const auto [shown, cut] = shown_prefix(value.as_string());
  return cut ? fmt::format("'{}\u2026'", shown) : fmt::format("'{}'", shown);
}

// Borrows the value from the syntax tree or the parameter map, so it must not outlive either.
// `parameter` is empty for a literal and holds the name otherwise, which decides the wording in
// describe_typed_value.
struct Operand {
  const Value* value = nullptr;
  std::optional<std::string_view> parameter;
};

// A literal's value, or a parameter's value when the query was given it.
std::optional<Operand> constant_operand(const DiagnosticContext& context,
                                        const Expression& expression) {
  if (const auto* literal = expression.as<Expression::Literal>()) {
    return Operand{&literal->value, std::nullopt};
  }
  if (const auto* parameter = expression.as<Expression::Parameter>()) {
    const auto it = context.parameters.find(parameter->name);
    // A parameter without a supplied value has no kind to judge, so the comparison is left alone.
    if (it == context.parameters.end()) return std::nullopt;
    return Operand{&it->second, std::string_view(parameter->name)};
  }
  return std::nullopt;
}

// A property read with its type already worked out. `access` points into the syntax tree; when
// typed_property returns one, `type_class` is not Unknown, and callers depend on that instead of
// testing again.
struct TypedProperty {
  const Expression::PropertyAccess* access = nullptr;
  ResolvedPropertyType type;
  TypeClass type_class = TypeClass::Unknown;
};

// The property read `expression` is, with its known type and class; none unless its class is known.
std::optional<TypedProperty> typed_property(const DiagnosticContext& context,
                                            const Expression& expression) {
  const auto* access = expression.as<Expression::PropertyAccess>();
  if (!access) return std::nullopt;
  auto type =
      resolve_property_type(context.graph, context.bindings, access->variable, access->property);
  if (!type) return std::nullopt;
  // Has to come before the return, which moves `type` away.
  const TypeClass type_class = classify_property_type(*type);
  if (type_class == TypeClass::Unknown) return std::nullopt;
  return TypedProperty{access, std::move(*type), type_class};
}

void diagnose_property_against_constant(DiagnosticContext& context, ComparisonOp op,
                                        const TypedProperty& property, const Operand& operand) {
  const ValueKind kind = operand.value->kind();
  // Null and other kinds without a class stop here. For the integer 5 against a String property
  // the class is Numeric and compatible() is false, so the message is built; for a string against
  // a Temporal property compatible() is true and it is not.
  if (value_class(kind) == TypeClass::Unknown || compatible(kind, property.type_class)) return;
  push_predicate_diagnostic(context,
                            fmt::format("{} compares {}.{} ({}) with {} \u2014 {}", context.keyword,
                                        property.type.node_type, property.access->property,
                                        describe_property_type(property.type),
                                        describe_typed_value(*operand.value, operand.parameter),
                                        cross_type_consequence(op, "the property")),
                            declared(property.type));
}

void diagnose_comparison(DiagnosticContext& context, const Predicate::Comparison& comparison) {
  // A regex match needs a string subject, which is stricter than the class test below: a Temporal
  // property is reported under =~ but not when compared with a string. Only the left side is
  // looked at.
  if (comparison.op == ComparisonOp::RegexMatch) {
    diagnose_string_predicate(context, comparison.left, "=~");
    return;
  }
  const bool left_property = comparison.left.is<Expression::PropertyAccess>();
  const bool right_property = comparison.right.is<Expression::PropertyAccess>();
  if (left_property && right_property) {
    const auto left = typed_property(context, comparison.left);
    if (!left) return;
    const auto right = typed_property(context, comparison.right);
    if (!right) return;
    const TypeClass a = left->type_class;
    const TypeClass b = right->type_class;
    if (a == b) return;
    // The same leniency as in compatible(), spelled out in both orders because either property may
    // be the string.
    if ((a == TypeClass::String && b == TypeClass::Temporal) ||
        (a == TypeClass::Temporal && b == TypeClass::String)) {
      return;
    }
    push_predicate_diagnostic(
        context,
        fmt::format("{} compares {}.{} ({}) with {}.{} ({}) \u2014 {}", context.keyword,
                    left->type.node_type, left->access->property,
                    describe_property_type(left->type), right->type.node_type,
                    right->access->property, describe_property_type(right->type),
                    cross_type_consequence(comparison.op, "both properties")),
        declared(left->type) && declared(right->type));
    return;
  }
  // From here at most one side is a property. It is named first in the message wherever it was
  // written, so `n.age = 'x'` and `'x' = n.age` yield the same text and are recorded once.
  const Expression* property_side = nullptr;
  const Expression* constant_side = nullptr;
  if (left_property) {
    property_side = &comparison.left;
    constant_side = &comparison.right;
  } else if (right_property) {
    property_side = &comparison.right;
    constant_side = &comparison.left;
  } else {
    return;
  }
  if (!constant_side->is<Expression::Literal>() && !constant_side->is<Expression::Parameter>()) {
    return;
  }
  const auto operand = constant_operand(context, *constant_side);
  if (!operand) return;
  const auto property = typed_property(context, *property_side);
  if (!property) return;
  diagnose_property_against_constant(context, comparison.op, *property, *operand);
}

// Whether no item of a literal list can equal a property of class `property`.
bool list_holds_no_match(const std::vector<Expression>& items, TypeClass property) {
  // Each item must be proven unable to match, so the first doubtful one ends the search with
  // false. An item that is not a literal is doubtful, parameters included. An empty list would
  // come out as true, which the caller has to rule out.
  for (const Expression& item : items) {
    const auto* literal = item.as<Expression::Literal>();
    if (!literal) return false;
    const ValueKind kind = literal->value.kind();
    switch (property) {
      case TypeClass::String:
        // Only numbers and Booleans are certain mismatches for a string. [1, true] passes this
        // test throughout and gives true; [1, 'a'] or [1, null] gives false.
        if (!is_number(kind) && kind != ValueKind::Boolean) return false;
        break;
      case TypeClass::Temporal:
        if (!is_number(kind) && kind != ValueKind::Boolean) return false;
        break;
      case TypeClass::Numeric:
      case TypeClass::Boolean: {
        // For numbers and Booleans a different known class is enough. Against a Numeric property,
        // ['a', false] holds no match, while ['a', null] returns false because null has no class.
        const TypeClass item_class = value_class(kind);
        if (item_class == TypeClass::Unknown || item_class == property) return false;
        break;
      }
      case TypeClass::Unknown:
        return false;
    }
  }
  return true;
}

void diagnose_in_list(DiagnosticContext& context, const Predicate::In& in) {
  // Without this guard an empty list would be reported, since list_holds_no_match finds nothing in
  // it that could match.
  if (in.list.empty()) return;
  const auto property = typed_property(context, in.expr);
  if (!property) return;
  if (!list_holds_no_match(in.list, property->type_class)) return;
  push_predicate_diagnostic(
      context,
      fmt::format("{} tests {}.{} ({}) with IN against a list holding no {} value \u2014 "
                  "cross-type values are never equal, so this filters out every row.",
                  context.keyword, property->type.node_type, property->access->property,
                  describe_property_type(property->type), bare_type_name(property->type)),
      declared(property->type));
}

}  // namespace

// Leaf kinds without a branch below pass unchecked. The callback returns true whether or not a
// leaf was diagnosed, so a finding does not change how the walk goes on.
void diagnose_predicate_types(DiagnosticContext& context, const Predicate& predicate) {
  for_each_predicate_leaf(predicate, [&](const Predicate& p) {
    if (const auto* comparison = p.as<Predicate::Comparison>()) {
      diagnose_comparison(context, *comparison);
    } else if (const auto* in = p.as<Predicate::In>()) {
      diagnose_in_list(context, *in);
    } else if (const auto* starts = p.as<Predicate::StartsWith>()) {
      diagnose_string_predicate(context, starts->expr, "STARTS WITH");
    } else if (const auto* ends = p.as<Predicate::EndsWith>()) {
      diagnose_string_predicate(context, ends->expr, "ENDS WITH");
    } else if (const auto* contains = p.as<Predicate::Contains>()) {
      diagnose_string_predicate(context, contains->expr, "CONTAINS");
    }
    return true;
  });
}

void diagnose_string_predicate(DiagnosticContext& context, const Expression& subject,
                               std::string_view operator_text) {
  const auto property = typed_property(context, subject);
  // Date and date-time properties are reported here, although comparing them with a string is
  // accepted elsewhere. Duration and Point properties stay silent because typed_property yields
  // nothing for an Unknown class.
  if (!property || property->type_class == TypeClass::String) return;
  push_predicate_diagnostic(
      context,
      fmt::format("{} applies {} to {}.{} ({}) \u2014 string predicates only match STRING "
                  "values, so this filters out every row.",
                  context.keyword, operator_text, property->type.node_type,
                  property->access->property, describe_property_type(property->type)),
      declared(property->type));
}

void push_predicate_diagnostic(DiagnosticContext& context, std::string message, bool declared) {
  // The set takes a copy, which leaves `message` intact for the move below. Messages name the node
  // type and not the variable, so the same mistake on two variables of one type is recorded once,
  // with the flag of the first.
  if (!context.seen.insert(message).second) return;
  context.out.push_back(PredicateDiagnostic{std::move(message), declared});
}

std::optional<ResolvedPropertyType> resolve_property_type(const DirGraph& graph,
                                                          const VariableTypeBindings& bindings,
                                                          std::string_view variable,
                                                          std::string_view property) {
  // These names are turned away before any lookup, so even a constraint or schema entry for one of
  // them gives no type.
  if (property == "title" || property == "name" || property == "type" || property == "id") {
    return std::nullopt;
  }
  const auto bound = bindings.find(variable);
  if (bound == bindings.end()) return std::nullopt;
  const std::string node_type(bound->second);
  if (is_unknown_property(graph, node_type, property)) return std::nullopt;

  const auto& constraints = graph.declarations.ddl_property_type_constraints;
  // Constraints are asked first, so a property found in both places takes the constraint's code. A
  // node type that has constraints, but none for this property, still goes on to the schema.
  if (const auto type_it = constraints.find(node_type); type_it != constraints.end()) {
    const auto code = type_it->second.find(std::string(property));
    if (code != type_it->second.end()) {
      return ResolvedPropertyType{node_type, std::nullopt, code->second};
    }
  }
  if (const auto& schema = graph.declarations.schema_definition) {
    const auto type_it = schema->node_schemas.find(node_type);
    if (type_it != schema->node_schemas.end()) {
      const auto text = type_it->second.field_types.find(std::string(property));
      if (text != type_it->second.field_types.end()) {
        // The Boolean code is a filler: with `schema_type` set, the functions here do not read
        // `declared`.
        return ResolvedPropertyType{node_type, text->second, PropertyTypeCode::Boolean};
      }
    }
  }
  return std::nullopt;
}

TypeClass classify_property_type(const ResolvedPropertyType& type) {
  if (!type.schema_type) {
    switch (type.declared) {
      case PropertyTypeCode::Boolean:
        return TypeClass::Boolean;
      case PropertyTypeCode::String:
        return TypeClass::String;
      case PropertyTypeCode::Integer:
      case PropertyTypeCode::Float:
        return TypeClass::Numeric;
      case PropertyTypeCode::Date:
      case PropertyTypeCode::LocalDateTime:
        return TypeClass::Temporal;
      // Unknown makes typed_property return nothing, so these two types are never diagnosed.
      case PropertyTypeCode::Duration:
      case PropertyTypeCode::Point:
        return TypeClass::Unknown;
    }
    return TypeClass::Unknown;
  }
  // Lowercases a copy, ASCII letters only, so "Int64" and "INT64" both match "int64" below while
  // messages keep the schema's own spelling.
  std::string text = *type.schema_type;
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (text == "str" || text == "string") return TypeClass::String;
  static constexpr std::string_view kNumeric[] = {
      "int", "i64", "f64", "int64", "float", "double", "number", "integer", "float64", "uniqueid"};
  // The whole text must match, so a longer form such as "integer list" is not taken for a number.
  if (std::find(std::begin(kNumeric), std::end(kNumeric), text) != std::end(kNumeric)) {
    return TypeClass::Numeric;
  }
  if (text == "bool" || text == "boolean") return TypeClass::Boolean;
  if (text == "date" || text == "datetime" || text == "timestamp") return TypeClass::Temporal;
  // Unrecognised schema text yields no finding instead of a guess. A new type name must be added
  // to the tests above before its properties are checked.
  return TypeClass::Unknown;
}

std::string describe_property_type(const ResolvedPropertyType& type) {
  if (type.schema_type) return fmt::format("schema-defined {}", *type.schema_type);
  return fmt::format("declared {}", declared_type_name(type.declared));
}

std::string describe_typed_value(const Value& value, std::optional<std::string_view> parameter) {
  const std::string_view word = value_type_word(value.kind());
  // The value is part of the text, so one parameter given different values within a run's messages
  // would not be merged.
  if (parameter) return fmt::format("a {} parameter ${} ({})", word, *parameter, value_text(value));
  return fmt::format("a {} literal {}", word, value_text(value));
}

// value_text sends every kind but strings through here, so this must accept numbers, Booleans and
// the rest as well as date-times.
std::string format_datetime_iso(const Value& value) {
  return format_value(value, kTimestampFormatSeconds);
}

}  // namespace tarnel::engine::cypher
