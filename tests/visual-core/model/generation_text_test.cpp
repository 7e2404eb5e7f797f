/*
 * Checks GenerationText, an immutable-looking string value that reads like std::string but shares
 * its storage between copies and between equal texts made in succession on one thread. Equality
 * must still be decided by content, since equal texts from different threads have different
 * storage.
 */
#include "visual-core/model/generation_text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <thread>

#include "visual-core/model/view_reference.h"

namespace tarnel::visual {
namespace generation_text_tests {
namespace {

TEST(GenerationText, ReadsAndComparesAsItsText) {
  const std::string source = "4242-1700000000000000000-7";
  const GenerationText text(source);
  EXPECT_EQ(text.str(), source);
  EXPECT_EQ(std::string_view(text), source);
  EXPECT_EQ(text.size(), source.size());
  EXPECT_TRUE(text == source);
  EXPECT_TRUE(text == std::string_view(source));
  EXPECT_TRUE(text == "4242-1700000000000000000-7");
  EXPECT_FALSE(text == "4242-1700000000000000000-8");
  EXPECT_FALSE(text == GenerationText("other"));
  // Binding to a std::string reference shows that the type converts implicitly, so it can be
  // passed where a string is expected.
  const std::string& as_string = text;
  EXPECT_EQ(as_string, source);
}

TEST(GenerationText, AnEmptyTextIsTheDefault) {
  const GenerationText none;
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(none.str(), "");
  EXPECT_TRUE(none == GenerationText(""));
  EXPECT_TRUE(none == std::string());
  EXPECT_FALSE(none == GenerationText("g"));
}

TEST(GenerationText, CopiesShareTheirStorage) {
  const GenerationText text(std::string(40, 'g'));
  const GenerationText copy = text;  // NOLINT(performance-unnecessary-copy-initialization)
  // Comparing data() pointers is what shows sharing; comparing text would pass for separate copies
  // too.
  EXPECT_EQ(copy.data(), text.data());
  // Made again from the same bytes, one after the other on one thread.
  const GenerationText again(std::string(40, 'g'));
  EXPECT_EQ(again.data(), text.data());
}

TEST(GenerationText, TextsOfOtherThreadsCompareByTheirBytes) {
  const GenerationText here(std::string(40, 'g'));
  GenerationText there;
  // Joining at once makes the write to there visible before it is read, and ends the thread that
  // made the text, so its bytes must outlive that thread.
  std::thread([&] { there = GenerationText(std::string(40, 'g')); }).join();
  EXPECT_NE(there.data(), here.data());
  EXPECT_TRUE(there == here);
  // Same length, different bytes, so a comparison of lengths alone would fail here.
  EXPECT_FALSE(there == GenerationText(std::string(40, 'h')));
}

TEST(GenerationText, HandlesCompareByGenerationAndNode) {
  const NodeHandle a{"1-2-3", 5};
  EXPECT_EQ(a, (NodeHandle{std::string("1-2-3"), 5}));
  EXPECT_NE(a, (NodeHandle{"1-2-4", 5}));
  EXPECT_NE(a, (NodeHandle{"1-2-3", 6}));
}

}  // namespace
}  // namespace generation_text_tests
}  // namespace tarnel::visual
