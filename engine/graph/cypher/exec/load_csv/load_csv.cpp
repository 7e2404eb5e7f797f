/*
 * Opens a local CSV file and turns its bytes into records of UTF-8 fields. CsvRecordParser owns
 * the file descriptor and a libcsv parser: it reads a block, libcsv calls back for each finished
 * field and record, and finished records queue until next() hands them out one at a time.
 * LoadCsvReader sits on top, checks the encoding, counts the data records and words the errors. If
 * the clause has headers, open_load_csv_reader takes that record off before returning the reader,
 * so next_record sees data alone.
 */
#include "engine/graph/cypher/exec/load_csv/load_csv.h"

#include <csv.h>
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <deque>
#include <utility>

#include <fmt/format.h>

#include "engine/base/debug_text.h"
#include "engine/base/io_error.h"
#include "engine/base/utf8.h"

namespace tarnel::engine::cypher {

namespace {

constexpr char kNulInPath[] = "file name contained an unexpected NUL byte";

std::string cannot_open(std::string_view path_text, std::string_view reason) {
  return fmt::format("LOAD CSV cannot open {}: {}", path_text, reason);
}

std::string os_reason(int err) { return IoError::from_errno(err).message; }

// Why a record cannot become row values: the first field whose bytes are not UTF-8.
std::optional<std::string> invalid_field(const std::vector<std::string>& fields) {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const std::size_t valid = utf8_valid_up_to(fields[i]);
    // The length of the valid prefix is also the 0-based offset of the first bad byte, while
    // fields are numbered from 1: for "ab" and "c" followed by the byte FF, the message names
    // field 2, offset 1.
    if (valid != fields[i].size()) {
      return fmt::format("field {} is not valid UTF-8 (invalid byte at offset {})", i + 1, valid);
    }
  }
  return std::nullopt;
}

// Fields are never trimmed: no byte counts as white space.
int no_space(unsigned char) { return 0; }

}  // namespace

// The open file and the record parser over it. Records complete as blocks of the file are fed to
// the parser; they wait in `ready_` until asked for.
class CsvRecordParser {
 public:
  CsvRecordParser(int fd, unsigned char delimiter) : fd_(fd) {
    // Only a failed allocation of the parser's first block fails here; it is reported with the
    // first read.
    ready_state_ = csv_init(&parser_, 0);
    if (ready_state_ == 0) {
      csv_set_delim(&parser_, delimiter);
      csv_set_quote(&parser_, CSV_QUOTE);
      // By default libcsv strips blanks and tabs around unquoted fields; this replacement keeps
      // them.
      csv_set_space_func(&parser_, no_space);
    }
  }
  ~CsvRecordParser() {
    // The parser's memory is freed only if its set-up succeeded; the file is closed either way, as
    // the constructor took it over.
    if (ready_state_ == 0) csv_free(&parser_);
    ::close(fd_);
  }
  // A copy would close the descriptor and free the parser's memory twice.
  CsvRecordParser(const CsvRecordParser&) = delete;
  CsvRecordParser& operator=(const CsvRecordParser&) = delete;

  // The next record, none at the end of the file, or the reason it cannot be read. A failure
  // repeats on every later call.
  Result<std::optional<std::vector<std::string>>, std::string> next() {
    if (ready_state_ != 0) return std::unexpected(std::string(csv_strerror(CSV_ENOMEM)));
    if (failure_) return std::unexpected(*failure_);
    // One block may finish many records or none, as when a record is longer than the buffer, so
    // reading goes on until at least one is queued. A partial record stays in the parser and
    // current_ between reads.
    while (ready_.empty() && !finished_) {
      const ssize_t n = ::read(fd_, buffer_.data(), buffer_.size());
      if (n < 0) {
        // A signal interrupted the read before any byte arrived; this is no failure, so the read
        // is repeated.
        if (errno == EINTR) continue;
        return fail(os_reason(errno));
      }
      if (n == 0) {
        finished_ = true;
        // A last line without a line break is still pending in the parser; csv_fini delivers it
        // through the same callbacks, which is why the queue is looked at again after the loop.
        if (csv_fini(&parser_, on_field, on_record, this) != 0) {
          return fail(csv_strerror(csv_error(&parser_)));
        }
        break;
      }
      const auto size = static_cast<std::size_t>(n);
      // csv_parse returns the number of bytes it consumed, so a count other than the block's size
      // means that it stopped on an error.
      if (csv_parse(&parser_, buffer_.data(), size, on_field, on_record, this) != size) {
        return fail(csv_strerror(csv_error(&parser_)));
      }
    }
    if (ready_.empty()) return std::nullopt;
    std::vector<std::string> record = std::move(ready_.front());
    ready_.pop_front();
    return record;
  }

 private:
  static void on_field(void* data, std::size_t size, void* self) {
    auto& parser = *static_cast<CsvRecordParser*>(self);
    if (data == nullptr) {
      parser.current_.emplace_back();
    } else {
      // The bytes are copied because libcsv reuses its field buffer for the next field.
      parser.current_.emplace_back(static_cast<const char*>(data), size);
    }
  }
  static void on_record(int, void* self) {
    auto& parser = *static_cast<CsvRecordParser*>(self);
    // The exchange hands the finished fields over and leaves current_ empty for the next record.
    parser.ready_.push_back(std::exchange(parser.current_, {}));
  }

  std::unexpected<std::string> fail(std::string reason) {
    failure_ = reason;
    return std::unexpected(std::move(reason));
  }

  int fd_;
  csv_parser parser_{};
  int ready_state_ = 0;
  bool finished_ = false;
  std::optional<std::string> failure_;
  std::vector<std::string> current_;
  std::deque<std::vector<std::string>> ready_;
  std::array<char, kLoadCsvReadBuffer> buffer_{};
};

LoadCsvReader::LoadCsvReader(std::unique_ptr<CsvRecordParser> parser, std::string variable,
                             std::string path_text)
    : parser_(std::move(parser)),
      variable_(std::move(variable)),
      path_text_(std::move(path_text)) {}
// These are defaulted here and not in the header because destroying the unique_ptr needs the
// complete CsvRecordParser.
LoadCsvReader::LoadCsvReader(LoadCsvReader&&) noexcept = default;
LoadCsvReader& LoadCsvReader::operator=(LoadCsvReader&&) noexcept = default;
LoadCsvReader::~LoadCsvReader() = default;

Result<std::optional<std::vector<std::string>>, std::string> LoadCsvReader::next_record() {
  const auto failed = [&](std::string_view reason) {
    return std::unexpected(fmt::format("LOAD CSV failed reading {} at row {}: {}", path_text_,
                                       rows_read_ + 1, reason));
  };
  auto record = parser_->next();
  if (!record) return failed(record.error());
  if (!*record) return std::nullopt;
  if (const auto reason = invalid_field(**record)) return failed(*reason);
  // Counted only after the encoding check, so a bad third data record is reported as row 3, by
  // rows_read_ + 1.
  ++rows_read_;
  return record;
}

Result<LoadCsvReader, std::string> open_load_csv_reader(const LoadCsvClause& clause,
                                                        std::string_view path) {
  std::string path_text = lossy_utf8(path);
  // c_str() would end at the first NUL byte, and a shorter path than the one given would be
  // opened.
  if (path.find('\0') != std::string_view::npos) {
    return std::unexpected(cannot_open(path_text, kNulInPath));
  }
  const int fd = ::open(std::string(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(cannot_open(path_text, os_reason(errno)));
  // From here the parser owns the file: every early return closes it.
  auto parser = std::make_unique<CsvRecordParser>(fd, clause.field_terminator.value_or(CSV_COMMA));
  if (clause.with_headers) {
    // Taken from the parser directly and not through next_record(), so the header does not raise
    // rows_read_ and its errors get their own wording.
    auto first = parser->next();
    std::optional<std::string> reason;
    if (!first) {
      reason = first.error();
    } else if (!*first) {
      // No record at all: the file has no bytes or only blank lines, which the parser skips.
      return std::unexpected(
          fmt::format("LOAD CSV WITH HEADERS was given an empty file: {}", path_text));
    } else {
      reason = invalid_field(**first);
    }
    if (reason) {
      return std::unexpected(
          fmt::format("LOAD CSV header read failed on {}: {}", path_text, *reason));
    }
    LoadCsvReader reader(std::move(parser), clause.variable, std::move(path_text));
    reader.headers_ = std::move(**first);
    return reader;
  }
  return LoadCsvReader(std::move(parser), clause.variable, std::move(path_text));
}

Result<std::string, std::string> canonicalize_load_csv_path(std::string_view path) {
  if (path.find('\0') != std::string_view::npos) {
    return std::unexpected(cannot_open(path, kNulInPath));
  }
  // With a null second argument realpath allocates the result itself, so no path length limit is
  // assumed here and the buffer must be freed.
  char* resolved = ::realpath(std::string(path).c_str(), nullptr);
  if (resolved == nullptr) return std::unexpected(cannot_open(path, os_reason(errno)));
  std::string canonical(resolved);
  std::free(resolved);  // NOLINT: realpath allocates with malloc
  return canonical;
}

std::optional<std::string> strip_prefix_ignore_ascii_case(std::string_view text,
                                                          std::string_view prefix) {
  if (text.size() < prefix.size()) return std::nullopt;
  if (!is_utf8_char_boundary(text, prefix.size())) return std::nullopt;
  const auto lower = [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  };
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (lower(text[i]) != lower(prefix[i])) return std::nullopt;
  }
  return std::string(text.substr(prefix.size()));
}

}  // namespace tarnel::engine::cypher
