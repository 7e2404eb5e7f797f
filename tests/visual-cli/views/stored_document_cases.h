#pragma once
// What the stored-document codec tests share: value trees parsed from text, documents that went
// through a real file, and case tables over value-tree readers (the case shape of reader_cases.h).

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <string_view>

#include "engine/base/json/reader.h"
#include "tests/fixtures/fixture_dir.h"
#include "tests/visual-cli/request/reader_cases.h"

namespace tarnel::server::stored_document_cases {

// The value tree of `text`, which must parse.
inline engine::json::Value tree(std::string_view text) {
  auto value = engine::json::parse_value(text);
  EXPECT_TRUE(value.has_value()) << text;
  return value.value_or(engine::json::Value());
}

// `text` written to `relative` in a fresh folder and read back from the file.
inline std::string through_file(const std::filesystem::path& relative, std::string_view text) {
  fixtures::FixtureDir dir;
  std::ifstream in(dir.write(relative, text), std::ios::binary);
  return std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Each case's text parsed into a value tree and read by `read(const json::Value&)`.
template <class T, class Read>
void expect_tree_cases(std::span<const reader_cases::ReaderCase<T>> cases, Read&& read) {
  reader_cases::expect_reader_cases<T>(cases,
                                       [&](std::string_view text) { return read(tree(text)); });
}

}  // namespace tarnel::server::stored_document_cases
