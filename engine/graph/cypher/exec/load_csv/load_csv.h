#pragma once
// The file side of LOAD CSV: the reader that opens a resolved local file and yields its records,
// the canonical form of a source path, and the case-insensitive prefix test that recognises
// "http://", "https://" and "file://" sources.
//
// Dialect: the field delimiter is "," or the clause's one-byte FIELDTERMINATOR; fields may be
// quoted with '"', a doubled quote inside a quoted field standing for one quote; there is no
// escape character and no comment line. A record ends at "\n", "\r" or "\r\n"; lines holding no
// byte at all are skipped. Records may have any number of fields. Fields are never trimmed.
// Their bytes must be UTF-8, because each becomes a String: a field that is not fails the read.
//
// With WITH HEADERS the first record is read when the reader opens and gives the header names; it
// is not a data row. Every message about the file names its path as display text (invalid UTF-8
// shown as U+FFFD).
//
// Thread safety: a reader belongs to one clause execution on one thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/result.h"
#include "engine/graph/cypher/ast/clause.h"

namespace tarnel::engine::cypher {

inline constexpr std::size_t kLoadCsvReadBuffer = 8192;

class CsvRecordParser;

class LoadCsvReader {
 public:
  LoadCsvReader(LoadCsvReader&&) noexcept;
  LoadCsvReader& operator=(LoadCsvReader&&) noexcept;
  ~LoadCsvReader();

  [[nodiscard]] const std::string& variable() const { return variable_; }
  [[nodiscard]] const std::string& path_text() const { return path_text_; }
  // Present exactly when the clause reads a header row.
  [[nodiscard]] const std::optional<std::vector<std::string>>& headers() const { return headers_; }
  // Data records returned so far.
  [[nodiscard]] std::uint64_t rows_read() const { return rows_read_; }

  // The next data record's fields, none at the end of the file, or "LOAD CSV failed reading {}
  // at row {}: {}" (path text, the record's 1-based number among data records, the reason).
  [[nodiscard]] Result<std::optional<std::vector<std::string>>, std::string> next_record();

 private:
  friend Result<LoadCsvReader, std::string> open_load_csv_reader(const LoadCsvClause& clause,
                                                                 std::string_view path);
  LoadCsvReader(std::unique_ptr<CsvRecordParser> parser, std::string variable,
                std::string path_text);

  std::unique_ptr<CsvRecordParser> parser_;  // the open file and the record parser
  std::string variable_;
  std::string path_text_;
  std::optional<std::vector<std::string>> headers_;
  std::uint64_t rows_read_ = 0;
};

// Opens `path` for the clause. Errors: "LOAD CSV cannot open {}: {}" (the operating system's
// reason; "file name contained an unexpected NUL byte" for a path with a NUL byte), and with
// headers "LOAD CSV header read failed on {}: {}" or "LOAD CSV WITH HEADERS was given an empty
// file: {}". A failed open leaves no file open.
[[nodiscard]] Result<LoadCsvReader, std::string> open_load_csv_reader(const LoadCsvClause& clause,
                                                                      std::string_view path);

// The absolute path with every symbolic link, "." and ".." resolved; the file or directory must
// exist. Errors: "LOAD CSV cannot open {}: {}" with `path` unchanged.
[[nodiscard]] Result<std::string, std::string> canonicalize_load_csv_path(std::string_view path);

// The rest of `text` after `prefix` when `text` starts with it, ASCII letters compared without
// case (no other case mapping); none when `text` is shorter or its cut falls inside a multi-byte
// character.
[[nodiscard]] std::optional<std::string> strip_prefix_ignore_ascii_case(std::string_view text,
                                                                        std::string_view prefix);

}  // namespace tarnel::engine::cypher
