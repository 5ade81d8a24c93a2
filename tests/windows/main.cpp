// Test program of the Windows build. Besides the tests it can be started by
// itself as a second node holding the game lock (see hold_lock in
// platform_test.cpp), because Windows has no fork.
#include <gtest/gtest.h>

#include <cstring>

#include "win_child.h"

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], win_child_hold_lock) == 0) return hold_lock_child(argv[2]);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
