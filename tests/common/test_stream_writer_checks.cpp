// The stream writer's level stack is checked in checked builds: a record for a level that
// was never pushed stops the program with the broken condition named, instead of writing
// through a buffer that is not there.
#include <gtest/gtest.h>

#include "common/stream_writer.h"
#include "platform/sys/check.h"

namespace {

#if VELTO_CHECKS
TEST(StreamWriterChecksDeathTest, ARecordForALevelThatWasNeverPushedAborts)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    gdsCloseAll();
    ASSERT_EQ(gGdsWriter.top, -1);
    // No library is open, so level 0 holds no buffer: the top is pointed at it as if pushed.
    EXPECT_DEATH(
        {
            gGdsWriter.top = 0;
            gdsStartRecord(GDS_HEADER, GDS_DT_INT16, 2);
        },
        "check failed: l.buffer != nullptr");
    EXPECT_EQ(gGdsWriter.top, -1);
    // Refused before any check: without a level there is nothing to write into.
    EXPECT_EQ(gdsStartRecord(GDS_HEADER, GDS_DT_INT16, 2), nullptr);
}
#endif

}  // namespace
