// Temporary game directories and ready-made universes for the universe tests.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "db/db.h"
#include "setup/config.h"
#include "support/temp_game.h"
#include "universe/universe.h"

// A fresh empty directory, removed with everything in it at the end of the test.
struct temp_dir {
    temp_game_dir made;
    std::filesystem::path path{made.path};
    std::string str() const { return path.string(); }
};

// The built-in configuration with the given number of sectors.
inline config_rec config_of(int32_t sectors) {
    config_rec c;
    cfg_defaults(c);
    c.sectors = sectors;
    return c;
}

// A fixed clock and seed, so a test sees the same universe on every run.
inline cosmo_origin origin_of(uint32_t seed) { return cosmo_origin{1700000000, 20231114, seed}; }

// Creates a universe in dir and opens it again as the door would.
inline void create_and_open(const temp_dir& dir, const config_rec& c, uint32_t seed,
                            cosmo_work* keep = nullptr) {
    ASSERT_EQ(cosmogen_from(dir.str().c_str(), c, 0, origin_of(seed), keep), 0);
    ASSERT_EQ(db_open(dir.str().c_str()), 0);
}
