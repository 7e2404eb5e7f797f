/*
 * Checks the commands that list, prune and remove store files in a directory, using files written
 * directly instead of through a store handle. Listing decodes each store file and looks up the
 * graph it names; pruning drops those whose graph is gone; removal takes one exact file name. The
 * tests surround the real store files with staging files, other spellings and undecodable content,
 * to show what must stay untouched. The last test covers the decision behind pruning on its own,
 * with error codes that are hard to provoke on a real disk.
 */
#include "visual-cli/saved_queries/store_maintenance.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/fixtures/fixture_dir.h"
#include "visual-cli/saved_queries/store_operations.h"

namespace tarnel::server {
namespace store_maintenance_test {
namespace {

namespace fs = std::filesystem;

// Builds a store file with the wanted number of entries, so the counts in a summary can be checked
// against the arguments. A null path stands for the unbound store.
std::string store_text(const std::optional<std::string>& graph_path, std::string label,
                       std::size_t saved, std::size_t history) {
  StoreFile file;
  file.graph_path = graph_path;
  file.graph_label = std::move(label);
  for (std::size_t i = 0; i < saved; ++i)
    file.saved.push_back({"q" + std::to_string(i), "RETURN 1", 1});
  for (std::size_t i = 0; i < history; ++i)
    file.history.push_back({"RETURN " + std::to_string(i), 2});
  return store_file_pretty_text(file);
}

// Keeps the order of the scan, so comparing the names also checks the sorting.
std::vector<std::string> names_of(const std::vector<StoreSummary>& summaries) {
  std::vector<std::string> names;
  for (const StoreSummary& summary : summaries) names.push_back(summary.file);
  return names;
}

TEST(StoreMaintenance, AMissingDirectoryHasNothingToListPruneOrRemove) {
  const fixtures::FixtureDir dir;
  const fs::path missing = dir.path() / "none";
  // A directory that doesn't exist is an empty result, not an error, for all three calls.
  EXPECT_TRUE(scan_store_files(missing).value().empty());
  EXPECT_TRUE(prune_store_files(missing, false).value().empty());
  EXPECT_FALSE(remove_store_file(missing, "x.json").value());
}

TEST(StoreMaintenance, SummarisesInByteOrderAndPrunesOnlyGraphsThatAreGone) {
  const fixtures::FixtureDir dir;
  const fs::path kept = dir.write("graphs/kept.trn", "g");
  const fs::path gone = dir.write("graphs/gone.trn", "g");
  const fs::path became_dir = dir.write("graphs/dir.trn", "g");
  const fs::path store = dir.path() / "store";
  dir.write("store/b.json", store_text(kept.string(), "kept.trn", 2, 1));
  dir.write("store/a.json", store_text(gone.string(), "gone.trn", 1, 3));
  dir.write("store/C.json", store_text(became_dir.string(), "dir.trn", 0, 0));
  dir.write("store/_unbound.json", store_text(std::nullopt, "some dir", 1, 0));
  const std::string garbage = "not a store";
  dir.write("store/x.json", garbage);
  dir.write("store/a.tmp123", "staging");
  // This names a graph that will be gone, yet its upper-case extension keeps it out of both the
  // listing and the pruning.
  dir.write("store/Y.JSON", store_text(gone.string(), "gone.trn", 0, 0));
  dir.write("store/.json", "");
  // One graph is deleted and the other is replaced by a directory of the same name. Both must
  // count as gone, though the second path still exists.
  fs::remove(gone);
  fs::remove(became_dir);
  fs::create_directory(became_dir);

  const auto summaries = scan_store_files(store).value();
  // Byte order puts upper case before the underscore and the underscore before lower case: C, _,
  // a, b, x.
  EXPECT_EQ(names_of(summaries),
            (std::vector<std::string>{"C.json", "_unbound.json", "a.json", "b.json", "x.json"}));
  // Undecodable content is still listed, with its size and a placeholder label. Its graph isn't
  // known, so it isn't reported as missing, and pruning leaves it in place.
  const StoreSummary& unreadable = summaries[4];
  EXPECT_EQ(unreadable.graph_label, "<unreadable>");
  EXPECT_EQ(unreadable.graph_path, std::nullopt);
  EXPECT_EQ(unreadable.saved, 0u);
  EXPECT_EQ(unreadable.history, 0u);
  EXPECT_EQ(unreadable.bytes, garbage.size());
  EXPECT_FALSE(unreadable.graph_missing);
  EXPECT_EQ(summaries[2].graph_label, "gone.trn");
  EXPECT_EQ(summaries[2].saved, 1u);
  EXPECT_EQ(summaries[2].history, 3u);
  EXPECT_EQ(summaries[2].bytes, fs::file_size(store / "a.json"));
  EXPECT_TRUE(summaries[2].graph_missing);
  EXPECT_TRUE(summaries[0].graph_missing);
  // The unbound store has no graph path, so there is nothing that could be gone.
  EXPECT_FALSE(summaries[1].graph_missing);
  EXPECT_FALSE(summaries[3].graph_missing);

  // With true, the names are reported but the files stay; the same call with false returns the
  // same list and deletes them.
  EXPECT_EQ(prune_store_files(store, true).value(), (std::vector<std::string>{"C.json", "a.json"}));
  EXPECT_TRUE(fs::exists(store / "a.json"));
  EXPECT_EQ(prune_store_files(store, false).value(),
            (std::vector<std::string>{"C.json", "a.json"}));
  EXPECT_FALSE(fs::exists(store / "a.json"));
  EXPECT_FALSE(fs::exists(store / "C.json"));
  EXPECT_TRUE(fs::exists(store / "_unbound.json"));
  EXPECT_TRUE(fs::exists(store / "x.json"));
  EXPECT_TRUE(fs::exists(store / "Y.JSON"));
  EXPECT_TRUE(fs::exists(store / "a.tmp123"));
}

TEST(StoreMaintenance, RemovesOnlyAListedStoreFileByItsOwnName) {
  const fixtures::FixtureDir dir;
  dir.write("outside.json", "{}");
  dir.write("store/x.json", "{}");
  dir.write("store/X.JSON", "{}");
  dir.write("store/x.tmp42", "{}");
  const fs::path store = dir.path() / "store";
  // The name must equal that of a listed store file. A path leading out of the directory, a
  // missing extension, another case, a staging file, a path with a folder and an empty name all
  // answer false instead of failing.
  for (const char* name : {"../outside.json", "x", "X.JSON", "x.tmp42", "store/x.json", ""}) {
    EXPECT_FALSE(remove_store_file(store, name).value()) << name;
  }
  EXPECT_TRUE(fs::exists(dir.path() / "outside.json"));
  EXPECT_TRUE(fs::exists(store / "X.JSON"));
  EXPECT_TRUE(fs::exists(store / "x.tmp42"));
  EXPECT_TRUE(remove_store_file(store, "x.json").value());
  EXPECT_FALSE(fs::exists(store / "x.json"));
}

TEST(StoreMaintenance, CountsAGraphAsGoneOnlyWhenItDoesNotExistOrIsNoRegularFile) {
  struct Case {
    // An errno value from looking up the graph, with 0 for a lookup that succeeded; regular_file
    // matters only in that case.
    int error;
    bool regular_file;
    bool missing;
  };
  // Only ENOENT and ENOTDIR show that the path doesn't exist. Errors such as EACCES or EIO leave
  // the question open, and counting them as missing would let a prune delete the queries of a
  // graph that is merely unreachable for now. With error 0, something exists, and it counts as
  // gone unless it is a regular file.
  const Case cases[] = {
      {ENOENT, false, true},     {ENOTDIR, false, true}, {EACCES, false, false},
      {EIO, false, false},       {ELOOP, false, false},  {ENAMETOOLONG, false, false},
      {EOVERFLOW, false, false}, {ENOMEM, false, false}, {0, true, false},
      {0, false, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(graph_lookup_missing(c.error, c.regular_file), c.missing)
        << "error " << c.error << " regular " << c.regular_file;
  }
}

}  // namespace
}  // namespace store_maintenance_test
}  // namespace tarnel::server
