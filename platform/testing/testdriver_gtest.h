// The test driver inside GoogleTest: failures of the driver (an unanswered box, a loop
// waiting for input nobody gives) become failures of the running test, and a fixture that
// switches the driver on for each test.
#pragma once

#include "platform/testing/testdriver.h"

#include <gtest/gtest.h>

inline void tdGtestFailure(const char *message) { ADD_FAILURE() << "test driver: " << message; }

class TdTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        tdSetFailureHandler(tdGtestFailure);
        tdInit();
    }
    void TearDown() override { tdShutdown(); }
};
