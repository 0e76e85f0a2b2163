/*
 * Runs check_output_shape over a table of tensor shapes and compares the full message of each
 * refusal.
 */
#include "demix/model_session.h"

#include <gtest/gtest.h>

using namespace demix;

namespace {

TEST(CheckOutputShape, NeedsBatchOneAndTwoChannelsOfFourDimensions) {
  struct Case {
    std::vector<std::int64_t> shape;
    const char* refusal;  // null: accepted
  };
  // The second dimension may vary, as 6 and 4 both pass. The refused rows break the rank, the
  // first dimension and the channel dimension in turn, and an empty shape must print as [].
  const Case cases[] = {
      {{1, 6, 2, 343980}, nullptr},
      {{1, 4, 2, 10}, nullptr},
      {{6, 2, 343980}, "inference failed: unexpected HTDemucs output shape: [6, 2, 343980]"},
      {{2, 6, 2, 343980}, "inference failed: unexpected HTDemucs output shape: [2, 6, 2, 343980]"},
      {{1, 6, 1, 343980}, "inference failed: unexpected HTDemucs output shape: [1, 6, 1, 343980]"},
      {{}, "inference failed: unexpected HTDemucs output shape: []"},
  };
  for (const auto& c : cases) {
    auto checked = check_output_shape(c.shape);
    if (!c.refusal) {
      EXPECT_TRUE(checked.has_value()) << checked.error();
    } else {
      ASSERT_FALSE(checked.has_value());
      EXPECT_EQ(checked.error().message(), c.refusal);
    }
  }
}

}  // namespace
