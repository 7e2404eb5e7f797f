/*
 * Runs calls of dot, norm and cosine as query expressions and compares the printed outcome with a
 * string. A row passes through one fixture's eval, which gives a value or an error as text, so
 * results and failures are checked alike. One table holds results, null and empty input among
 * them, the other the error messages.
 */
#include "engine/graph/cypher/exec/functions/vector.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/engine/graph/cypher/exec/query_fixture.h"

namespace tarnel::engine::cypher {
namespace vector_tests {
namespace {

using query_test::QueryFixture;

struct Case {
  const char* input;
  std::string expected;
};

TEST(VectorFunctions, ComputeInSixtyFourBitFloats) {
  const QueryFixture f;
  // A string holding a bracketed list counts as a list: '[1, 2]' with [3, 4] gives 1*3 + 2*4 = 11.
  // Empty lists give 0.0 for dot and norm, but cosine gives Null when a vector has length zero.
  const std::vector<Case> cases{
      {"dot([1, 2, 3], [4, 5, 6])", "Float64(32.0)"},
      {"dot([], [])", "Float64(0.0)"},
      {"dot('[1, 2]', [3, 4])", "Float64(11.0)"},
      {"dot([0.5, 2], [2, 0.25])", "Float64(1.5)"},
      {"norm([])", "Float64(0.0)"},
      {"norm([3, 4])", "Float64(5.0)"},
      {"norm(' [3, 4] ')", "Float64(5.0)"},
      {"cosine([1, 0], [0, 1])", "Float64(0.0)"},
      {"cosine([1, 2], [2, 4])", "Float64(1.0)"},
      {"cosine([0, 0], [1, 1])", "Null"},
      {"cosine([], [])", "Null"},
      {"dot(null, [1])", "Null"},
      {"cosine([1], null)", "Null"},
      {"norm(null)", "Null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(f.eval(c.input), c.expected);
  }
}

TEST(VectorFunctions, NameTheFunctionAndTheArgumentInErrors) {
  const QueryFixture f;
  // The argument count is checked first, so 1 / 0 as a third argument is not what gets reported. A
  // null does not hide a bad partner: dot(null, 'abc') is an error, not Null. Element positions
  // count from 0.
  const std::vector<Case> cases{
      {"dot([1])", "error: dot() requires 2 arguments: dot(a, b)"},
      {"cosine([1], [1], 1 / 0)", "error: cosine() requires 2 arguments: cosine(a, b)"},
      {"norm()", "error: norm() requires 1 argument: norm(a)"},
      {"dot('1, 2', [3, 4])",
       "error: dot(): first argument must be a list of numbers, got a string that is not a "
       "bracketed list"},
      {"dot([1, 'x'], [1, 2])",
       "error: dot(): first vector element 1 must be a number, got String"},
      {"cosine([1, 2], [1, null])",
       "error: cosine(): second vector element 1 must be a number, got Null"},
      {"dot([1, 2], [1, 2, 3])", "error: dot(): vectors must have the same length, got 2 and 3"},
      {"dot([1, 2], 5)", "error: dot(): second argument must be a list of numbers, got Int64"},
      {"dot(null, 'abc')",
       "error: dot(): second argument must be a list of numbers, got a string that is not a "
       "bracketed list"},
      {"norm({a: 1})", "error: norm(): first argument must be a list of numbers, got Map"},
      {"norm([[1]])", "error: norm(): first vector element 0 must be a number, got List"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    EXPECT_EQ(f.eval(c.input), c.expected);
  }
}

}  // namespace
}  // namespace vector_tests
}  // namespace tarnel::engine::cypher
