// The RTSP paths a camera is served at.
#include <gtest/gtest.h>

#include "stream/rtsp_server.h"

TEST(RtspPath, ASerialNeverMakesAnotherPath) {
    EXPECT_EQ(quarvel::stream::pathSegment("DEMO0001"), "DEMO0001");
    EXPECT_EQ(quarvel::stream::pathSegment("A-1.b_c~"), "A-1.b_c~");
    EXPECT_EQ(quarvel::stream::pathSegment("../x y/%?#"), "..%2Fx%20y%2F%25%3F%23");
    EXPECT_EQ(quarvel::stream::pathSegment("\xff\x01"), "%FF%01");
}
