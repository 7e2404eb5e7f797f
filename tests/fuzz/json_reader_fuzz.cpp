// Seeded mutation fuzzing of the JSON reader and the record decoder, bounded in time.
//
//   json_reader_fuzz [seconds=10] [seed=1]
//
// Each round mutates an input from a small corpus (byte flips, insertions, deletions, splices,
// deep nesting) and checks: nothing crashes (run it in the Asan configuration), an accepted
// document nests at most 127 levels, its compact text reads back to the same text, content and
// value tree agree, and decoding a record from text, content and tree never disagrees on success.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "engine/base/json/counting_writer.h"
#include "engine/base/json/reader.h"
#include "engine/base/json/record_decoder.h"
#include "engine/base/json/tagged_union.h"
#include "engine/base/json/writer.h"

namespace fuzz {

namespace json = tarnel::engine::json;

// Nested inside Probe and also decoded on its own as a list in check().
struct Stamp {
  std::string generation;
  std::string revision;
};
// Mixes a required member, an optional one, defaulted scalars and nested containers, so one record
// exercises several decoding paths.
struct Probe {
  std::string kind;
  std::uint32_t count = 0;
  std::optional<double> weight;
  std::vector<Stamp> stamps;
  std::map<std::string, std::int64_t> extra;
  bool flag = false;
};

// The json::Tag<Stamp> parameter selects this overload, and argument-dependent lookup can find it
// because Stamp belongs to this namespace. The static builds the description once.
inline const json::Record<Stamp>& json_record(json::Tag<Stamp>) {
  static const auto r = json::Record<Stamp>("Stamp")
                            .required("generation", &Stamp::generation)
                            .required("revision", &Stamp::revision);
  return r;
}
// Only `kind` has to be present. Unlike Stamp, this record refuses unknown members, so a mutated
// member name turns into an error.
inline const json::Record<Probe>& json_record(json::Tag<Probe>) {
  static const auto r = json::Record<Probe>("Probe")
                            .required("kind", &Probe::kind)
                            .defaulted("count", &Probe::count)
                            .optional("weight", &Probe::weight)
                            .defaulted("stamps", &Probe::stamps)
                            .defaulted("extra", &Probe::extra)
                            .defaulted("flag", &Probe::flag)
                            .deny_unknown_fields();
  return r;
}

// A scalar counts 0 and a container one more than its deepest item: `[]` is 1 and `{"b":{"c":{}}}`
// is 3. check() compares this with the reader's nesting limit.
std::size_t depth_of(const json::Value& v) {
  std::size_t deepest = 0;
  if (v.is_array()) {
    for (const auto& item : v.as_array()) deepest = std::max(deepest, depth_of(item));
    return deepest + 1;
  }
  if (v.is_object()) {
    for (const auto& [k, item] : v.as_object()) deepest = std::max(deepest, depth_of(item));
    return deepest + 1;
  }
  return 0;
}

// Many entries sit on an edge: 18446744073709551616 is one more than an unsigned 64-bit integer
// holds, two objects repeat a key, and the keys "12", "-1" and "7x" suit the integer-keyed maps
// that check() decodes.
const char* const kCorpus[] = {
    R"({"kind":"a","count":3,"weight":2.5,"stamps":[{"generation":"g","revision":"1"}]})",
    R"(["k",4294967295,null,[["g","r"]],{"x":-9223372036854775808},true])",
    R"({"a":[1,-2,3.5e10,"x\n\u00e9\ud83d\ude00",true,false,null],"b":{"c":{}}})",
    R"([18446744073709551615, 18446744073709551616, -0, 1e-400, 0.1, 1E+2])",
    R"("\"\\\/\b\f\n\r\t\u0001")",
    R"({"kind":"p","extra":{"a":1,"a":2},"flag":false})",
    "  [ ]  ",
    R"({"12":3,"-1":4,"18446744073709551615":5,"1.5":6,"7x":7})",
    R"({"generation":"g","revision":"r","generation":"h"})",
};

// Each row holds at most seven characters and the terminating zero; a longer token needs a wider
// array.
const char kTokens[][8] = {"[",   "]", "{",    "}",   ",",  ":",       "\"",       "\\u",
                           "1e9", "-", "null", "tru", "0.", "\\ud800", "\xc3\xa9", "\xff"};

std::string mutate(std::mt19937_64& rng, std::string s) {
  const int edits = 1 + static_cast<int>(rng() % 4);
  for (int e = 0; e < edits; ++e) {
    // `pos` may equal the size, which lets insertions append. The cases that read, overwrite or
    // erase a byte test for that position first.
    const std::size_t pos = s.empty() ? 0 : rng() % (s.size() + 1);
    switch (rng() % 7) {
      case 0:
        if (!s.empty() && pos < s.size()) s[pos] = static_cast<char>(rng());
        break;
      case 1:
        if (!s.empty() && pos < s.size()) s.erase(pos, 1 + rng() % 4);
        break;
      case 2:
        s.insert(pos, kTokens[rng() % (sizeof(kTokens) / sizeof(kTokens[0]))]);
        break;
      case 3: {
        const std::string other = kCorpus[rng() % (sizeof(kCorpus) / sizeof(kCorpus[0]))];
        const std::size_t from = rng() % (other.size() + 1);
        s.insert(pos, other.substr(from, rng() % 16));
        break;
      }
      case 4: {
        // Gives 120 to 135 levels, on both sides of the 127-level limit. The whole text is
        // replaced, though later edits in the same call may still change it. Without the inner
        // "1", arrays stay valid but objects end in `{"k":}`, a syntax error at depth.
        const std::size_t levels = 120 + rng() % 16;
        const bool objects = rng() % 2 == 0;
        std::string open, close;
        for (std::size_t i = 0; i < levels; ++i) {
          open += objects ? "{\"k\":" : "[";
          close += objects ? "}" : "]";
        }
        s = open + (rng() % 2 ? "1" : "") + close;
        break;
      }
      case 5:
        if (!s.empty() && pos < s.size()) s.insert(pos, 1, s[pos]);
        break;
      default:
        // Cuts the text at `pos`, anywhere from emptying it to leaving it whole.
        s = s.substr(0, pos);
        break;
    }
  }
  return s;
}

[[noreturn]] void fail(const char* what, const std::string& input) {
  std::fprintf(stderr, "FAIL: %s\ninput (%zu bytes): ", what, input.size());
  // The loop variable is unsigned so that a byte such as 0xff prints as \xff and is not
  // sign-extended to a longer number.
  for (unsigned char c : input) std::fprintf(stderr, c >= 0x20 && c < 0x7f ? "%c" : "\\x%02x", c);
  std::fprintf(stderr, "\n");
  std::abort();
}

// Runs one input through both parsers and the record decoders and aborts through fail() on the
// first disagreement. A refused input is a normal result, as long as both parsers refuse it.
void check(const std::string& input) {
  auto value = json::parse_value(input);
  auto content = json::parse_content(input);
  if (value.has_value() != content.has_value()) fail("tree and content disagree", input);
  if (!value) {
    // The tree names the member it was reading when the text broke off; buffered content reads
    // the text as one piece and names none. Everything else about the error is the same.
    json::DecodeError tree_error = value.error();
    tree_error.path.clear();
    if (content.error() != tree_error) fail("tree and content report different errors", input);
  } else {
    if (depth_of(*value) > json::kMaxNestingDepth) fail("nesting limit not held", input);
    // The round trip compares written text with written text, not with the input, whose spacing
    // and number spelling may differ from the compact form.
    const std::string text = json::to_json_text(*value);
    auto again = json::parse_value(text);
    if (!again || json::to_json_text(*again) != text)
      fail("accepted text does not round-trip", input);
    if (json::to_json_text(content->to_value()) != text) fail("content differs from tree", input);
    auto counted =
        json::measure_json(text.size(), [&](json::JsonWriter& w) { return w.value(*value); });
    if (!counted || *counted != text.size()) fail("count differs from written length", input);
  }
  // The check runs one way: a record decoded from text must also decode from content, with the
  // same `kind` and `count`. A failed text decode is not compared.
  auto from_text = json::decode_text<Probe>(input);
  if (from_text) {
    if (!content) fail("record decoded from text the reader refused", input);
    auto from_content = json::decode_content<Probe>(*content);
    if (!from_content) fail("record from text but not from content", input);
    if (from_content->kind != from_text->kind || from_content->count != from_text->count) {
      fail("text and content decode differently", input);
    }
  }
  (void)json::decode_text<std::map<std::uint64_t, std::uint32_t>>(input);
  (void)json::decode_text<std::vector<std::map<std::int64_t, std::string>>>(input);
  // These results are discarded; the calls only have to return without a crash or a sanitizer
  // report.
  if (value) (void)json::decode_value<std::vector<Stamp>>(*value);
  if (content) (void)json::decode_content<std::map<std::string, json::Value>>(*content);
}

}  // namespace fuzz

int main(int argc, char** argv) {
  // atof gives 0 for text that is not a number, and the loop then runs no rounds.
  const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
  const unsigned long long seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1;
  // The same seed repeats the same sequence of inputs; the time limit only decides how far the run
  // gets.
  std::mt19937_64 rng(seed);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  std::vector<std::string> pool(std::begin(fuzz::kCorpus), std::end(fuzz::kCorpus));
  std::size_t rounds = 0;
  std::size_t accepted = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    // The clock is read once per 256 inputs, so a run can pass its deadline by up to one batch.
    for (int i = 0; i < 256; ++i) {
      std::string input = fuzz::mutate(rng, pool[rng() % pool.size()]);
      fuzz::check(input);
      ++rounds;
      if (tarnel::engine::json::parse_value(input)) {
        ++accepted;
        // Accepted inputs become starting points for later mutations, letting edits build up over
        // rounds. The two limits bound the pool's memory: at most 4096 entries, with each added
        // one under 4096 bytes.
        if (pool.size() < 4096 && input.size() < 4096) pool.push_back(std::move(input));
      }
    }
  }
  std::printf("json_reader_fuzz: %zu inputs, %zu accepted, seed %llu\n", rounds, accepted, seed);
  return 0;
}
