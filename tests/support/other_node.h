// Another node for in-process tests: a forked process changes the game on disk
// under the lock while the test's own process keeps its memory copy.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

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

// Runs n nodes at once, each a process of its own running node(i, start_fd) for
// i = 0..n-1 and exiting with what it returns. start_fd reads end of file the
// moment every node is forked: a node waits on it so that all start together.
// Fails the test for a node killed or exiting other than with 0.
inline void run_nodes_at_once(int n, const std::function<int(int idx, int start_fd)>& node) {
    int start[2];
    ASSERT_EQ(pipe(start), 0);
    std::vector<pid_t> pids;
    for (int i = 0; i < n; i++) {
        const pid_t pid = fork();
        if (pid == 0) {
            close(start[1]);
            _exit(node(i, start[0]));
        }
        ASSERT_GT(pid, 0);
        pids.push_back(pid);
    }
    close(start[0]);
    close(start[1]);  // every node starts now
    for (pid_t pid : pids) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status)) << "node killed by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 0) << "node failed";
    }
}
