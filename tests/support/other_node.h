// Another node for in-process tests: a forked process changes the game on disk
// under the lock while the test's own process keeps its memory copy.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "db/db.h"

// A process of its own opens the game in dir, changes it under the lock as edit
// says and writes it back.
inline void other_node(const std::string& dir, const std::function<void()>& edit) {
    pid_t pid = fork();
    if (pid == 0) {
        int rc = db_open(dir.c_str()) == 0 ? 0 : 1;
        if (rc == 0) {
            db_lock();
            edit();
            db_unlock();
            db_close();
        }
        _exit(rc);
    }
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other node could not open the game";
}
