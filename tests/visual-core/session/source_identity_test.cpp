/*
 * Builds small sources in a fixture directory and follows an identity through its life: capture
 * resolves and classifies the path, verify compares the source with what was captured, and
 * fingerprint verifies first, then hashes the bytes and pins the digest. The time helpers let a
 * test decide whether verify can notice a change. Table rows carry functions that make or change
 * the source, and outcomes are compared as displayed text where errors are possible. The hashing
 * function is also tested alone, at the end.
 */
#include "visual-core/session/source_identity.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "engine/base/sha256.h"
#include "tests/fixtures/fixture_dir.h"

namespace tarnel::visual {
namespace source_identity_tests {
namespace {

using fixtures::FixtureDir;
namespace fs = std::filesystem;

// Digest of zero bytes of input, written out so that one check does not depend on the engine's
// hash functions, which supply the other expected digests.
constexpr char kEmptySha256[] = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

std::string shown(const CoreError& error) { return core_error_display(error); }

// canonical throws when the path does not exist, so this is for files already made.
std::string resolved(const fs::path& path) { return fs::canonical(path).string(); }

// Keeps the nanoseconds, which a restored time needs in order to match exactly. A failed stat is
// recorded and leaves the zeroed struct as the answer.
struct timespec modified_at(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0);
  return info.st_mtim;
}

void set_modified(const fs::path& path, struct timespec when) {
  // utimensat takes the access time first and the modification time second; both get the same
  // value here.
  const struct timespec times[2] = {when, when};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// Rewrites the file in place (same inode, same size) and puts its modification time back.
void rewrite_unnoticed(const FixtureDir& dir, const fs::path& relative, std::string_view bytes) {
  const fs::path path = dir.path() / relative;
  // Has to be read before the write, which moves the time.
  const struct timespec before = modified_at(path);
  // The size stays the same only if the caller passes as many bytes as before; the "abcd" case
  // below passes one more on purpose, leaving the size as the thing to notice.
  dir.write(relative, bytes);
  set_modified(path, before);
}

TEST(SourceIdentityCapture, ClassifiesAndResolvesThePath) {
  struct Case {
    const char* name;
    std::function<fs::path(const FixtureDir&)> make;
    // "file", "published" or "legacy" and the path it resolves to; or the displayed error, where
    // "{path}" stands for the path given.
    std::string expected;
  };
  // A directory is published only if it holds a regular file named CURRENT. Without one, or with a
  // directory of that name, it is legacy, and so is a named pipe. 4097 bytes is the smallest
  // CURRENT over the limit.
  const Case cases[] = {
      {"a regular file", [](const FixtureDir& d) { return d.write("g.trn", "x"); }, "file g.trn"},
      {"a symbolic link records its target",
       [](const FixtureDir& d) {
         d.write("real/g.trn", "x");
         fs::create_symlink(d.path() / "real" / "g.trn", d.path() / "link.trn");
         return d.path() / "link.trn";
       },
       "file real/g.trn"},
      {"a relative spelling",
       [](const FixtureDir& d) {
         d.write("a/g.trn", "x");
         // The "a/.." pair and the dot drop out when the path is resolved, leaving a/g.trn.
         return d.path() / "a" / ".." / "a" / "." / "g.trn";
       },
       "file a/g.trn"},
      {"a directory with a regular CURRENT",
       [](const FixtureDir& d) {
         d.write("g/CURRENT", "gen_00000000000000000001\n");
         return d.path() / "g";
       },
       "published g"},
      {"a directory without CURRENT",
       [](const FixtureDir& d) {
         fs::create_directory(d.path() / "g");
         return d.path() / "g";
       },
       "legacy g"},
      {"CURRENT is a directory",
       [](const FixtureDir& d) {
         fs::create_directories(d.path() / "g" / "CURRENT");
         return d.path() / "g";
       },
       "legacy g"},
      {"a named pipe",
       [](const FixtureDir& d) {
         // Nobody writes to this pipe, so a capture that did a blocking open for reading would
         // hang here.
         EXPECT_EQ(::mkfifo((d.path() / "pipe").c_str(), 0600), 0);
         return d.path() / "pipe";
       },
       "legacy pipe"},
      {"nothing there", [](const FixtureDir& d) { return d.path() / "absent.trn"; },
       "could not load graph: opening '{path}': No such file or directory (os error 2)"},
      {"CURRENT over 4096 bytes",
       [](const FixtureDir& d) {
         d.write("g/CURRENT", std::string(4097, 'x'));
         return d.path() / "g";
       },
       "could not load graph: disk graph CURRENT pointer exceeds 4096 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row gets a directory of its own, since the rows reuse names such as g and g.trn.
    const FixtureDir dir;
    const fs::path path = c.make(dir);
    const auto identity = source_identity_capture(path.string());
    if (!identity) {
      std::string expected = c.expected;
      // The mark is six characters long. Error rows without it, such as the one for an oversized
      // CURRENT, are compared as they stand.
      if (const auto at = expected.find("{path}"); at != std::string::npos) {
        expected.replace(at, 6, path.string());
      }
      EXPECT_EQ(shown(identity.error()), expected);
      continue;
    }
    const SourceIdentity& id = **identity;
    const std::string kind = id.kind == SourceKind::File                  ? "file"
                             : id.kind == SourceKind::PublishedGeneration ? "published"
                                                                          : "legacy";
    // Takes what follows the first space, so "file real/g.trn" gives real/g.trn. If a row expects
    // an error and the capture succeeds, the next comparison fails, because an error text does not
    // begin with a kind.
    const std::string relative = c.expected.substr(c.expected.find(' ') + 1);
    EXPECT_EQ(kind + " " + relative, c.expected);
    EXPECT_EQ(id.canonical_path, resolved(dir.path() / relative));
    // Capture by itself pins no digest, and a source nobody touched verifies at once.
    EXPECT_FALSE(id.pinned().has_value());
    EXPECT_TRUE(source_identity_verify(id).has_value());
  }
}

TEST(SourceIdentityCapture, APathWithANulByteIsRefusedBeforeAnyLookUp) {
  // The length 11 keeps the bytes behind the NUL: 4 for /tmp, 1 for the NUL and 6 for the rest.
  // Cut at the NUL, the path would name /tmp, a different place that may well exist.
  const auto identity = source_identity_capture(std::string_view("/tmp\0/g.trn", 11));
  ASSERT_FALSE(identity.has_value());
  EXPECT_EQ(shown(identity.error()),
            "could not load graph: file name contained an unexpected NUL byte");
  EXPECT_EQ(identity.error().kind(), CoreErrorKind::Load);
}

TEST(SourceIdentityVerify, NoticesAChangedStamp) {
  struct Case {
    const char* name;
    std::function<fs::path(const FixtureDir&)> make;
    // Runs between capture and verify, on the directory that make filled.
    std::function<void(const FixtureDir&)> change;
    std::string expected;  // empty: still verified
  };
  // 1,000,000 seconds after the epoch lies far from the time of any file just written, so the
  // touch cannot go unseen.
  const struct timespec past = {1'000'000, 7};
  // For a plain file the stamp decides and not the content: "abc" turned into "xyz" with the time
  // put back still verifies, while the longer "abcd" does not. CURRENT is treated more strictly:
  // the second generation name has the same length and the old time, and the change must still be
  // noticed.
  const Case cases[] = {
      {"a file left alone", [](const FixtureDir& d) { return d.write("g.trn", "abc"); },
       [](const FixtureDir&) {}, ""},
      {"a touched file", [](const FixtureDir& d) { return d.write("g.trn", "abc"); },
       [&](const FixtureDir& d) { set_modified(d.path() / "g.trn", past); },
       "source changed since this graph was loaded"},
      {"a file rewritten in place, time put back",
       [](const FixtureDir& d) { return d.write("g.trn", "abc"); },
       [](const FixtureDir& d) { rewrite_unnoticed(d, "g.trn", "xyz"); }, ""},
      {"a file grown", [](const FixtureDir& d) { return d.write("g.trn", "abc"); },
       [](const FixtureDir& d) { rewrite_unnoticed(d, "g.trn", "abcd"); },
       "source changed since this graph was loaded"},
      {"a file removed", [](const FixtureDir& d) { return d.write("g.trn", "abc"); },
       [](const FixtureDir& d) { fs::remove(d.path() / "g.trn"); },
       "source changed since this graph was loaded"},
      {"a new generation published",
       [](const FixtureDir& d) {
         d.write("g/CURRENT", "gen_00000000000000000001\n");
         return d.path() / "g";
       },
       [](const FixtureDir& d) { rewrite_unnoticed(d, "g/CURRENT", "gen_00000000000000000002\n"); },
       "source changed since this graph was loaded"},
      {"a legacy directory gaining CURRENT",
       [](const FixtureDir& d) {
         fs::create_directory(d.path() / "g");
         return d.path() / "g";
       },
       [](const FixtureDir& d) { d.write("g/CURRENT", "gen_00000000000000000001\n"); },
       "source changed since this graph was loaded"},
      {"CURRENT grown past 4096 bytes",
       [](const FixtureDir& d) {
         // Starts out short so that capture succeeds. Growing it to 5000 bytes later gives the
         // load error about its size, not the text for a changed source.
         d.write("g/CURRENT", "gen_00000000000000000001\n");
         return d.path() / "g";
       },
       [](const FixtureDir& d) { d.write("g/CURRENT", std::string(5000, 'x')); },
       "could not load graph: disk graph CURRENT pointer exceeds 4096 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FixtureDir dir;
    const auto identity = source_identity_capture(c.make(dir).string());
    ASSERT_TRUE(identity.has_value()) << shown(identity.error());
    c.change(dir);
    const auto verified = source_identity_verify(**identity);
    // Success becomes an empty string, which matches the rows that expect the source to verify.
    EXPECT_EQ(verified ? std::string() : shown(verified.error()), c.expected);
  }
}

TEST(SourceIdentityFingerprint, HashesTheSourceBytes) {
  struct Case {
    const char* name;
    std::function<fs::path(const FixtureDir&)> make;
    std::string hashed;  // the bytes expected to be hashed
    SourceKind kind;
  };
  // 4096 is the largest CURRENT accepted, one byte below the size refused above. The rows'
  // functions hold this string and the next by reference, so both must outlive the loop.
  const std::string current_4096(4096, 'c');
  const std::string big(200'000, 'b');
  const Case cases[] = {
      {"an empty file", [](const FixtureDir& d) { return d.write("g.trn", ""); }, "",
       SourceKind::File},
      {"a file of several reads", [&](const FixtureDir& d) { return d.write("g.trn", big); }, big,
       SourceKind::File},
      {"CURRENT of exactly 4096 bytes",
       [&](const FixtureDir& d) {
         d.write("g/CURRENT", current_4096);
         // A neighbour that must not reach the digest: for a published directory only the bytes of
         // CURRENT are hashed.
         d.write("g/other.bin", "not hashed");
         return d.path() / "g";
       },
       current_4096, SourceKind::PublishedGeneration},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FixtureDir dir;
    const fs::path path = c.make(dir);
    auto identity = source_identity_capture(path.string());
    ASSERT_TRUE(identity.has_value()) << shown(identity.error());
    const auto fingerprint = source_identity_fingerprint(**identity, engine::CallDeadline{}, false);
    ASSERT_TRUE(fingerprint.has_value()) << shown(fingerprint.error());
    ASSERT_TRUE(fingerprint->has_value());
    // The fingerprint carries the resolved path and the kind along with the digest, so equal bytes
    // at two places do not compare equal.
    const SourceFingerprint expected{resolved(path), c.kind, "0.17.7",
                                     engine::sha256_hex(engine::sha256_digest(c.hashed))};
    EXPECT_EQ(**fingerprint, expected);
    // The first successful fingerprint also leaves itself on the identity as the pin.
    EXPECT_EQ((*identity)->pinned(), expected);
  }
  const FixtureDir dir;
  auto empty = source_identity_capture(dir.write("e.trn", "").string());
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ((*source_identity_fingerprint(**empty, {}, false))->fingerprint, kEmptySha256);
}

TEST(SourceIdentityFingerprint, ALegacySourceHasNone) {
  const FixtureDir dir;
  // A directory in the place of CURRENT makes the source legacy.
  fs::create_directories(dir.path() / "g" / "CURRENT");
  auto identity = source_identity_capture((dir.path() / "g").string());
  ASSERT_TRUE(identity.has_value());
  ASSERT_EQ((*identity)->kind, SourceKind::Legacy);
  // Even when forced, a legacy source gives a success that holds no fingerprint. Absence is not an
  // error, so callers have to check both levels.
  const auto fingerprint = source_identity_fingerprint(**identity, {}, true);
  ASSERT_TRUE(fingerprint.has_value());
  EXPECT_FALSE(fingerprint->has_value());
}

TEST(SourceIdentityFingerprint, TheFirstFingerprintIsPinned) {
  const FixtureDir dir;
  dir.write("g.trn", "first bytes");
  auto captured = source_identity_capture((dir.path() / "g.trn").string());
  ASSERT_TRUE(captured.has_value());
  // The pin lives in the identity, so the calls below must all go through this one object; a new
  // capture would start without a pin.
  SourceIdentity& identity = **captured;
  const auto first = source_identity_fingerprint(identity, {}, false);
  ASSERT_TRUE(first.has_value() && first->has_value());
  // Copied out so that the later checks compare with the first digest, whatever becomes of the
  // pin.
  const std::string pinned_digest = (*first)->fingerprint;

  // Same size, same inode, time put back: verify cannot tell.
  rewrite_unnoticed(dir, "g.trn", "other bytes");
  ASSERT_TRUE(source_identity_verify(identity).has_value());
  // Without force the pin is returned unread.
  const auto unforced = source_identity_fingerprint(identity, {}, false);
  ASSERT_TRUE(unforced.has_value() && unforced->has_value());
  EXPECT_EQ((*unforced)->fingerprint, pinned_digest);
  // With force the bytes are read again and no longer match.
  const auto forced = source_identity_fingerprint(identity, {}, true);
  ASSERT_FALSE(forced.has_value());
  EXPECT_EQ(shown(forced.error()), "source bytes changed since the verified graph snapshot");
  // A failed forced check leaves the pin as it was. Overwriting it would make the changed bytes
  // the new reference and hide the change from the next call.
  EXPECT_EQ(identity.pinned()->fingerprint, pinned_digest);

  // Back to the first bytes, a forced fingerprint agrees with the pin.
  rewrite_unnoticed(dir, "g.trn", "first bytes");
  // Agreement after a mismatch shows that the failure was not remembered: each forced call judges
  // the bytes it finds.
  const auto again = source_identity_fingerprint(identity, {}, true);
  ASSERT_TRUE(again.has_value()) << shown(again.error());
  EXPECT_EQ((*again)->fingerprint, pinned_digest);
}

TEST(SourceIdentityFingerprint, VerifiesBeforeHashing) {
  const FixtureDir dir;
  const fs::path path = dir.write("g.trn", "abc");
  auto identity = source_identity_capture(path.string());
  ASSERT_TRUE(identity.has_value());
  // The content stays "abc", so hashing alone would raise no complaint; the error must come from
  // the verify step, before anything is pinned.
  set_modified(path, {1'000'000, 0});
  const auto fingerprint = source_identity_fingerprint(**identity, {}, false);
  ASSERT_FALSE(fingerprint.has_value());
  EXPECT_EQ(shown(fingerprint.error()), "source changed since this graph was loaded");
  EXPECT_FALSE((*identity)->pinned().has_value());
}

TEST(SourceIdentityFingerprint, APastDeadlineFailsBeforeTheFirstRead) {
  const FixtureDir dir;
  auto identity = source_identity_capture(dir.write("g.trn", "abc").string());
  ASSERT_TRUE(identity.has_value());
  // Already one second over when the call starts, and the nullopt means that no cancel flag takes
  // part.
  const engine::CallDeadline past{
      engine::Deadline::at(std::chrono::steady_clock::now() - std::chrono::seconds(1)),
      std::nullopt};
  const auto fingerprint = source_identity_fingerprint(**identity, past, false);
  ASSERT_FALSE(fingerprint.has_value());
  EXPECT_EQ(shown(fingerprint.error()), "bookmark preparation exceeded its deadline");
  EXPECT_FALSE((*identity)->pinned().has_value());
  // The timed-out attempt has spoiled nothing: the same identity succeeds once there is an hour to
  // spare.
  const engine::CallDeadline later{engine::Deadline::after(std::chrono::hours(1)), std::nullopt};
  EXPECT_TRUE(source_identity_fingerprint(**identity, later, false).has_value());
}

// A stopping server sets the flag: hashing a source ends before the next read, under no deadline
// as under one that is far off, and a deadline already passed keeps its own text.
TEST(SourceIdentityFingerprint, TheStopFlagEndsHashingBeforeTheNextRead) {
  const FixtureDir dir;
  engine::CancelFlag stopped;
  // Cancelled before the rows are built, so each of them carries a flag that is already set.
  stopped.cancel();
  struct Case {
    const char* name;
    engine::CallDeadline stop;
    const char* expected;
  };
  const Case cases[] = {
      {"no deadline", {engine::Deadline::none(), stopped}, "Query cancelled"},
      {"a deadline an hour away",
       {engine::Deadline::after(std::chrono::hours(1)), stopped},
       "Query cancelled"},
      {"a deadline passed",
       {engine::Deadline::at(std::chrono::steady_clock::now() - std::chrono::seconds(1)), stopped},
       "bookmark preparation exceeded its deadline"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Written again for each row and captured after the write, so the source verifies and only the
    // stop decides the outcome.
    auto identity = source_identity_capture(dir.write("g.trn", "abc").string());
    ASSERT_TRUE(identity.has_value());
    const auto fingerprint = source_identity_fingerprint(**identity, c.stop, false);
    ASSERT_FALSE(fingerprint.has_value());
    EXPECT_EQ(shown(fingerprint.error()), c.expected);
    EXPECT_FALSE((*identity)->pinned().has_value());
  }
}

TEST(SourceIdentityFingerprint, ANonUtf8PathHasNoFingerprint) {
  const FixtureDir dir;
  // The byte 0xFF never occurs in UTF-8. The hex escape ends at the dot, which is no hex digit.
  // The file system has to accept arbitrary bytes in names, as the usual Linux ones do.
  const std::string name = "g\xFF.trn";
  dir.write(name, "abc");
  auto identity = source_identity_capture((dir.path() / name).string());
  // Capture handles the path as bytes and succeeds. It is the fingerprint, which has the path
  // among its fields, that requires valid text.
  ASSERT_TRUE(identity.has_value()) << shown(identity.error());
  const auto fingerprint = source_identity_fingerprint(**identity, {}, false);
  ASSERT_FALSE(fingerprint.has_value());
  EXPECT_EQ(shown(fingerprint.error()), "source path is not UTF-8");
}

TEST(SourceBytesSha256, RefusesWhatACurrentFileMayNotHold) {
  const FixtureDir dir;
  struct Case {
    const char* name;
    fs::path path;
    // Turns on the 4096-byte limit: the same 4097 bytes are refused with it and hashed normally
    // without it.
    bool current_file;
    std::string expected;
  };
  // The limit is applied twice, to the size reported at open and to the bytes really read, and the
  // kernel file gets past the first check only to fail the second. The rows share one directory,
  // hence the separate names big and big2.
  const Case cases[] = {
      {"CURRENT larger than 4096 bytes at open", dir.write("big", std::string(4097, 'x')), true,
       "disk graph CURRENT exceeds 4096 bytes"},
      {"the same file as a graph file", dir.write("big2", std::string(4097, 'x')), false,
       engine::sha256_hex(engine::sha256_digest(std::string(4097, 'x')))},
      // A kernel file reports size 0 at open and yields more than 4096 bytes when read.
      {"more bytes read than the size said", "/proc/self/smaps", true,
       "source fingerprint exceeded its byte limit"},
      {"a missing file", dir.path() / "absent", false,
       "could not load graph: No such file or directory (os error 2)"},
      {"a directory", dir.path(), false, "could not load graph: Is a directory (os error 21)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto digest = source_bytes_sha256(c.path, c.current_file, engine::CallDeadline{});
    // Digest and error text share one column of expectations; they cannot be confused, as a digest
    // is 64 hex digits.
    EXPECT_EQ(digest ? *digest : shown(digest.error()), c.expected);
  }
}

}  // namespace
}  // namespace source_identity_tests
}  // namespace tarnel::visual
