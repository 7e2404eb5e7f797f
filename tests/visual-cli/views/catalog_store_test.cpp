/*
 * Pins down the saved-view catalog from its name and size rules up to the operations that list,
 * find and delete views on disk. The small helpers build catalogs in memory and encode them, and
 * ViewsFixture puts bytes at the path where the store looks for them. Tests then compare exact
 * error texts, file bytes and modification times, so a refused operation that still rewrote the
 * file would be noticed. Most tests go through one layer at a time (validate, encode, read,
 * write), while the CatalogOperations tests run the layers together under the lock.
 */
#include "visual-cli/views/catalog_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/json/value_tree.h"
#include "tests/fixtures/fixture_dir.h"
#include "visual-cli/views/catalog_codec.h"

namespace tarnel::server {
namespace catalog_store_test {
namespace {

namespace fs = std::filesystem;
namespace json = engine::json;

// Binary mode keeps the bytes exact for comparison with encoded output. A file that can't be
// opened reads as an empty string, so a missing catalog fails the comparison instead of throwing.
std::string file_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The default saved_at of 7 and the bookmark {"version":2} reappear literally in the expected JSON
// and listings below, so changing them here breaks those tests.
SavedView view_named(std::string name, std::uint64_t saved_at = 7) {
  json::Object bookmark;
  bookmark.insert("version", json::Value::u64(2));
  return {std::move(name), saved_at, json::Value(std::move(bookmark))};
}

// Uses EXPECT because the ASSERT macros return without a value and so only work in void functions.
// On failure the caller goes on with an empty string.
std::string encoded(const Catalog& catalog) {
  auto bytes = catalog_encode(catalog);
  EXPECT_TRUE(bytes.has_value());
  return bytes.value_or("");
}

// Nothing is validated here, which lets tests build catalogs with repeated names or control
// characters on purpose.
Catalog catalog_of(std::initializer_list<std::string> names) {
  Catalog catalog;
  for (const std::string& name : names) catalog.views.push_back(view_named(name));
  return catalog;
}

std::vector<std::string> names_of(const std::vector<SavedViewListing>& listing) {
  std::vector<std::string> names;
  for (const auto& entry : listing) names.push_back(entry.name);
  return names;
}

// A views directory below a fresh folder, not yet created.
struct ViewsFixture {
  fixtures::FixtureDir root;
  // Members are initialized in the order they are declared, so root must stay above dir, and dir
  // above optional_dir.
  fs::path dir = root.path() / "cfg" / "views";
  std::optional<fs::path> optional_dir = dir;

  // Tests call this without creating cfg/views first and rely on root.write to make the parent
  // folders.
  fs::path write_catalog(std::string_view bytes) const {
    return root.write(fs::path("cfg") / "views" / "catalog.json", bytes);
  }
};

void expect_message(const ViewStoreError& error, std::string_view text) {
  EXPECT_EQ(error.kind, ViewStoreError::Kind::Message) << error.text;
  EXPECT_EQ(error.text, text);
}

// The limit counts bytes, not characters: 126 letters plus the two-byte é make 128 and pass, while
// 127 plus é make 129 and fail although that is only 128 characters. A no-break space is fine
// between letters, but a name made of nothing but Unicode spaces is refused. Control characters
// include DEL and the range around U+0085 to U+009F, and the explicit length 3 keeps the NUL
// inside its string.
TEST(CatalogViewName, AcceptsOneTo128BytesWithoutControlsOrOnlySpace) {
  struct Case {
    std::string name;
    bool valid;
  };
  const Case cases[] = {
      {std::string(128, 'a'), true},
      {std::string(126, 'a') + "é", true},
      {"a\u00A0b", true},
      {" a ", true},
      {std::string(129, 'a'), false},
      {std::string(127, 'a') + "é", false},
      {"", false},
      {"   ", false},
      {"\u3000\u00A0", false},
      {"a\tb", false},
      {"a\nb", false},
      {std::string("a\0b", 3), false},
      {"a\x7f", false},
      {"a\u0085b", false},
      {"a\u009fb", false},
  };
  for (const Case& c : cases) {
    auto checked = check_view_name(c.name);
    EXPECT_EQ(checked.has_value(), c.valid) << c.name;
    if (!checked) expect_message(checked.error(), kViewNameMessage);
  }
  // The literal is split after \x93 because a hex escape takes in all hex digits that follow, so
  // the 1, 2 and 8 would otherwise become part of it.
  EXPECT_EQ(kViewNameMessage,
            "saved-view name must contain 1\xE2\x80\x93"
            "128 bytes and no control characters");
}

TEST(CatalogViewName, QuotesTheMissingNameReadably) {
  struct Case {
    std::string name;
    std::string message;
  };
  const Case cases[] = {
      {"missing", R"(saved view "missing" does not exist)"},
      {"a\"b\\c", R"(saved view "a\"b\\c" does not exist)"},
      {"t\tr\rn\n", R"(saved view "t\tr\rn\n" does not exist)"},
      {"café", "saved view \"café\" does not exist"},
      {"a\u00A0b", R"(saved view "a\u{a0}b" does not exist)"},
      {"a\u200Bb", R"(saved view "a\u{200b}b" does not exist)"},
      {"a b", R"(saved view "a b" does not exist)"},
  };
  for (const Case& c : cases) EXPECT_EQ(saved_view_missing_message(c.name), c.message);
}

// Each case breaks a single rule, so its message can only come from that rule.
TEST(CatalogValidate, RefusesAtTheFirstBrokenRule) {
  Catalog version_two;
  version_two.format_version = 2;
  Catalog twenty_one;
  for (int i = 0; i < 21; ++i) twenty_one.views.push_back(view_named("v" + std::to_string(i)));
  Catalog too_large = catalog_of({"a"});
  // As JSON, this string takes two more bytes for its quotes, so it is past the cap even before
  // the rest of the view is counted.
  too_large.views.front().bookmark = json::Value(std::string(kSavedViewMaxBytes, 'x'));
  struct Case {
    std::string label;
    Catalog catalog;
    std::string message;
  };
  const Case cases[] = {
      {"version", version_two, "unsupported saved-view catalog version 2; supported version is 1"},
      {"count", twenty_one, "saved-view catalog exceeds 20 views"},
      {"name", catalog_of({"a", "b\tc"}), std::string(kViewNameMessage)},
      {"duplicate", catalog_of({"a", "b", "a"}), "saved-view catalog has duplicate names"},
      {"size", too_large, "saved view exceeds 4 MiB"},
  };
  for (const Case& c : cases) {
    auto valid = catalog_validate(c.catalog);
    ASSERT_FALSE(valid.has_value()) << c.label;
    expect_message(valid.error(), c.message);
  }
  // Dropping one of the 21 views leaves 20, which shows that the limit is inclusive.
  twenty_one.views.pop_back();
  EXPECT_TRUE(catalog_validate(twenty_one).has_value());
  // Names are duplicates only if they are the same exactly: neither letter case nor a trailing
  // no-break space is folded away.
  EXPECT_TRUE(catalog_validate(catalog_of({"a", "A", "a\u00A0"})).has_value());
}

// The expected text fixes the key order and the absence of whitespace, and keeps "b" before "a",
// so encoding doesn't sort.
TEST(CatalogEncode, WritesCompactlyWithinFortyMiB) {
  EXPECT_EQ(encoded(catalog_of({"b", "a"})),
            R"({"format_version":1,"views":[{"name":"b","saved_at":7,"bookmark":{"version":2}},)"
            R"({"name":"a","saved_at":7,"bookmark":{"version":2}}]})");
  // Eleven views just under 4 MiB each pass every view's cap but not the catalog's.
  Catalog large;
  // Each 4,000,000-byte bookmark is below 4 MiB (4,194,304 bytes), but eleven of them make
  // 44,000,000, above the catalog's 41,943,040. Ten would still fit.
  for (int i = 0; i < 11; ++i) {
    large.views.push_back(view_named("v" + std::to_string(i)));
    large.views.back().bookmark = json::Value(std::string(4'000'000, 'x'));
  }
  // Validation passes because it doesn't check the total size. Only catalog_encode does, so a
  // caller has to handle an error from both steps.
  EXPECT_TRUE(catalog_validate(large).has_value());
  auto bytes = catalog_encode(large);
  ASSERT_FALSE(bytes.has_value());
  expect_message(bytes.error(), "saved-view catalog exceeds 40 MiB");
}

// The directory exists but holds no catalog.json, the state a first save starts from.
TEST(CatalogRead, AMissingFileIsAnEmptyCatalog) {
  ViewsFixture fixture;
  fs::create_directories(fixture.dir);
  auto catalog = catalog_read(fixture.dir);
  ASSERT_TRUE(catalog.has_value());
  EXPECT_EQ(catalog->format_version, 1u);
  EXPECT_TRUE(catalog->views.empty());
}

TEST(CatalogRead, ReadsFortyMiBAndNotOneByteMore) {
  ViewsFixture fixture;
  const std::string document = encoded(catalog_of({"a"}));
  // JSON allows whitespace after the document, so padding with spaces reaches exactly 40 MiB
  // without changing what is parsed.
  std::string padded = document + std::string(kCatalogMaxBytes - document.size(), ' ');
  ASSERT_EQ(padded.size(), 41'943'040u);
  fixture.write_catalog(padded);
  auto catalog = catalog_read(fixture.dir);
  ASSERT_TRUE(catalog.has_value()) << catalog.error().text;
  ASSERT_EQ(catalog->views.size(), 1u);
  EXPECT_EQ(catalog->views.front().name, "a");

  // One more space leaves the JSON valid, so the refusal can only be about size.
  padded += ' ';
  fixture.write_catalog(padded);
  auto over = catalog_read(fixture.dir);
  ASSERT_FALSE(over.has_value());
  expect_message(over.error(),
                 "saved-view catalog exceeds 40 MiB; existing work was not overwritten");
}

// Version 2 parses well and gets the plain version message, while text that fails to parse gets
// the unreadable prefix followed by the parser's own error.
TEST(CatalogRead, RefusesOtherVersionsAndUnreadableText) {
  const std::string unreadable =
      "saved-view catalog is unreadable; existing work was not overwritten: ";
  struct Case {
    std::string text;
    std::string message;
  };
  // Columns count from 1 and point at the closing quote of the offending key: "x" spans columns 32
  // to 34, and the second "format_version" spans 21 to 36. Two of the expected texts are taken
  // from the parser itself, so those cases check only the prefix and that the parser's text is
  // passed on.
  const Case cases[] = {
      {R"({"format_version":2,"views":[]})",
       "unsupported saved-view catalog version 2; supported version is 1"},
      {R"({"format_version":1,"views":[],"x":0})",
       unreadable + "unknown field `x`, expected `format_version` or `views` at line 1 column 34"},
      {R"({"format_version":1,"views":[]} x)",
       unreadable +
           deserialize_catalog_from_json(R"({"format_version":1,"views":[]} x)").error().text()},
      {R"({"format_version":1,"format_version":1,"views":[]})",
       unreadable + "duplicate field `format_version` at line 1 column 36"},
      {"", unreadable + deserialize_catalog_from_json("").error().text()},
  };
  for (const Case& c : cases) {
    ViewsFixture fixture;
    fixture.write_catalog(c.text);
    auto catalog = catalog_read(fixture.dir);
    ASSERT_FALSE(catalog.has_value()) << c.text;
    expect_message(catalog.error(), c.message);
  }
  // Since the expected text above came from the parser, this separately checks that it names a
  // position.
  EXPECT_NE(deserialize_catalog_from_json(R"({"format_version":1,"views":[]} x)")
                .error()
                .text()
                .find("line 1 column"),
            std::string::npos);
}

// Listing has to create the directory because the lock file lives in it, but it must not leave an
// empty catalog.json behind.
TEST(CatalogOperations, AFreshListCreatesTheDirectoryAndTheLockOnly) {
  ViewsFixture fixture;
  auto listing = catalog_list(fixture.optional_dir);
  ASSERT_TRUE(listing.has_value()) << listing.error().text;
  EXPECT_TRUE(listing->empty());
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(fixture.dir)) {
    files.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(files, std::vector<std::string>{"catalog.lock"});
  EXPECT_EQ(fs::file_size(fixture.dir / "catalog.lock"), 0u);
}

TEST(CatalogOperations, FindListAndDeleteKeepTheStoredOrder) {
  ViewsFixture fixture;
  Catalog stored = catalog_of({"C", "A", "B"});
  // A differs in saved_at from its neighbours, so a listing or lookup that paired a name with
  // another view's data would fail.
  stored.views[1].saved_at = 11;
  fixture.write_catalog(encoded(stored));

  auto listing = catalog_list(fixture.optional_dir);
  ASSERT_TRUE(listing.has_value());
  EXPECT_EQ(*listing, (std::vector<SavedViewListing>{{"C", 7}, {"A", 11}, {"B", 7}}));

  auto found = catalog_find(fixture.optional_dir, "A");
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->name, "A");
  EXPECT_EQ(found->saved_at, 11u);
  EXPECT_EQ(found->bookmark, stored.views[1].bookmark);

  ASSERT_TRUE(catalog_delete(fixture.optional_dir, "A").has_value());
  Catalog left = catalog_of({"C", "B"});
  // Comparing whole files shows that the remaining views keep their order, saved_at and bookmark
  // through the read and rewrite.
  EXPECT_EQ(file_bytes(fixture.dir / "catalog.json"), encoded(left));
  EXPECT_FALSE(fs::exists(fixture.dir / "catalog.staging"));
  listing = catalog_list(fixture.optional_dir);
  ASSERT_TRUE(listing.has_value());
  EXPECT_EQ(names_of(*listing), (std::vector<std::string>{"C", "B"}));
}

TEST(CatalogOperations, AnAbsentNameIsRefusedAndNothingWritten) {
  ViewsFixture fixture;
  const std::string bytes = encoded(catalog_of({"a"}));
  const fs::path file = fixture.write_catalog(bytes);
  // The modification time catches a rewrite with identical bytes, which the content comparison
  // alone would miss.
  const auto written_at = fs::last_write_time(file);
  auto deleted = catalog_delete(fixture.optional_dir, "missing");
  ASSERT_FALSE(deleted.has_value());
  expect_message(deleted.error(), R"(saved view "missing" does not exist)");
  auto found = catalog_find(fixture.optional_dir, "missing");
  ASSERT_FALSE(found.has_value());
  expect_message(found.error(), R"(saved view "missing" does not exist)");
  EXPECT_EQ(file_bytes(file), bytes);
  EXPECT_EQ(fs::last_write_time(file), written_at);
  EXPECT_FALSE(fs::exists(fixture.dir / "catalog.staging"));
}

// Every operation on a stored catalog, as its result's error (none on success).
std::vector<std::optional<ViewStoreError>> every_operation(const std::optional<fs::path>& dir,
                                                           std::string_view name) {
  std::vector<std::optional<ViewStoreError>> errors;
  // A generic lambda, because the three operations return different result types and only their
  // errors are kept.
  auto keep = [&](const auto& result) {
    errors.push_back(result ? std::nullopt : std::optional<ViewStoreError>(result.error()));
  };
  keep(catalog_list(dir));
  keep(catalog_find(dir, name));
  // Deletion runs last, since on a valid catalog it would remove the view that the lookup needs.
  keep(catalog_delete(dir, name));
  return errors;
}

TEST(CatalogOperations, AnInvalidCatalogRefusesEveryOperationAndStaysAsItWas) {
  std::string twenty_one = R"({"format_version":1,"views":[)";
  for (int i = 0; i < 21; ++i) {
    if (i > 0) twenty_one += ',';
    twenty_one += R"({"name":"v)" + std::to_string(i) + R"(","saved_at":1,"bookmark":null})";
  }
  twenty_one += "]}";
  struct Case {
    std::string text;
    std::string message;
  };
  // The operations are called with the valid name "v0", so each message must come from checking
  // the stored catalog before any lookup. In the third case the raw string holds the JSON escape
  // \t, which the parser turns into a real tab, and the stored name is what gets refused.
  const Case cases[] = {
      {twenty_one, "saved-view catalog exceeds 20 views"},
      {R"({"format_version":1,"views":[{"name":"v0","saved_at":1,"bookmark":null},)"
       R"({"name":"v0","saved_at":2,"bookmark":null}]})",
       "saved-view catalog has duplicate names"},
      {R"({"format_version":1,"views":[{"name":"v0\t","saved_at":1,"bookmark":null}]})",
       std::string(kViewNameMessage)},
      {R"({"format_version":3,"views":[{"name":"v0","saved_at":1,"bookmark":null}]})",
       "unsupported saved-view catalog version 3; supported version is 1"},
  };
  for (const Case& c : cases) {
    ViewsFixture fixture;
    const fs::path file = fixture.write_catalog(c.text);
    const auto written_at = fs::last_write_time(file);
    for (const auto& error : every_operation(fixture.optional_dir, "v0")) {
      ASSERT_TRUE(error.has_value()) << c.message;
      expect_message(*error, c.message);
    }
    EXPECT_EQ(file_bytes(file), c.text);
    EXPECT_EQ(fs::last_write_time(file), written_at);
    EXPECT_FALSE(fs::exists(fixture.dir / "catalog.staging"));
  }
}

// The name "a" passes the name rule, so all three operations get as far as the directory check and
// fail there.
TEST(CatalogOperations, WithoutADirectoryNothingButTheNameRuleRuns) {
  for (const auto& error : every_operation(std::nullopt, "a")) {
    ASSERT_TRUE(error.has_value());
    expect_message(*error, kNoViewsDirMessage);
  }
  // The name is checked before the directory.
  auto found = catalog_find(std::nullopt, "");
  ASSERT_FALSE(found.has_value());
  expect_message(found.error(), kViewNameMessage);
  auto deleted = catalog_delete(std::nullopt, "a\tb");
  ASSERT_FALSE(deleted.has_value());
  expect_message(deleted.error(), kViewNameMessage);
}

TEST(CatalogOperations, FileSystemFailuresAreTheSystemsText) {
  struct Case {
    std::string label;
    // Puts a directory where a file belongs, or a file where a directory belongs.
    void (*break_it)(const ViewsFixture&);
    std::string text;
  };
  // The first two cases fail while the directory is being made, the third at the lock file and the
  // fourth only at the read, once the lock is held. Lambdas without captures convert to the plain
  // function pointer in Case.
  const Case cases[] = {
      {"views is a file", [](const ViewsFixture& f) { f.root.write("cfg/views", "x"); },
       "File exists (os error 17)"},
      {"a parent is a file", [](const ViewsFixture& f) { f.root.write("cfg", "x"); },
       "Not a directory (os error 20)"},
      {"the lock is a directory",
       [](const ViewsFixture& f) { fs::create_directories(f.dir / "catalog.lock"); },
       "Is a directory (os error 21)"},
      {"the catalog is a directory",
       [](const ViewsFixture& f) { fs::create_directories(f.dir / "catalog.json"); },
       "Is a directory (os error 21)"},
  };
  for (const Case& c : cases) {
    ViewsFixture fixture;
    c.break_it(fixture);
    // Listing, finding and deleting share the steps up to the read, so one expected text serves
    // all three.
    for (const auto& error : every_operation(fixture.optional_dir, "a")) {
      ASSERT_TRUE(error.has_value()) << c.label;
      EXPECT_EQ(error->kind, ViewStoreError::Kind::Io) << c.label;
      EXPECT_EQ(error->text, c.text) << c.label;
    }
  }
}

TEST(CatalogWrite, ReplacesTheCatalogOverAStaleStagingFile) {
  ViewsFixture fixture;
  fs::create_directories(fixture.dir);
  // The leftover is much longer than the new document, so a write that didn't truncate it would
  // leave a tail of braces in catalog.json.
  fixture.root.write("cfg/views/catalog.staging", std::string(100'000, '{'));
  const std::string bytes = encoded(catalog_of({"a", "b"}));
  ASSERT_TRUE(catalog_write(fixture.dir, bytes).has_value());
  EXPECT_EQ(file_bytes(fixture.dir / "catalog.json"), bytes);
  EXPECT_FALSE(fs::exists(fixture.dir / "catalog.staging"));
  auto catalog = catalog_read(fixture.dir);
  ASSERT_TRUE(catalog.has_value());
  ASSERT_EQ(catalog->views.size(), 2u);
  EXPECT_EQ(catalog->views[1].name, "b");
}

// The written catalog takes 0666 less the process umask, like any file the user creates.
TEST(CatalogWrite, TheCatalogFileTakesTheUmask) {
  // A umask of 022 clears the write bits for group and others, turning 0666 into 0644, while 0
  // leaves 0666 untouched. A file created with private 0600 permissions would fail both.
  for (const auto& [mask, mode] : {std::pair{mode_t{022}, 0644}, std::pair{mode_t{0}, 0666}}) {
    ViewsFixture fixture;
    fs::create_directories(fixture.dir);
    // The umask belongs to the whole process, so it is put back right after the write and before
    // the first ASSERT, whose early return would otherwise leave it changed for later tests.
    const mode_t previous = ::umask(mask);
    auto written = catalog_write(fixture.dir, encoded(catalog_of({"a"})));
    ::umask(previous);
    ASSERT_TRUE(written.has_value());
    struct stat info {};
    ASSERT_EQ(::stat((fixture.dir / "catalog.json").c_str(), &info), 0);
    // Masking with 0777 drops the file type bits that st_mode also carries.
    EXPECT_EQ(info.st_mode & 0777, static_cast<mode_t>(mode)) << std::oct << mask;
  }
}

TEST(CatalogWrite, AFailedWriteLeavesTheCatalogAsItWas) {
  ViewsFixture fixture;
  const std::string bytes = encoded(catalog_of({"a"}));
  const fs::path file = fixture.write_catalog(bytes);
  // A directory at the staging path makes opening it for writing fail whatever the user's
  // permissions, so this also works when the tests run as root.
  fs::create_directories(fixture.dir / "catalog.staging");
  auto written = catalog_write(fixture.dir, encoded(catalog_of({"b"})));
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error().kind, ViewStoreError::Kind::Io);
  EXPECT_EQ(written.error().text, "Is a directory (os error 21)");
  // The write fails at the staging file, before catalog.json is replaced, so the old view "a" is
  // still stored.
  EXPECT_EQ(file_bytes(file), bytes);
  // Deleting goes through the same write and fails alike, the view still there.
  auto deleted = catalog_delete(fixture.optional_dir, "a");
  ASSERT_FALSE(deleted.has_value());
  EXPECT_EQ(deleted.error().text, "Is a directory (os error 21)");
  EXPECT_EQ(file_bytes(file), bytes);
}

}  // namespace
}  // namespace catalog_store_test
}  // namespace tarnel::server
