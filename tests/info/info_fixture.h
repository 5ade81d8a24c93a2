// The navigation test game (one trader at the keyboard, terminal on a socketpair)
// with a helper that runs one screen on typed keys and returns what it printed.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "computer/computer.h"
#include "info/info.h"
#include "nav/nav_fixture.h"

class InfoTest : public NavTest {
protected:

    // Types keys, runs the command and returns its output (plain text unless the
    // test turned colour on; CR removed).
    std::string run(std::string_view keys, const std::function<void()>& command) {
        capture.take();
        type(keys);
        try {
            command();
        } catch (const t_bail_out&) {
            ADD_FAILURE() << "the command waited for more keys than typed";
        }
        return capture.take();
    }
    // The computer on typed keys; the keys must end by leaving it.
    std::string computer(std::string_view keys) { return run(keys, [] { cmd_computer(); }); }
};
