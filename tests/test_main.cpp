#include <gtest/gtest.h>

#include "engine/core/log.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Tests check warnings through the capture hook; keep the console quiet.
    wt::Log::SetConsoleLevel(wt::Log::Level::Error);
    return RUN_ALL_TESTS();
}
