// The device and navigation keys of the command prompt and the computer reach
// their commands through the real door.
#include <gtest/gtest.h>

#include <string>

#include "session/session_fixture.h"

namespace {

TEST(DeviceKeys, every_device_key_answers_with_its_command) {
    game_dir g;
    caller c;
    start_caller(c, g, "Nora Vance", "Nora", 1);
    register_to_prompt(c, "Nora", "Wanderer");
    struct row {
        const char* keys;
        const char* answer;
    };
    // A new trader in a Merchant Cruiser with nothing of the kind aboard.
    for (row r : {row{"S", "S\nYou don't have a long range scanner.\n"},
                  row{"R", "R\nYou don't have any Marker Beacons.\n"},
                  row{"J", "J\nYour holds are already empty.\n"},
                  row{"E", "E\nYou have no Ether Probes.\n"},
                  row{"N\r", "N\n\nNavPoints\n<1> Sector 1 (Terra)\n"},
                  row{"Y\r", "Y\n\nNavPoints\n<1> Sector 1 (Terra)\n"},
                  row{"CPQ", "Your ship has no Photon launcher.\n"},
                  row{"CWQ", "You have no Mine Disrupters.\n"}}) {
        SCOPED_TRACE(r.keys);
        type(c, r.keys);
        ASSERT_TRUE(see(c, r.answer)) << c.screen();
        ASSERT_TRUE(see(c, "(?=Help)? ")) << c.screen();
    }
    EXPECT_EQ(strip_ansi(c.node.out).find("Unknown command"), std::string::npos);
    EXPECT_EQ(strip_ansi(c.node.out).find("not available yet"), std::string::npos);
    EXPECT_EQ(quit_and_exit(c), 0);
}

}  // namespace
