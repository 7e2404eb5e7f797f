// The LOAD CSV reader over real files: the dialect (delimiters, quotes, line endings, ragged and
// untrimmed fields), the header row, the failures of opening and reading, the canonical source
// path and the case-insensitive prefix test.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/graph/cypher/exec/load_csv/load_csv.h"
#include "tests/fixtures/fixture_dir.h"

namespace tarnel::engine::cypher {
namespace load_csv_tests {
namespace {

using Records = std::vector<std::vector<std::string>>;

// Leaving the terminator out keeps field_terminator unset, and the cases that do so expect fields
// split at commas. The variable is the fixed name "row", which the header test reads back from the
// reader.
LoadCsvClause clause_of(bool with_headers, std::optional<std::uint8_t> terminator = {}) {
  LoadCsvClause clause;
  clause.with_headers = with_headers;
  clause.variable = "row";
  clause.field_terminator = terminator;
  return clause;
}

// Every data record of the reader, or the first error text.
Result<Records, std::string> read_all(LoadCsvReader& reader) {
  Records out;
  for (;;) {
    // next_record has three outcomes: an error, a value holding an empty optional at the end of
    // the file, and a value holding a record. The error has to be tested first, because looking
    // inside a failed result is undefined. Records read before an error are dropped, and only the
    // error text is returned.
    auto record = reader.next_record();
    if (!record) return std::unexpected(record.error());
    if (!*record) return out;
    out.push_back(std::move(**record));
  }
}

Records read_file(std::string_view bytes, std::optional<std::uint8_t> terminator = {}) {
  fixtures::FixtureDir dir;
  const auto path = dir.write("data.csv", bytes);
  auto reader = open_load_csv_reader(clause_of(false, terminator), path.string());
  // ASSERT_TRUE returns from a void function, so it cannot be used in a helper that returns
  // records. EXPECT_TRUE marks the test as failed and the check below leaves before the reader is
  // dereferenced. The empty list returned then cannot hide the failure, even for a case that
  // expects no records.
  EXPECT_TRUE(reader.has_value()) << reader.error();
  if (!reader) return {};
  EXPECT_FALSE(reader->headers().has_value());
  auto records = read_all(*reader);
  EXPECT_TRUE(records.has_value()) << records.error();
  if (!records) return {};
  // The counter covers returned records only, not lines: "a\n\n\r\n\nb\n" has five line ends but
  // must count 2.
  EXPECT_EQ(reader->rows_read(), records->size());
  return *records;
}

TEST(LoadCsvReader, ReadsTheDialect) {
  struct Case {
    const char* name;
    std::string bytes;
    std::optional<std::uint8_t> terminator;
    Records expected;
  };
  // A line with nothing on it is skipped, but a lone delimiter or an empty pair of quotes makes
  // fields: "," gives two empty ones, and the trailing comma of "\"\",x," opens a third. A quote
  // counts as quoting only at the very start of a field, so in " \" c\"" the space before it makes
  // both quotes plain data. Once another terminator is set, the comma is ordinary text.
  const Case cases[] = {
      {"line feeds", "a,b\nc,d\n", {}, {{"a", "b"}, {"c", "d"}}},
      {"lone carriage returns", "a,b\rc,d\r", {}, {{"a", "b"}, {"c", "d"}}},
      {"carriage return and line feed", "a,b\r\nc,d\r\n", {}, {{"a", "b"}, {"c", "d"}}},
      {"mixed endings, no final one", "a\r\nb\rc\nd", {}, {{"a"}, {"b"}, {"c"}, {"d"}}},
      {"ragged rows", "a,b,c\nd\ne,f,g,h\n", {}, {{"a", "b", "c"}, {"d"}, {"e", "f", "g", "h"}}},
      {"a doubled quote inside quotes", "\"a\"\"b\",x\n", {}, {{"a\"b", "x"}}},
      {"quoted delimiters and line ends", "\"a,b\",\"c\r\nd\"\n", {}, {{"a,b", "c\r\nd"}}},
      {"fields are not trimmed", " a ,\tb\t, \" c\"\n", {}, {{" a ", "\tb\t", " \" c\""}}},
      {"empty fields stay", ",\n\"\",x,\n", {}, {{"", ""}, {"", "x", ""}}},
      {"semicolons", "a,b;c\n\"x;y\";z\n", ';', {{"a,b", "c"}, {"x;y", "z"}}},
      {"tabs", "a\tb,c\n", '\t', {{"a", "b,c"}}},
      {"empty lines are no records", "a\n\n\r\n\nb\n", {}, {{"a"}, {"b"}}},
      {"multi-byte text", "é,日本\n", {}, {{"é", "日本"}}},
      {"an empty file", "", {}, {}},
  };
  for (const Case& c : cases) {
    // The trace also labels failures raised inside read_file, which would otherwise not tell which
    // case they came from.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(read_file(c.bytes, c.terminator), c.expected);
  }
}

TEST(LoadCsvReader, RecordsAcrossTheReadBuffer) {
  // Records and a quoted field that straddle the 8,192-byte blocks the file is read in.
  std::string bytes;
  Records expected;
  // Field lengths cycle through 97 to 101 characters, so records do not fall into step with the
  // block size and the block ends cut them at varying places. The loop stops once three blocks'
  // worth of bytes is written.
  for (int i = 0; bytes.size() < 3 * kLoadCsvReadBuffer; ++i) {
    const std::string field(97 + i % 5, static_cast<char>('a' + i % 26));
    // For i = 0 this writes a quote, 97 times "a", a doubled quote, "q", the closing quote, a
    // comma, "0" and the line end: 106 bytes. The field read back is the 97 letters followed by
    // "\"q", with the doubled quote reduced to one.
    bytes += "\"" + field + "\"\"q\"," + std::to_string(i) + "\r\n";
    expected.push_back({field + "\"q", std::to_string(i)});
  }
  EXPECT_EQ(read_file(bytes), expected);
}

TEST(LoadCsvReader, HeaderRow) {
  fixtures::FixtureDir dir;
  {
    SCOPED_TRACE("header and rows");
    const auto path = dir.write("people.csv", "name,,age\nAda,x,36\nBob\n");
    auto reader = open_load_csv_reader(clause_of(true), path.string());
    ASSERT_TRUE(reader.has_value()) << reader.error();
    EXPECT_EQ(reader->variable(), "row");
    EXPECT_EQ(reader->path_text(), path.string());
    // The header is already read when opening returns, and an empty column name is kept. The
    // parentheses around the vector are needed because the preprocessor would otherwise split the
    // macro's arguments at the commas inside the braces.
    EXPECT_EQ(reader->headers(), (std::vector<std::string>{"name", "", "age"}));
    EXPECT_EQ(reader->rows_read(), 0u);
    // "Bob" stays a record of one field: a row shorter than the header is not padded to its width.
    EXPECT_EQ(read_all(*reader), (Records{{"Ada", "x", "36"}, {"Bob"}}));
    EXPECT_EQ(reader->rows_read(), 2u);
  }
  {
    SCOPED_TRACE("a header-only file has no data rows");
    const auto path = dir.write("header.csv", "a;b\r\n");
    auto reader = open_load_csv_reader(clause_of(true, ';'), path.string());
    ASSERT_TRUE(reader.has_value()) << reader.error();
    EXPECT_EQ(reader->headers(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(read_all(*reader), Records{});
  }
  {
    SCOPED_TRACE("an empty file");
    const auto path = dir.write("empty.csv", "");
    // With headers the missing first row is an error of opening itself; without them the same file
    // is valid and simply holds no records.
    EXPECT_EQ(open_load_csv_reader(clause_of(true), path.string()).error(),
              "LOAD CSV WITH HEADERS was given an empty file: " + path.string());
    auto plain = open_load_csv_reader(clause_of(false), path.string());
    ASSERT_TRUE(plain.has_value());
    EXPECT_EQ(read_all(*plain), Records{});
  }
}

TEST(LoadCsvReader, FieldsMustBeUtf8) {
  fixtures::FixtureDir dir;
  // The literal is split after \xff because a hex escape takes every hex digit that follows, and
  // the "b" would become part of it.
  const auto rows = dir.write("rows.csv",
                              "ok,fine\nstill ok\nx,a\xff"
                              "b\nnever read\n");
  auto reader = open_load_csv_reader(clause_of(false), rows.string());
  ASSERT_TRUE(reader.has_value());
  ASSERT_TRUE(reader->next_record().has_value());
  ASSERT_TRUE(reader->next_record().has_value());
  const auto third = reader->next_record();
  ASSERT_FALSE(third.has_value());
  // Rows and fields are counted from 1 but byte offsets from 0: in "a\xff" "b" the "a" is at
  // offset 0 and the bad byte at 1.
  EXPECT_EQ(third.error(), "LOAD CSV failed reading " + rows.string() +
                               " at row 3: field 2 is not valid UTF-8 (invalid byte at offset 1)");
  // The failed record is not counted, so the row named in the message is one more than rows_read.
  EXPECT_EQ(reader->rows_read(), 2u);

  // \xc3 opens a two-byte sequence and "(" cannot continue it; the offset reported is that of the
  // opening byte, 0.
  const auto header = dir.write("header.csv", "\xc3(,b\n1,2\n");
  EXPECT_EQ(open_load_csv_reader(clause_of(true), header.string()).error(),
            "LOAD CSV header read failed on " + header.string() +
                ": field 1 is not valid UTF-8 (invalid byte at offset 0)");
}

TEST(LoadCsvReader, OpenAndReadFailures) {
  fixtures::FixtureDir dir;
  const std::string missing = (dir.path() / "missing.csv").string();
  EXPECT_EQ(open_load_csv_reader(clause_of(false), missing).error(),
            "LOAD CSV cannot open " + missing + ": No such file or directory (os error 2)");

  // The explicit length keeps the NUL, where a plain literal would end at it. The part before the
  // NUL names a file that exists, so a path cut short there would open; the test demands a refusal
  // instead.
  const std::string with_nul = dir.write("a.csv", "x\n").string() + std::string("\0b", 2);
  for (const bool headers : {false, true}) {
    EXPECT_EQ(open_load_csv_reader(clause_of(headers), with_nul).error(),
              "LOAD CSV cannot open " + with_nul + ": file name contained an unexpected NUL byte");
  }

  // A path that is not valid UTF-8 is shown with replacement characters.
  const std::string odd = (dir.path() / "b\xff.csv").string();
  // No such file was created, so opening fails as for any missing path. Only the message differs:
  // the single byte \xff appears as the three bytes of U+FFFD.
  EXPECT_EQ(open_load_csv_reader(clause_of(false), odd).error(),
            "LOAD CSV cannot open " + (dir.path() / "b\xef\xbf\xbd.csv").string() +
                ": No such file or directory (os error 2)");

  // A directory opens, and reading it fails: for the header, or at the first row.
  const std::string folder = dir.path().string();
  EXPECT_EQ(open_load_csv_reader(clause_of(true), folder).error(),
            "LOAD CSV header read failed on " + folder + ": Is a directory (os error 21)");
  auto reader = open_load_csv_reader(clause_of(false), folder);
  ASSERT_TRUE(reader.has_value());
  EXPECT_EQ(reader->next_record().error(),
            "LOAD CSV failed reading " + folder + " at row 1: Is a directory (os error 21)");
}

TEST(LoadCsvPaths, CanonicalizeResolvesLinksAndDots) {
  fixtures::FixtureDir dir;
  const auto file = dir.write("sub/data.csv", "x\n");
  // The expected path is resolved as well, since the fixture folder may itself lie below a link
  // and then file.string() would not be canonical.
  const std::filesystem::path real = std::filesystem::canonical(file);
  std::filesystem::create_directory_symlink(dir.path() / "sub", dir.path() / "link");
  struct Case {
    const char* name;
    std::string path;
  };
  const Case cases[] = {
      {"the file itself", file.string()},
      {"dots", (dir.path() / "sub" / "." / ".." / "sub" / "data.csv").string()},
      {"a linked folder", (dir.path() / "link" / "data.csv").string()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A result holding an error never equals a string, so a failed call shows up here as a
    // mismatch.
    EXPECT_EQ(canonicalize_load_csv_path(c.path), real.string());
  }
  EXPECT_EQ(canonicalize_load_csv_path((dir.path() / "sub").string()),
            std::filesystem::canonical(dir.path() / "sub").string());

  const std::string missing = (dir.path() / "sub" / "nope.csv").string();
  // The parent folder exists and only the last part is missing, so resolving must fail rather than
  // return the part that could be resolved.
  EXPECT_EQ(canonicalize_load_csv_path(missing).error(),
            "LOAD CSV cannot open " + missing + ": No such file or directory (os error 2)");
  const std::string with_nul = file.string() + std::string("\0", 1);
  EXPECT_EQ(canonicalize_load_csv_path(with_nul).error(),
            "LOAD CSV cannot open " + with_nul + ": file name contained an unexpected NUL byte");
}

TEST(LoadCsvPaths, StripPrefixIgnoresAsciiCaseOnly) {
  struct Case {
    const char* name;
    std::string text;
    std::string prefix;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"upper-case scheme", "FILE:///x", "file://", "/x"},
      {"mixed case", "HtTpS://host/a.csv", "https://", "host/a.csv"},
      {"the whole text", "file://", "file://", ""},
      {"shorter than the prefix", "file:/", "file://", std::nullopt},
      {"another scheme", "ftp://x", "http://", std::nullopt},
      // The two-byte é takes bytes 6 and 7: the cut at byte 7 falls inside it.
      {"a multi-byte character at the cut", "http:/éx", "http://", std::nullopt},
      {"a multi-byte character after the cut", "http://é", "http://", "é"},
      {"no mapping beyond ASCII", "FİLE://x", "file://", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(strip_prefix_ignore_ascii_case(c.text, c.prefix), c.expected);
  }
}

}  // namespace
}  // namespace load_csv_tests
}  // namespace tarnel::engine::cypher
