#include <gtest/gtest.h>

#include "platform/desktop/message_box.h"

namespace vx {
namespace {

// The stand-in answers so that nothing is done without the user's consent.
TEST(MessageBox, StandInNeverConsents) {
  const struct {
    unsigned style;
    int want;
  } cases[] = {{0x24, 7}, {0x10024, 7}, {0x23, 7}, {0x10, 1},
               {0x40, 1}, {0x0, 1},     {0x1, 2},  {0x2, 3}};
  for (const auto& c : cases) {
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(messageBox("نصب شود؟", "verdanox", c.style), c.want) << c.style;
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[verdanox] نصب شود؟\n");
  }
  ::testing::internal::CaptureStderr();
  messageBox(std::string("a\0b", 3), "verdanox", 0);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[verdanox] \n");
}

}  // namespace
}  // namespace vx
