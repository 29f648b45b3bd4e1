// The scenario driver's entry point: no Qt application object here (the
// engine library makes it), and the process ends with _exit, since the
// library's engine and heartbeat threads run until the process ends.
#include <gtest/gtest.h>

#include <cstdio>

#include <unistd.h>

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(result);
}
