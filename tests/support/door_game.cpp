// A game played through the real door on several nodes.
#include "support/door_game.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "db/db.h"
#include "rules/rules.h"

game_dir::game_dir(int max_players, std::string_view extra_cfg) {
    const std::string cfg =
        "Sectors = 100\r\nMaxPlayers = " + std::to_string(max_players) + "\r\n" + std::string(extra_cfg);
    if (!write_file_bytes(dir.file("ZQ64.CFG"), std::vector<unsigned char>(cfg.begin(), cfg.end()))) {
        // A constructor cannot use the ASSERT macros, which return from the function, so the
        // failure is recorded and the object still gets built, without a game in it. The test is
        // marked as failed but runs on.
        ADD_FAILURE() << "cannot write the configuration in " << path;
        return;
    }
    // The maintenance mode creates the universe without a caller.
    std::string out, err;
    int rc = run_zq64({"DATA=" + path, "MAINT"}, &out, &err);
    if (rc != 0) ADD_FAILURE() << "creating the game failed: " << rc << "\n" << err;
}

void start_caller(caller& c, const game_dir& g, const std::string& real_name, const std::string& alias,
                  int node, int minutes, int security) {
    // Each node has its own directory, so callers on different nodes do not overwrite each other's
    // drop file.
    const std::string drop_dir = g.path + "/node" + std::to_string(node);
    std::filesystem::create_directories(drop_dir);
    // The handle on line 2 is overridden by -H; the caller's node is line 11.
    write_door32(drop_dir, 0, real_name, alias, node, minutes, security);
    c.node = node_start({"-D", drop_dir + "/DOOR32.SYS", "DATA=" + g.path, "-NOLOCAL"});
    // A caller may be started again, so the reading position goes back to the start for the new
    // node's output.
    c.seen = 0;
}

door_game::door_game() : game_dir(10, "Ferrengi = 0\r\nAliens = 0\r\n") {
    edit([] {
        // Sectors are numbered from 1, so the last one is num_sectors itself. With hazards,
        // fighters and mines gone, whatever a test finds in a sector later came from its own
        // actions.
        for (int32_t s = 1; s <= db.hdr.num_sectors; s++) {
            sector_rec& r = db.sectors[s];
            r.navhaz = 0;
            r.fighters = 0;
            r.fig_owner = 0;
            r.armids = r.limpets = 0;
            r.armid_owner = r.limpet_owner = 0;
            db_dirty_sec(s);
        }
    });
}

void door_game::edit(const std::function<void()>& change) const {
    // If the game does not open, this returns before the lock is taken and the change never runs.
    // The database is a global, so edit() and read() must not be called from inside the change:
    // the inner call would close it under the outer one.
    ASSERT_EQ(db_open(path.c_str()), 0);
    db_lock();
    change();
    db_unlock();
    db_close();
}

void door_game::read(const std::function<void()>& look) const {
    ASSERT_EQ(db_open(path.c_str()), 0);
    // No lock is taken here, so the callback should only look; changes belong in edit().
    look();
    db_close();
}

void door_game::maintenance() const {
    // The nightly event runs on a later day than the game's last pass (a game's
    // first day has none).
    edit([] {
        db.hdr.last_maint_day = 0;
        db_dirty_hdr();
    });
    std::string out, err;
    // The edit above has closed the database by now, so the separate run finds the altered day in
    // the files.
    EXPECT_EQ(run_zq64({"DATA=" + path, "MAINT"}, &out, &err), 0) << err;
}

door_game::lane door_game::open_lane() const {
    lane l;
    read([&] {
        auto open_space = [](int32_t s) { return s > 10 && s != db.hdr.stardock_sector; };
        // The break leaves only the inner loop; the test on l.from ends the outer one. The first
        // match wins, so the same universe gives the same lane each time. A sector's warp list
        // proves the way out, and warp_exists(b, a) the way back.
        for (int32_t a = 11; a <= db.hdr.num_sectors && !l.from; a++)
            for (int32_t b : db.sectors[a].warps)
                if (b != 0 && open_space(a) && open_space(b) && warp_exists(b, a)) {
                    l = lane{a, b};
                    break;
                }
    });
    // This check does not stop the test: without a match the lane comes back with from still 0.
    EXPECT_NE(l.from, 0) << "no two-way lane outside FedSpace";
    return l;
}

void door_start(door_caller& c, const door_game& g, const std::string& name, int node) {
    start_caller(c, g, name, name, node);
}

void door_to_prompt(door_caller& c) {
    // A failed ASSERT leaves only this helper, and the calling test goes on, so later steps may
    // report failures that follow from this one.
    ASSERT_TRUE(see(c, "turns left today.")) << c.screen();
    ASSERT_TRUE(see(c, "[Pause]")) << c.screen();
    type(c, " ");
    ASSERT_TRUE(see(c, "(?=Help)? ")) << c.screen();
}

void door_register(door_caller& c, const door_game& g, const std::string& name, int node) {
    door_start(c, g, name, node);
    register_to_prompt(c, name);
}

void register_to_prompt(caller& c, const std::string& alias, const std::string& ship, int first_wait_ms) {
    // Only the first prompt gets the caller's own waiting time, as it includes the start of the
    // door.
    ASSERT_TRUE(see(c, "What alias would you like to use in the game?", first_wait_ms)) << c.screen();
    type(c, alias + "\r");
    ASSERT_TRUE(see(c, "What do you want to name your ship?")) << c.screen();
    type(c, ship + "\r");
    ASSERT_TRUE(see(c, "Registration complete")) << c.screen();
    ASSERT_TRUE(see(c, "[Pause]")) << c.screen();
    // This answers the pause after registration; door_to_prompt then waits for a second one, after
    // the turns message.
    type(c, " ");
    door_to_prompt(c);
}

void door_quit(door_caller& c) {
    type(c, "Q");
    ASSERT_TRUE(see(c, "Are you sure you want to leave the game?")) << c.screen();
    type(c, "Y");
    // The exit code is checked too, so a node that shows the right screens but ends with an error
    // still fails.
    EXPECT_EQ(node_wait_exit(c.node), 0);
}

// Names a new trader and his password, through registration to the prompt.
void register_standalone(caller& c, const std::string& name, const std::string& pw) {
    ASSERT_TRUE(see(c, "Your trader's name, or a new one: ", 20000)) << c.screen();
    type(c, name + "\r");
    ASSERT_TRUE(see(c, "No trader goes by that name.  Register a new trader? (Y/N) [N] ")) << c.screen();
    // The default is N, so Enter alone would turn the registration down.
    type(c, "Y");
    ASSERT_TRUE(see(c, "Choose a password (6 to 40 characters): ")) << c.screen();
    type(c, pw + "\r");
    // One asterisk is expected for each character, so a six-letter password must show as ******
    // and never in clear.
    ASSERT_TRUE(see(c, std::string(pw.size(), '*') + "\nType it again: ")) << c.screen();
    type(c, pw + "\r");
    // The name he typed is his trader's name: no second name is asked for.
    ASSERT_TRUE(see(c, "What do you want to name your ship? ")) << c.screen();
    // This searches all the output since the node started, so the alias question must not have
    // appeared at any point.
    EXPECT_EQ(c.node.out.find("What alias"), std::string::npos);
    type(c, "Ship\r");
    ASSERT_TRUE(see(c, "[Pause]")) << c.screen();
    type(c, " ");
    door_to_prompt(c);
}
