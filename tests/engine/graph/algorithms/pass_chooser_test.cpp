// Where the pass chooser sends each pass, given the times of the passes before: the first round,
// the place whose last pass was quicker, a slow pass sending the passes to the other place, and
// the tries of the other place, whose wait doubles while they lose and comes back when one wins.

#include "engine/graph/algorithms/pass_chooser.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tarnel::engine::algorithms {
namespace pass_chooser_tests {
namespace {

constexpr bool P = true;   // on the pool
constexpr bool A = false;  // on the calling thread alone

struct Pass {
  bool on_pool;
  std::uint64_t nanoseconds;
};

// `count` passes at one place, each taking `nanoseconds`.
void repeat(std::vector<Pass>& passes, std::size_t count, bool on_pool, std::uint64_t nanoseconds) {
  passes.insert(passes.end(), count, Pass{on_pool, nanoseconds});
}

struct Case {
  std::string name;
  std::vector<Pass> passes;
};

std::vector<Case> cases() {
  std::vector<Case> out;
  {
    Case c{"a quicker pool keeps the passes, alone is tried after 4, 8 and 16", {}};
    repeat(c.passes, 2, P, 100);
    repeat(c.passes, 1, A, 200);
    for (const std::size_t wait : {4, 8, 16}) {
      repeat(c.passes, wait, P, 100);
      repeat(c.passes, 1, A, 200);
    }
    repeat(c.passes, 3, P, 100);
    out.push_back(std::move(c));
  }
  {
    Case c{"a stalled pool pass sends the passes alone until a try of the pool wins", {}};
    repeat(c.passes, 2, P, 100);
    repeat(c.passes, 1, A, 200);
    repeat(c.passes, 1, P, 100);
    repeat(c.passes, 1, P, 5000);
    repeat(c.passes, 4, A, 200);
    repeat(c.passes, 1, P, 100);
    // The wait is back at its first length: the pool keeps the next four passes.
    repeat(c.passes, 4, P, 100);
    repeat(c.passes, 1, A, 200);
    out.push_back(std::move(c));
  }
  {
    Case c{"alone quicker from the first round: the pool is tried after 4 and 8", {}};
    repeat(c.passes, 2, P, 300);
    repeat(c.passes, 1, A, 100);
    repeat(c.passes, 4, A, 100);
    repeat(c.passes, 1, P, 300);
    repeat(c.passes, 8, A, 100);
    repeat(c.passes, 1, P, 300);
    repeat(c.passes, 2, A, 100);
    out.push_back(std::move(c));
  }
  {
    Case c{"the first pool pass waiting for the workers does not count once the second is in", {}};
    repeat(c.passes, 1, P, 5000);
    repeat(c.passes, 1, P, 100);
    repeat(c.passes, 1, A, 200);
    repeat(c.passes, 4, P, 100);
    repeat(c.passes, 1, A, 200);
    out.push_back(std::move(c));
  }
  {
    Case c{"a slow alone pass sends the passes back to the pool", {}};
    repeat(c.passes, 2, P, 300);
    repeat(c.passes, 1, A, 100);
    repeat(c.passes, 2, A, 100);
    repeat(c.passes, 1, A, 900);
    repeat(c.passes, 4, P, 300);
    repeat(c.passes, 1, A, 100);
    out.push_back(std::move(c));
  }
  {
    Case c{"equal times keep the pool", {}};
    repeat(c.passes, 2, P, 100);
    repeat(c.passes, 1, A, 100);
    repeat(c.passes, 4, P, 100);
    repeat(c.passes, 1, A, 100);
    repeat(c.passes, 8, P, 100);
    out.push_back(std::move(c));
  }
  return out;
}

TEST(PassChooser, SendsEachPassWhereTheTimesSay) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    PassChooser chooser;
    for (std::size_t i = 0; i < c.passes.size(); ++i) {
      ASSERT_EQ(chooser.on_pool(), c.passes[i].on_pool) << "pass " << i;
      chooser.took(c.passes[i].nanoseconds);
    }
  }
}

TEST(PassChooser, TheWaitForATryStopsGrowingAtItsMost) {
  PassChooser chooser;
  std::vector<std::size_t> gaps;
  std::size_t since_alone = 0;
  for (int pass = 0; pass < 2000; ++pass) {
    const bool on_pool = chooser.on_pool();
    if (on_pool) {
      ++since_alone;
    } else {
      if (pass > 2) gaps.push_back(since_alone);
      since_alone = 0;
    }
    chooser.took(on_pool ? 100 : 200);
  }
  const std::vector<std::size_t> first{4, 8, 16, 32, 64, 64, 64};
  ASSERT_GE(gaps.size(), first.size());
  for (std::size_t i = 0; i < first.size(); ++i) EXPECT_EQ(gaps[i], first[i]) << i;
  for (const std::size_t gap : gaps) EXPECT_LE(gap, kPassRetryMost);
}

}  // namespace
}  // namespace pass_chooser_tests
}  // namespace tarnel::engine::algorithms
