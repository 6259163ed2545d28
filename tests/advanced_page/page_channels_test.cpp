// The window's channel globals and their two thin wrappers, against the
// virtual camera.
#include <gmock/gmock.h>

#include "advanced_page/page_channels.h"
#include "tests/support/channel_fixture.h"

namespace quarvel::testing {
namespace {

using ::testing::IsEmpty;

class PageChannelsTest : public ChannelTest {
protected:
    void TearDown() override {
        g_pUvc = nullptr;
        g_pAdvUvc = nullptr;
        ChannelTest::TearDown();
    }
};

TEST_F(PageChannelsTest, TheWrappersReachTheirChannelOrNothing) {
    g_pAdvUvc = nullptr;
    uint8_t buf[2] = {};
    EXPECT_EQ(Capture_Transfer(2, 0, buf, 2, MSG_TYPE_PU), 1);  // no channel
    g_pAdvUvc = ch;
    EXPECT_EQ(Capture_Transfer(2, 2, buf, 2, MSG_TYPE_PU), 0);  // no such direction
    EXPECT_THAT(out.trace, IsEmpty());
    uint8_t v[2] = {0x05, 0};
    EXPECT_EQ(Capture_Transfer(2, 1, v, 2, MSG_TYPE_PU), 0);
    EXPECT_EQ(Capture_Transfer(2, 0, buf, 2, MSG_TYPE_PU), 0);
    EXPECT_EQ(buf[0], 5);
    EXPECT_EQ(Capture_Transfer_Uvc(3, 0, buf, 2, MSG_TYPE_PU), 1);  // the console has none yet
    g_pUvc = ch;
    EXPECT_EQ(Capture_Transfer_Uvc(3, 0, buf, 2, MSG_TYPE_PU), 0);
    EXPECT_EQ(buf[0], 7);  // contrast default
    EXPECT_EQ(g_pCtrlBuf, nullptr);  // no pointer into a caller's storage is left behind
}

}  // namespace
}  // namespace quarvel::testing
