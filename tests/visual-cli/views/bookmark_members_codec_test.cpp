/*
 * Checks how bookmark members and relations are read from JSON and written back. A member is
 * either a typed key with its node type or a node handle, while a relation is a plain record that
 * points at members by number. Reading cases pair a JSON text with a value or an exact error text
 * and go through a shared helper, and small builders produce the expected members and the altered
 * relation texts. The writing tests compare exact text first and then feed the result to the
 * reader, so both directions must agree.
 */
#include "visual-cli/views/bookmark_members_codec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/json/writer.h"
#include "tests/visual-cli/views/stored_document_cases.h"
#include "visual-core/protocol/wire_record_values.h"
#include "visual-core/protocol/wire_values.h"

namespace tarnel::server {
namespace bookmark_members_codec_tests {
namespace {

namespace json = engine::json;
using visual::BookmarkMember;
using visual::BookmarkRelation;
using visual::NodeHandle;
using visual::TypedValue;

using reader_cases::ReaderCase;
using stored_document_cases::expect_tree_cases;
using stored_document_cases::tree;

// These fragments are spliced into larger JSON texts by string concatenation, so they must remain
// complete JSON values with no trailing comma.
const std::string kHandle = R"({"generation":"g","node_id":7})";
const std::string kKey = R"({"type":"string","value":"ann"})";

// Arguments are taken by value and moved into the variant, so callers can pass temporaries without
// an extra copy.
BookmarkMember key_member(std::string type, TypedValue key) {
  return BookmarkMember{BookmarkMember::Key{std::move(type), std::move(key)}};
}
BookmarkMember handle_member(std::string generation, std::uint32_t id) {
  return BookmarkMember{BookmarkMember::Handle{NodeHandle{std::move(generation), id}}};
}

// The outer tag is stricter than the one inside the key. It must be a name, so [0,"Person",...]
// fails, and it is case sensitive, so `Key` is an unknown variant. It may stand anywhere in the
// object, including last.
TEST(BookmarkMembersCodec, ReadsAMember) {
  const BookmarkMember ann = key_member("Person", TypedValue::string("ann"));
  // Object keys are checked in byte order, whatever their order in the text. With node_type 5, a
  // key lacking its type, and an unknown `zz`, the fault inside `key` is reported because `key`
  // sorts before the other two. When nothing is faulty but fields are absent, declaration order
  // decides, so {"kind":"key"} reports `node_type` and not `key`. Array lengths leave out the tag:
  // ["key","Person"] has length 1 of the 2 needed.
  const ReaderCase<BookmarkMember> cases[] = {
      {"handle object", R"({"kind":"handle","handle":)" + kHandle + "}", handle_member("g", 7)},
      {"handle array", R"(["handle",)" + kHandle + "]", handle_member("g", 7)},
      {"handle as an array", R"(["handle",["g",4294967295]])", handle_member("g", 4'294'967'295u)},
      {"key object, kind last", R"({"node_type":"Person","key":)" + kKey + R"(,"kind":"key"})",
       ann},
      {"key array", R"(["key","Person",)" + kKey + "]", ann},
      // The key is read as buffered content, where a tag may be given by its index.
      {"key tagged by index", R"(["key","Person",[3,"ann"]])", ann},
      {"key in a nested list",
       R"(["key","T",{"type":"list","value":[{"type":"int64","value":"5"}]}])",
       key_member("T", TypedValue::list({TypedValue::int64("5")}))},
      {"null key", R"({"kind":"key","node_type":"T","key":{"type":"null"}})",
       key_member("T", TypedValue::null())},
      {"unknown variant", R"({"kind":"Key","node_type":"Person","key":)" + kKey + "}",
       "unknown variant `Key`, expected `key` or `handle`"},
      {"kind a number", R"({"kind":1,"handle":)" + kHandle + "}",
       "invalid type: integer `1`, expected variant identifier"},
      {"tag a number", R"([0,"Person",)" + kKey + "]",
       "invalid type: integer `0`, expected variant identifier"},
      {"no kind", R"({"node_type":"Person","key":)" + kKey + "}", "missing field `kind`"},
      {"empty array", "[]", "missing field `kind`"},
      {"extra key on a key member",
       R"({"kind":"key","node_type":"Person","key":)" + kKey + R"(,"slot":3})",
       "unknown field `slot`, expected `node_type` or `key`"},
      {"extra key on a handle member",
       R"({"kind":"handle","handle":)" + kHandle + R"(,"node_type":"Person"})",
       "unknown field `node_type`, expected `handle`"},
      {"first faulty key in byte order", R"({"kind":"key","node_type":5,"key":{"value":1},"zz":0})",
       "missing field `type`"},
      {"unknown key before a bad one", R"({"kind":"key","a":0,"node_type":5})",
       "unknown field `a`, expected `node_type` or `key`"},
      {"no fields", R"({"kind":"key"})", "missing field `node_type`"},
      {"no key", R"({"kind":"key","node_type":"Person"})", "missing field `key`"},
      {"no handle", R"({"kind":"handle"})", "missing field `handle`"},
      {"node_type a number", R"({"kind":"key","node_type":5,"key":)" + kKey + "}",
       "invalid type: integer `5`, expected a string"},
      {"short key array", R"(["key","Person"])",
       "invalid length 1, expected struct variant BookmarkMember::Key with 2 elements"},
      {"long key array", R"(["key","Person",)" + kKey + ",4]",
       "invalid length 3, expected 2 elements in sequence"},
      {"short handle array", R"(["handle"])",
       "invalid length 0, expected struct variant BookmarkMember::Handle with 1 element"},
      {"long handle array", R"(["handle",)" + kHandle + ",1]",
       "invalid length 2, expected 1 element in sequence"},
      {"bad handle", R"({"kind":"handle","handle":{"generation":"g","node_id":-1}})",
       "invalid value: integer `-1`, expected u32"},
      {"bad key", R"({"kind":"key","node_type":"Person","key":["int64"]})",
       "invalid length 1, expected adjacently tagged enum TypedValue"},
      {"a string", R"("Person")",
       "invalid type: string \"Person\", expected internally tagged enum BookmarkMember"},
      {"null", "null", "invalid type: null, expected internally tagged enum BookmarkMember"},
  };
  expect_tree_cases<BookmarkMember>(cases, deserialize_bookmark_member_from_value);
}

TEST(BookmarkMembersCodec, ReadsTheMembersList) {
  using List = std::vector<BookmarkMember>;
  // List order is kept as given, here node 2 before node 1. Reading stops at the first bad
  // element: ["handle"] is reported and the 5 after it is never mentioned.
  const ReaderCase<List> cases[] = {
      {"empty", "[]", List{}},
      {"in order",
       R"([["handle",["g",2]],{"handle":{"node_id":1,"generation":"g"},"kind":"handle"}])",
       List{handle_member("g", 2), handle_member("g", 1)}},
      {"null", "null", "invalid type: null, expected a sequence"},
      {"an object", "{}", "invalid type: map, expected a sequence"},
      {"the first failing element", R"([["handle",["g",2]],["handle"],5])",
       "invalid length 0, expected struct variant BookmarkMember::Handle with 1 element"},
  };
  expect_tree_cases<List>(cases, deserialize_bookmark_members_from_value);
}

// Base text for the relation cases; the helpers below parse it afresh on each call, so one case
// cannot affect another.
const std::string kRelation =
    R"({"edge_id":1,"source_member":0,"target_member":2,"name":"KNOWS","attributes_sha256":"ab"})";

// The relation object with `key` set to the JSON text `value`.
std::string relation_with(const std::string& key, const std::string& value) {
  json::Value relation = tree(kRelation);
  // The cases pass keys that already exist, so they rely on insert replacing the old value. The
  // value is JSON text, which means a string must bring its own quotes: "5" with quotes is a
  // string, while -1 without them is a number.
  relation.as_object().insert(key, tree(value));
  // The `1.0` case depends on the writer keeping the decimal part. If it came out as 1, the reader
  // would accept it as an integer and the expected error would not appear.
  return json::to_json_text(relation);
}
// Removes the named keys in whatever order they are listed. A case that drops `name` and `edge_id`
// still expects `edge_id` to be reported, because that field is declared first.
std::string relation_without(std::initializer_list<std::string_view> keys) {
  json::Value relation = tree(kRelation);
  for (std::string_view key : keys) relation.as_object().erase(key);
  return json::to_json_text(relation);
}

TEST(BookmarkMembersCodec, ReadsRelations) {
  using List = std::vector<BookmarkRelation>;
  // The values follow the field order of the array form: edge_id, source_member, target_member,
  // name, attributes_sha256.
  const BookmarkRelation knows{1, 0, 2, "KNOWS", "ab"};
  // Unknown keys get no priority over bad values; byte order decides. `source_member` sorts before
  // `weight`, so the bad value is reported, while `color` sorts before `edge_id`, so the unknown
  // key is. In arrays, elements are read before the length is judged, hence [1,"x"] reports the
  // string and not the missing values. Member numbers need only fit in 32 bits, and the hash text
  // is not checked for length: "ab" and an empty string both pass.
  const ReaderCase<List> cases[] = {
      {"empty", "[]", List{}},
      {"object and array", "[" + kRelation + R"(,[4,5,6,"R",""]])",
       List{knows, BookmarkRelation{4, 5, 6, "R", ""}}},
      {"largest edge_id", "[" + relation_with("edge_id", "4294967295") + "]",
       List{BookmarkRelation{4'294'967'295u, 0, 2, "KNOWS", "ab"}}},
      {"edge_id too large", "[" + relation_with("edge_id", "4294967296") + "]",
       "invalid value: integer `4294967296`, expected u32"},
      {"edge_id negative", "[" + relation_with("edge_id", "-1") + "]",
       "invalid value: integer `-1`, expected u32"},
      {"edge_id 1.0", "[" + relation_with("edge_id", "1.0") + "]",
       "invalid type: floating point `1.0`, expected u32"},
      {"edge_id a string", "[" + relation_with("edge_id", R"("5")") + "]",
       "invalid type: string \"5\", expected u32"},
      {"edge_id true", "[" + relation_with("edge_id", "true") + "]",
       "invalid type: boolean `true`, expected u32"},
      {"name null", "[" + relation_with("name", "null") + "]",
       "invalid type: null, expected a string"},
      {"no name and no edge_id", "[" + relation_without({"name", "edge_id"}) + "]",
       "missing field `edge_id`"},
      {"no target_member", "[" + relation_without({"target_member"}) + "]",
       "missing field `target_member`"},
      {"empty object", "[{}]", "missing field `edge_id`"},
      {"undefined weight and a bad source_member",
       R"([{"attributes_sha256":"ab","edge_id":1,"name":"KNOWS","source_member":"x","target_member":2,"weight":1}])",
       "invalid type: string \"x\", expected u32"},
      {"undefined color and a bad edge_id",
       R"([{"attributes_sha256":"ab","color":"red","edge_id":-1,"name":"KNOWS","source_member":0,"target_member":2}])",
       "unknown field `color`, expected one of `edge_id`, `source_member`, `target_member`, "
       "`name`, `attributes_sha256`"},
      {"six values", R"([[1,0,2,"KNOWS","ab",0]])",
       "invalid length 6, expected fewer elements in array"},
      {"four values", R"([[1,0,2,"KNOWS"]])",
       "invalid length 4, expected struct BookmarkRelation with 5 elements"},
      {"an earlier fault before a missing value", R"([[1,"x"]])",
       "invalid type: string \"x\", expected u32"},
      {"a string", R"(["KNOWS"])",
       "invalid type: string \"KNOWS\", expected struct BookmarkRelation"},
      {"null list", "null", "invalid type: null, expected a sequence"},
  };
  expect_tree_cases<List>(cases, deserialize_bookmark_relations_from_value);
}

TEST(BookmarkMembersCodec, WritesMembersThatReadBack) {
  struct WriteCase {
    std::string name;
    BookmarkMember member;
    std::string text;
  };
  // Expected texts have object keys in byte order, so `kind` follows `handle` but precedes
  // `node_type`. A map key is written as a list of pairs instead, which keeps its entries in the
  // given order: `b` stays before `a`. An int64 is written as a string of digits, and a point
  // keeps its decimals, as in -2.0.
  const WriteCase cases[] = {
      {"handle", handle_member("g-1", 9),
       R"({"handle":{"generation":"g-1","node_id":9},"kind":"handle"})"},
      {"string key", key_member("Person", TypedValue::string("ann")),
       R"({"key":{"type":"string","value":"ann"},"kind":"key","node_type":"Person"})"},
      {"int64 key", key_member("Film", TypedValue::int64("-42")),
       R"({"key":{"type":"int64","value":"-42"},"kind":"key","node_type":"Film"})"},
      {"point key", key_member("Place", TypedValue::point(1.5, -2.0)),
       R"({"key":{"type":"point","value":{"lat":1.5,"lon":-2.0}},"kind":"key","node_type":"Place"})"},
      {"map key",
       key_member("T",
                  TypedValue::map({{"b", TypedValue::boolean(true)}, {"a", TypedValue::null()}})),
       R"({"key":{"type":"map","value":[["b",{"type":"boolean","value":true}],["a",{"type":"null"}]]},"kind":"key","node_type":"T"})"},
  };
  for (const WriteCase& c : cases) {
    // Adds the case name to any failure inside this pass of the loop, since the assertions are
    // shared by all cases.
    SCOPED_TRACE(c.name);
    const json::Value written = serialize_bookmark_member_to_value(c.member);
    EXPECT_EQ(json::to_json_text(written), c.text);
    // The key and the handle are the value trees their own writers make.
    ASSERT_TRUE(written.is_object());
    const json::Object& object = written.as_object();
    // Exactly one branch applies to a member. The else branch assumes that whatever is not a key
    // is a handle, so a third alternative in the variant would make std::get throw here.
    if (const auto* key = std::get_if<BookmarkMember::Key>(&c.member.member)) {
      // find yields a null pointer for an absent key, so the assertion has to come before the
      // dereference.
      ASSERT_NE(object.find("key"), nullptr);
      EXPECT_EQ(*object.find("key"), visual::typed_value_to_json_value(key->key));
    } else {
      const auto& handle = std::get<BookmarkMember::Handle>(c.member.member);
      ASSERT_NE(object.find("handle"), nullptr);
      EXPECT_EQ(*object.find("handle"), visual::serialize_node_handle_to_value(handle.handle));
    }
    auto back = deserialize_bookmark_member_from_value(written);
    // A failed read ends the whole test here, before the result is dereferenced, and prints the
    // reader's own message.
    ASSERT_TRUE(back.has_value()) << back.error().text();
    EXPECT_EQ(*back, c.member);
  }
}

TEST(BookmarkMembersCodec, WritesRelationsIntoTheBookmark) {
  // The two relations run in opposite directions between members 0 and 1, so swapping source and
  // target would show. The second one also covers the largest edge_id and empty strings.
  const std::vector<BookmarkRelation> relations = {{7, 0, 1, "KNOWS", std::string(64, 'f')},
                                                   {4'294'967'295u, 1, 0, "", ""}};
  json::Object bookmark;
  // An unrelated key is put in first to show that writing relations adds to the caller's object
  // and leaves its other content alone. In the expected text `relations` still comes before
  // `version`, because keys are written in byte order and not in order of insertion.
  bookmark.insert("version", json::Value::u64(2));
  serialize_bookmark_relations_to_value(bookmark, relations);
  EXPECT_EQ(
      json::to_json_text(json::Value(bookmark)),
      R"({"relations":[{"attributes_sha256":")" + std::string(64, 'f') +
          R"(","edge_id":7,"name":"KNOWS","source_member":0,"target_member":1},{"attributes_sha256":"","edge_id":4294967295,"name":"","source_member":1,"target_member":0}],"version":2})");
  auto back = deserialize_bookmark_relations_from_value(*bookmark.find("relations"));
  ASSERT_TRUE(back.has_value()) << back.error().text();
  EXPECT_EQ(*back, relations);

  // Writing again replaces the earlier list and does not append to it. An empty list still leaves
  // the key in place with [], so a reader finds a sequence there.
  serialize_bookmark_relations_to_value(bookmark, {});
  EXPECT_EQ(json::to_json_text(*bookmark.find("relations")), "[]");
}

}  // namespace
}  // namespace bookmark_members_codec_tests
}  // namespace tarnel::server
