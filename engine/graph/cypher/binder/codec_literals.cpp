/*
 * Rewrites literals in a parsed query through the codecs of the properties they are compared with
 * or assigned to, and encodes result cells on the way out. The tree is changed in place: clauses
 * lead to patterns, predicates and SET items, and nested queries come back through
 * decode_query_literals. For results, output_codecs_of derives one optional codec per returned
 * column, and encode_result_rows applies them by position. Codecs are looked up by property name
 * alone.
 */
#include "engine/graph/cypher/binder/codec_literals.h"

#include <utility>

#include "engine/base/overloaded.h"
#include "engine/base/stack_growth.h"
#include "engine/graph/cypher/values/membership_set.h"

namespace tarnel::engine::cypher {
namespace {

const PropertyCodec* codec_for(const CodecMap& codecs, const std::string& property) {
  const auto it = codecs.find(property);
  return it == codecs.end() ? nullptr : it->second;
}

// The codec of a bare `variable.property` read, or null.
const PropertyCodec* codec_of_read(const Expression& e, const CodecMap& codecs) {
  const auto* access = e.as<Expression::PropertyAccess>();
  return access == nullptr ? nullptr : codec_for(codecs, access->property);
}

// When decode_codec_value yields nothing, the value stays as written and no error is raised.
void decode_value(const PropertyCodec& codec, Value& value) {
  if (auto decoded = decode_codec_value(codec, value)) value = std::move(*decoded);
}

// Anything but a literal, such as a parameter or a computed expression, is left untouched.
void decode_literal(const PropertyCodec& codec, Expression& e) {
  if (auto* literal = e.as<Expression::Literal>()) decode_value(codec, literal->value);
}

// The values decoded and the set built again from them, so its index answers for the new values.
void decode_membership_set(const PropertyCodec& codec, MembershipSet& set) {
  // The values are moved out, which leaves the set unusable until the rebuilt one is assigned
  // below.
  std::vector<Value> values = std::move(set.values);
  for (Value& v : values) decode_value(codec, v);
  set = membership_set_build(std::move(values));
}

// Handles only Equals and In. Conditions of other kinds, such as ranges and text matches, keep
// their operands as written.
void decode_node_conditions(PropertyConditions& conditions, const CodecMap& codecs) {
  for (auto& [name, condition] : conditions) {
    const PropertyCodec* codec = codec_for(codecs, name);
    if (codec == nullptr) continue;
    if (auto* eq = std::get_if<PropertyCondition::Equals>(&condition.kind)) {
      decode_value(*codec, eq->value);
    } else if (auto* in = std::get_if<PropertyCondition::In>(&condition.kind)) {
      decode_membership_set(*codec, in->set);
    }
  }
}

// Literals can sit in two places, the inline properties of node patterns and the WHERE predicate,
// and both are visited. Edge elements are passed over.
void decode_match(MatchClause& match, const CodecMap& codecs) {
  for (Pattern& pattern : match.patterns) {
    for (PatternElement& element : pattern.elements) {
      auto* node = std::get_if<NodePattern>(&element.kind);
      if (node != nullptr && node->properties) decode_node_conditions(*node->properties, codecs);
    }
  }
  if (match.where_clause) decode_predicate_literals(match.where_clause->predicate, codecs);
}

void decode_set_items(std::vector<SetItem>& items, const CodecMap& codecs) {
  for (SetItem& item : items) {
    auto* property = std::get_if<SetItem::Property>(&item.kind);
    if (property == nullptr) continue;
    if (const PropertyCodec* codec = codec_for(codecs, property->property)) {
      decode_literal(*codec, property->expression);
    }
  }
}

// Clauses without a handler fall to the generic lambda at the end and are left alone, so a new
// clause type that carries literals is skipped silently until it gets its own case.
void decode_clause(Clause& clause, const CodecMap& codecs) {
  std::visit(Overloaded{
                 [&](Clause::Match& c) { decode_match(c.clause, codecs); },
                 [&](Clause::OptionalMatch& c) { decode_match(c.clause, codecs); },
                 [&](Clause::Where& c) { decode_predicate_literals(c.clause.predicate, codecs); },
                 [&](Clause::Filter& c) { decode_predicate_literals(c.clause.predicate, codecs); },
                 [&](Clause::With& c) {
                   if (c.clause.where_clause) {
                     decode_predicate_literals(c.clause.where_clause->predicate, codecs);
                   }
                 },
                 [&](Clause::Create& c) {
                   for (CreatePattern& pattern : c.clause.patterns) {
                     decode_pattern_properties(pattern.elements, codecs);
                   }
                 },
                 [&](Clause::Set& c) { decode_set_items(c.clause.items, codecs); },
                 [&](Clause::Merge& c) {
                   decode_pattern_properties(c.clause.pattern.elements, codecs);
                   if (c.clause.on_create) decode_set_items(*c.clause.on_create, codecs);
                   if (c.clause.on_match) decode_set_items(*c.clause.on_match, codecs);
                 },
                 [&](Clause::CallSubquery& c) { decode_query_literals(c.body->clauses, codecs); },
                 // The right-hand query of a UNION is decoded like the left: the output codecs
                 // encode the rows of every part.
                 [&](Clause::Union& c) { decode_query_literals(c.clause.query->clauses, codecs); },
                 [](auto&) {},
             },
             clause.kind);
}

void decode_predicate_impl(Predicate& p, const CodecMap& codecs) {
  std::visit(Overloaded{
                 [&](Predicate::And& x) {
                   decode_predicate_literals(*x.left, codecs);
                   decode_predicate_literals(*x.right, codecs);
                 },
                 [&](Predicate::Or& x) {
                   decode_predicate_literals(*x.left, codecs);
                   decode_predicate_literals(*x.right, codecs);
                 },
                 [&](Predicate::Xor& x) {
                   decode_predicate_literals(*x.left, codecs);
                   decode_predicate_literals(*x.right, codecs);
                 },
                 [&](Predicate::Not& x) { decode_predicate_literals(*x.operand, codecs); },
                 [&](Predicate::Comparison& x) {
                   // Only equality tests are decoded; for ordering operators the literal stays as
                   // written.
                   if (x.op != ComparisonOp::Equals && x.op != ComparisonOp::NotEquals) return;
                   // The property may stand on either side, so `n.p = 'x'` and `'x' = n.p` are
                   // both handled. If neither side is a literal, as in `a.p = b.q`, the second
                   // branch may be entered, but decode_literal then changes nothing.
                   if (const PropertyCodec* codec = codec_of_read(x.left, codecs);
                       codec != nullptr && x.right.is<Expression::Literal>()) {
                     decode_literal(*codec, x.right);
                   } else if (const PropertyCodec* right = codec_of_read(x.right, codecs);
                              right != nullptr) {
                     decode_literal(*right, x.left);
                   }
                 },
                 [&](Predicate::In& x) {
                   const PropertyCodec* codec = codec_of_read(x.expr, codecs);
                   if (codec == nullptr) return;
                   for (Expression& item : x.list) decode_literal(*codec, item);
                 },
                 [&](Predicate::InLiteralSet& x) {
                   const PropertyCodec* codec = codec_of_read(x.expr, codecs);
                   if (codec != nullptr) decode_membership_set(*codec, x.values);
                 },
                 [](auto&) {},
             },
             p.kind);
}

}  // namespace

// The map points into the given vector, which must therefore outlive it and not be resized
// meanwhile. If two codecs name the same property, the later one wins.
CodecMap codec_map_of(const std::vector<PropertyCodec>& codecs) {
  CodecMap map;
  for (const PropertyCodec& codec : codecs) map.insert_or_assign(codec.property, &codec);
  return map;
}

// Nested subqueries and UNION parts re-enter here, so the stack check is made once per query
// level.
void decode_query_literals(std::vector<Clause>& clauses, const CodecMap& codecs) {
  maybe_grow([&] {
    for (Clause& clause : clauses) decode_clause(clause, codecs);
  });
}

void decode_predicate_literals(Predicate& predicate, const CodecMap& codecs) {
  maybe_grow([&] { decode_predicate_impl(predicate, codecs); });
}

// Shared by CREATE and MERGE. Only node elements are decoded; the properties of other elements
// stay as written.
void decode_pattern_properties(std::vector<CreateElement>& elements, const CodecMap& codecs) {
  for (CreateElement& element : elements) {
    auto* node = std::get_if<CreateNodePattern>(&element.kind);
    if (node == nullptr) continue;
    for (auto& [name, expression] : node->properties) {
      if (const PropertyCodec* codec = codec_for(codecs, name)) decode_literal(*codec, expression);
    }
  }
}

// Searches from the back for the last RETURN and gives one entry per item, in column order. An
// item that is not a bare property read, or whose property has no codec, gets an empty entry so
// later columns keep their position. Without a RETURN the result is empty and no cell is encoded.
OutputCodecs output_codecs_of(const std::vector<Clause>& clauses, const CodecMap& codecs) {
  OutputCodecs out;
  for (auto it = clauses.rbegin(); it != clauses.rend(); ++it) {
    const auto* ret = it->as<Clause::Return>();
    if (ret == nullptr) continue;
    for (const ReturnItem& item : ret->clause.items) {
      const PropertyCodec* codec = codec_of_read(item.expression, codecs);
      // The codec is copied, so the result does not depend on the map or the vector behind it.
      out.push_back(codec == nullptr ? std::nullopt : std::optional<PropertyCodec>(*codec));
    }
    break;
  }
  return out;
}

void encode_result_rows(const OutputCodecs& codecs, std::vector<std::vector<Value>>& rows) {
  for (std::vector<Value>& row : rows) {
    // Stops at the shorter of the two, so rows may have more or fewer cells than there are codecs:
    // with 2 codecs and 3 cells, the third cell is left as is.
    for (std::size_t i = 0; i < codecs.size() && i < row.size(); ++i) {
      if (!codecs[i]) continue;
      // A cell for which the encoder returns nothing keeps its value.
      if (auto encoded = encode_result_cell(*codecs[i], row[i])) row[i] = std::move(*encoded);
    }
  }
}

}  // namespace tarnel::engine::cypher
