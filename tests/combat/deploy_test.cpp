// Deploying and recalling fighters and mines, and the scans of what is deployed.
#include "combat/combat.h"
#include "combat/combat_fixture.h"

namespace {

// Each test sets up sectors and traders, queues the keys a player would press, runs one command
// and compares the screen and the records. Owners are stored as one number: index plus one for a
// trader, so trader 0 is owner 1, and owner_corp_base plus the number for a corporation. Fighter
// modes are 0 defensive, 1 offensive and 2 toll.
class Deploy : public combat_game {
protected:
    // Puts trader 0, who gives the commands, in the sector with the given fighters aboard.
    // Corporation 0 means none.
    player_rec& me_in(int32_t sector, int32_t fighters = 0, int32_t corp = 0) {
        player_rec& p = trader(0, "Layer", sector, corp);
        p.fighters = fighters;
        return p;
    }
};

TEST_F(Deploy, fighters_are_refused_in_fedspace_and_over_hostile_ones) {
    me_in(5, 100);
    cmd_fighters();
    // The whole screen is compared, so the refusal must come before any question.
    EXPECT_EQ(screen(), "The Federation does not allow private fighters in FedSpace.\n");
    me_in(hub, 100);
    sector(hub).fighters = 3;
    sector(hub).fig_owner = owner_rogue;
    cmd_fighters();
    EXPECT_EQ(screen(), "You must destroy the hostile fighters here first.\n");
    me_in(11, 100);  // the StarDock's sector is FedSpace too
    cmd_mines();
    EXPECT_EQ(screen(), "Mines are prohibited in FedSpace.\n");
}

TEST_F(Deploy, leaving_fighters_sets_owner_and_mode) {
    player_rec& p = me_in(hub, 100);
    // The number is what stays in the sector, not what is added: 60 out of 100 leaves 40 aboard.
    // The O then picks the offensive mode.
    type("60\rO");
    cmd_fighters();
    const std::string seen = screen();
    EXPECT_TRUE(has(seen, "You have 100 fighters aboard and 0 in the sector (100 available).\n"
                          "How many fighters do you want defending this sector? [0] 60\n"
                          "Should they be (D)efensive, (O)ffensive or charge a (T)oll? O\n"
                          "Done.  You have 40 fighters aboard and 60 deployed here.\n"))
        << seen;
    EXPECT_EQ(p.fighters, 40);
    EXPECT_EQ(sector(hub).fighters, 60);
    EXPECT_EQ(sector(hub).fig_owner, 1);
    EXPECT_EQ(sector(hub).fig_mode, 1);
}

TEST_F(Deploy, recalling_all_clears_the_owner_keeps_the_mode_and_pays_the_tolls) {
    player_rec& p = me_in(hub, 10);
    p.credits = 100;
    sector(hub).fighters = 50;
    sector(hub).fig_owner = 1;
    sector(hub).fig_mode = 2;
    sector(hub).toll_credits = 900;
    // Leaving 0 recalls the whole group, and no question about the mode follows.
    type("0\r");
    cmd_fighters();
    EXPECT_TRUE(has(screen(), "The toll fighters have collected 900 credits.\n"));
    EXPECT_EQ(p.fighters, 60);
    EXPECT_EQ(p.credits, 1000);
    EXPECT_EQ(sector(hub).fighters, 0);
    EXPECT_EQ(sector(hub).fig_owner, 0);
    // An empty sector has no owner but remembers its last mode.
    EXPECT_EQ(sector(hub).fig_mode, 2);
    EXPECT_EQ(sector(hub).toll_credits, 0);
}

TEST_F(Deploy, the_ship_must_hold_what_stays_aboard) {
    // A Scout Marauder carries 250: of 300 in all, at least 50 must stay out.
    struct row {
        const char* typed;
        const char* said;
        int32_t aboard, here;
    };
    // The first row would put all 300 aboard, above the limit of 250. 301 is more than there are,
    // and -1 gets the same answer. 50 leaves exactly 250 aboard and is accepted. A refused row
    // must leave both numbers as they were.
    for (row r : {row{"0\r", "Your ship can only carry 250 fighters.", 200, 100},
                  row{"301\r", "You don't have that many.", 200, 100},
                  row{"-1\r", "You don't have that many.", 200, 100}, row{"50\rD", "Done.", 250, 50}}) {
        SCOPED_TRACE(r.typed);
        player_rec& p = me_in(hub, 200);
        p.ship_type = 2;
        sector(hub).fighters = 100;
        sector(hub).fig_owner = 1;
        type(r.typed);
        cmd_fighters();
        EXPECT_TRUE(has(screen(), r.said));
        EXPECT_EQ(p.fighters, r.aboard);
        EXPECT_EQ(sector(hub).fighters, r.here);
    }
}

TEST_F(Deploy, a_corp_mate_turns_a_personal_group_into_a_corporate_toll_and_takes_its_tolls) {
    corp(2, "Traders Guild");
    trader(1, "Mate", east, 2);
    player_rec& p = me_in(hub, 0, 2);
    sector(hub).fighters = 300;
    sector(hub).fig_owner = 2;  // the mate's, personal, defensive
    sector(hub).toll_credits = 750;
    // A bare Enter keeps the 300 already there, so only the owner and the mode change. The tolls
    // go to the trader who gives the order, although the group was his mate's.
    type("\rCT");
    cmd_fighters();
    const std::string seen = screen();
    EXPECT_TRUE(has(seen, "Should these be (C)orporate or (P)ersonal fighters? C\n")) << seen;
    EXPECT_EQ(sector(hub).fighters, 300);
    EXPECT_EQ(sector(hub).fig_owner, owner_corp_base + 2);
    EXPECT_EQ(sector(hub).fig_mode, 2);
    EXPECT_EQ(sector(hub).toll_credits, 0);
    EXPECT_EQ(p.credits, 750);
}

TEST_F(Deploy, a_group_changed_by_another_node_during_the_questions_is_left_alone) {
    player_rec& p = me_in(hub, 100);
    sector(hub).fighters = 20;
    sector(hub).fig_owner = 1;
    // Only the number is queued. The question about the mode then finds no key waiting, which is
    // when the idle hook gets to run.
    type("50\r");
    // While the trader picks a mode, somebody else's fighters destroy the group
    // and take the sector.
    static combat_game* self;
    // The hook's lambda captures nothing, so it reaches the fixture through a static pointer.
    self = this;
    t_idle_hook = [] {
        db_lock();
        db.sectors[combat_game::hub].fighters = 5;
        db.sectors[combat_game::hub].fig_owner = owner_rogue;
        db_dirty_sec(combat_game::hub);
        db_unlock();
        // Answers the question that is still open, so the command goes on with what it read before
        // the change.
        self->type("D");
        // Unhooks itself, so the takeover happens once and does not reach later tests.
        t_idle_hook = nullptr;
    };
    cmd_fighters();
    EXPECT_TRUE(has(screen(), "The situation changed - try again."));
    // The command must look at the sector again after the answers. Acting on the old count of 20
    // would overwrite the new owner's group.
    EXPECT_EQ(p.fighters, 100);
    EXPECT_EQ(sector(hub).fighters, 5);
    EXPECT_EQ(sector(hub).fig_owner, owner_rogue);
}

TEST_F(Deploy, mines_are_laid_and_picked_up_within_the_hold) {
    player_rec& p = me_in(hub);
    p.armids = 40;  // a Merchant Cruiser carries 50 mines in all
    sector(hub).limpets = 30;
    sector(hub).limpet_owner = 1;
    // L picks Limpets, P picks them up, and Enter takes the offered number. That is 10, because
    // the 40 Armids use up all but 10 of the 50 places.
    type("LP\r");
    cmd_mines();
    std::string seen = screen();
    EXPECT_TRUE(has(seen, "You carry 0; 30 are deployed here.\n(D)eploy or (P)ick up? P\nHow many? [10] ")) << seen;
    EXPECT_TRUE(has(seen, "Mines recovered.")) << seen;
    EXPECT_EQ(p.limpets, 10);
    EXPECT_EQ(sector(hub).limpets, 20);
    EXPECT_EQ(sector(hub).limpet_owner, 1);

    p.limpets = 0;
    type("LP\r");
    cmd_mines();
    EXPECT_EQ(p.limpets, 10);
    EXPECT_EQ(sector(hub).limpets, 10);
    // Now 40 places are free but only 10 mines are left in the sector, so the smaller number is
    // the one taken.
    p.armids = 0;
    type("LP\r");
    cmd_mines();
    EXPECT_EQ(p.limpets, 20);
    EXPECT_EQ(sector(hub).limpets, 0);
    EXPECT_EQ(sector(hub).limpet_owner, 0);  // picked up exactly all

    // Lays 25 of the 40 Armids. Without a corporation there is no question about who shall own
    // them.
    type("AD25\r");
    p.armids = 40;
    cmd_mines();
    EXPECT_TRUE(has(screen(), "Mines deployed."));
    EXPECT_EQ(p.armids, 15);
    EXPECT_EQ(sector(hub).armids, 25);
    EXPECT_EQ(sector(hub).armid_owner, 1);
}

TEST_F(Deploy, laying_mines_makes_the_whole_field_the_layers) {
    corp(3, "Miners");
    trader(1, "Mate", east, 3);
    player_rec& p = me_in(hub, 0, 3);
    p.armids = 5;
    sector(hub).armids = 7;
    sector(hub).armid_owner = 2;  // the mate's
    // Enter lays all 5 carried, which join the mate's 7, and C hands the whole field of 12 to the
    // corporation.
    type("AD\rC");
    cmd_mines();
    EXPECT_EQ(sector(hub).armids, 12);
    EXPECT_EQ(sector(hub).armid_owner, owner_corp_base + 3);
    EXPECT_EQ(p.armids, 0);

    // Someone else's field cannot be touched.
    sector(west).armids = 3;
    sector(west).armid_owner = owner_rogue;
    p.sector = west;
    // One key is enough: the refusal comes once the kind of mine is known, before asking whether
    // to lay or pick up.
    type("A");
    cmd_mines();
    EXPECT_TRUE(has(screen(), "Someone else's mines already hold this sector."));
    EXPECT_EQ(sector(west).armids, 3);
}

TEST_F(Deploy, the_scans_list_the_traders_and_corporations_deployments) {
    corp(1, "Alpha");
    player_rec& p = me_in(hub, 0, 1);
    trader(1, "Mate", east, 1);
    player_rec& stuck = trader(2, "Stuck", far_end);
    // On a player this field names the owner of a Limpet stuck to his ship; here it is the
    // corporation's.
    stuck.limpet_owner = owner_corp_base + 1;
    trader(3, "Clean", far_end).limpet_owner = 4;
    sector(hub).fighters = 1500;
    sector(hub).fig_owner = 1;
    sector(hub).fig_mode = 2;
    sector(hub).toll_credits = 3000;
    sector(east).fighters = 20;
    sector(east).fig_owner = owner_corp_base + 1;
    sector(west).fighters = 99;
    sector(west).fig_owner = 2;  // the mate's own: not listed
    sector(hub).armids = 12;
    sector(hub).armid_owner = owner_corp_base + 1;
    sector(hub).limpets = 4;
    sector(hub).limpet_owner = 3;  // somebody else's
    sector(beyond).limpets = 2;
    sector(beyond).limpet_owner = 1;
    cmd_show_fighters();
    std::string seen = screen();
    // Sector 12 is the hub, 13 east, 14 west, 16 beyond and 17 far_end.
    EXPECT_TRUE(has(seen, "     12       1,500   Personal       Toll         3,000\n")) << seen;
    EXPECT_TRUE(has(seen, "     13          20   Corporate      Defensive        0\n")) << seen;
    EXPECT_FALSE(has(seen, "     14 ")) << seen;
    // 1,500 personal and 20 corporate fighters; the mate's 99 are left out of the total as well as
    // the list.
    EXPECT_TRUE(has(seen, "2 sectors, 1,520 fighters in total.\n")) << seen;

    cmd_show_mines();
    seen = screen();
    // The 4 Limpets here belong to someone else, so the row shows 0 for them while still listing
    // the corporation's 12 Armids.
    EXPECT_TRUE(has(seen, "     12        12         0\n")) << seen;
    EXPECT_TRUE(has(seen, "     16         0         2\n")) << seen;
    EXPECT_TRUE(has(seen, "Activated Limpets\n Attached to Stuck, now in sector 17\n")) << seen;
    EXPECT_FALSE(has(seen, "Clean")) << seen;

    // Without a corporation only the trader's own.
    p.corp = 0;
    cmd_show_fighters();
    seen = screen();
    EXPECT_TRUE(has(seen, "1 sector, 1,500 fighters in total.\n")) << seen;
}

}  // namespace
