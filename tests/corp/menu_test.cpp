// The corporate menu on one node: what each role is offered, the lists, joining
// and founding with their refusals, transfers and their room checks, dismissal,
// leaving and dissolution.
#include <vector>

#include "corp/corp_fixture.h"
#include "db/sidefiles.h"
#include "support/seams.h"

namespace {

// Drives the corporate menu from typed keys to screen text and game records. A test lays its
// traders, then its corporations, and hands run() a whole session of keys, the last of which
// leaves the menu. The checks read the returned text and db directly, with mail and news fetched
// through their own calls. The laying order matters: trader() writes the corp field, 0 unless told
// otherwise, and corp() then enrols its leader, so the reverse order would leave the leader
// outside. The caller is trader 0 unless a test sets me.
class CorpMenu : public corp_game {};

// Ends without a newline because the role's own keys continue the same line. The newline at its
// start is what puts a blank line between an answer and the next menu.
constexpr const char* head = "\n<< Corporate Menu >>\n<D> Display corporations  ";
constexpr const char* tail = "<Q> Quit\nCorporate command? ";

TEST_F(CorpMenu, each_role_sees_its_own_keys_and_others_do_nothing) {
    trader(0, "Boss", here);
    trader(1, "Clerk", here);
    trader(2, "Loner", here);
    corp(1, "Star Traders", 0);
    // Enrolled by hand, since trader() above was called without a corporation and corp() enrols
    // the leader alone.
    db.players[1].corp = 1;
    const std::string outsider = std::string(head) + "<J> Join a corporation  <M> Make a new corporation\n" + tail;
    const std::string member = std::string(head) +
                               "<L> List corp planets  <A> Assets & member locations\n"
                               "<C> Credit transfer  <F> Fighter transfer  <S> Shield transfer\n<H> Mine transfer\n"
                               "<X> Leave your corporation\n" +
                               tail;
    const std::string ceo = std::string(head) +
                            "<L> List corp planets  <A> Assets & member locations\n"
                            "<C> Credit transfer  <F> Fighter transfer  <S> Shield transfer\n<H> Mine transfer\n"
                            "<X> Leave your corporation\n"
                            "<T> Send corporate memo  <P> Change password  <R> Drop a member\n" +
                            tail;
    struct role {
        int idx;
        const char* keys;  // keys that are not this role's, then Q
        std::string menu;
    };
    // The member's row ends in Enter instead of Q, so it also shows that Enter leaves the menu.
    for (const role& r : {role{2, "ACFSHXTPRQ", outsider}, role{1, "JMTPR\r", member}, role{0, "JMQ", ceo}}) {
        me = r.idx;
        const std::string seen = run(r.keys);
        std::string want;
        // Builds the whole expected screen: the menu once for each key, then the key's echo and a
        // newline. "JMQ" gives menu, J, menu, M, menu, Q. Enter echoes no character, just the
        // newline. Because the comparison is exact, a key that opened a prompt or printed a
        // refusal would fail the test.
        for (const char* k = r.keys; *k; k++) want += r.menu + (*k == '\r' ? "" : std::string(1, *k)) + "\n";
        EXPECT_EQ(seen, want) << "trader " << r.idx;
    }
}

TEST_F(CorpMenu, display_lists_members_and_experience_and_planets_list_the_corporations) {
    trader(0, "Boss", here).experience = 1500;
    trader(1, "Clerk", here).experience = 250;
    // Number 2 is used while 1 stays free, so the list has to show the corporation's number and
    // skip the unused one. The experience expected below is the members' sum, 1500 + 250 = 1,750.
    corp(2, "Star Traders", 0);
    db.players[1].corp = 2;
    planet_rec& p = fresh_planet(0, 17);
    str_ncpy(p.name, "Haven", sizeof p.name);
    // Owners share one number range: a corporation is owner_corp_base plus its number, a trader is
    // his index plus 1.
    p.owner = owner_corp_base + 2;
    p.stock[0] = 1200;
    p.fighters = 3000;
    p.citadel = 2;
    p.treasury = 45000;
    fresh_planet(1, 18).owner = 1;  // Boss's own: not corporate
    // The escape byte must come out as ? and the |04 as plain characters. No leader or member is
    // laid for this corporation, hence the ? and the zeros in its row.
    fresh_corp(3, "Bad|04\x1b[2JName");  // a damaged record cannot drive the terminal
    const std::string seen = run("DLQ");
    EXPECT_TRUE(has(seen, "\n Num  Corporation               C.E.O.                 Members  Experience\n"
                          "   2  Star Traders             Boss                       2        1,750\n"
                          "   3  Bad|04?[2JName          ?                          0            0\n"))
        << seen;
    // Two lines a planet: the treasury goes under the name.
    EXPECT_TRUE(has(seen, "\n Sector  Planet                    Cls Ore     Org     Equ     Ftrs     Cit\n"
                          "          Treasury\n"
                          "     17  Haven                    M    1,200       0       0    3,000  2\n"
                          "            45,000\n"))
        << seen;
    me = 1;
    // Out of the corporation, Clerk can still press L although his menu does not offer it. Haven
    // still belongs to corporation 2, so the empty list shows that the caller's own membership
    // selects the planets.
    db.players[1].corp = 0;
    EXPECT_TRUE(has(run("LQ"), "Treasury\n No corporate planets.\n"));
}

TEST_F(CorpMenu, assets_hide_a_cloaked_members_sector) {
    player_rec& boss = trader(0, "Boss", here);
    boss.fighters = 1200;
    boss.shields = 40;
    // The Mines column adds both kinds: 3 Armid and 2 limpet make the 5 expected below.
    boss.armids = 3;
    boss.limpets = 2;
    boss.credits = 5000;
    trader(1, "Clerk", 19).cloaked = 1;
    db.players[1].citadel_rest = 1;
    corp(1, "Star Traders", 0);
    db.players[1].corp = 1;
    const std::string seen = run("AQ");
    EXPECT_TRUE(has(seen, "\n Member                  Sector  Planet  Fighters  Shields  Mines  Credits\n"
                          " Boss                        12      No     1,200       40      5  5,000\n"
                          " Clerk                       ??     Yes         0        0      0  0\n"))
        << seen;
}

// ---- Joining and founding ----------------------------------------------------------

struct join_case {
    const char* name;
    // Zero counts with the good side: 0 may join under 500 but not under -1, while -20 may join
    // under -300.
    int32_t my_align, ceo_align;
    int members;        // members before the join, C.E.O. included
    const char* keys;   // after J
    const char* answer;
    bool joins;
};

// The rows refused for alignment or room type the right password, so the refusal can come from
// nothing else. The rows with a bad number type no password, and the Q added at the end must find
// the menu again.
TEST_F(CorpMenu, joining_asks_the_password_then_the_alignment_then_the_room) {
    const join_case cases[] = {
        {"neutral joins a good C.E.O.", 0, 500, 1, "1\rSecret\r", "Welcome to Star Traders.\n", true},
        {"neutral may not join an evil C.E.O.", 0, -1, 1, "1\rSecret\r",
         "Your alignment doesn't match the C.E.O.'s.\n", false},
        {"evil joins evil", -20, -300, 1, "1\rSecret\r", "Welcome to Star Traders.\n", true},
        {"a sixth member is refused", 0, 0, 5, "1\rSecret\r", "That corporation is full.\n", false},
        {"a fifth member is not", 0, 0, 4, "1\rSecret\r", "Welcome to Star Traders.\n", true},
        {"wrong case", 0, 0, 1, "1\rsecret\r", "Security rejects your pass.\n", false},
        {"no password", 0, 0, 1, "1\r\r", "Security rejects your pass.\n", false},
        {"a corporation not in use", 0, 0, 1, "2\r", "No such corporation.\n", false},
        {"no number", 0, 0, 1, "\r", "No such corporation.\n", false},
    };
    for (const join_case& c : cases) {
        // Membership is read from the player records, so mates left from the row with five members
        // would fill the corporation in the next one.
        for (int i = 0; i < db.hdr.max_players; i++) db.players[i] = player_rec{};
        trader(0, "Boss", here).alignment = c.ceo_align;
        corp(1, "Star Traders", 0);
        // Keeps number 2 unused for the row that asks for it.
        db.corps[2] = corp_rec{};
        // Boss is the first member, so members = 5 adds mates in slots 1 to 4. Slot 5 is the
        // newcomer's, which makes 5 the largest count this layout can hold.
        for (int k = 1; k < c.members; k++) trader(k, ("Mate" + std::to_string(k)).c_str(), here, 1);
        trader(5, "Newcomer", here).alignment = c.my_align;
        me = 5;
        const std::string seen = run(std::string("J") + c.keys + "Q");
        EXPECT_TRUE(has(seen, c.answer)) << c.name << "\n" << seen;
        EXPECT_FALSE(has(seen, "Secret")) << c.name << ": the password is echoed";
        EXPECT_EQ(db.players[5].corp, c.joins ? 1 : 0) << c.name;
    }
}

// Every guess is booked on the guesser in the game files; after three, each waits
// longer, and one that would wait too long is not taken at all. The right password
// later still joins, and the count starts afresh.
TEST_F(CorpMenu, wrong_passwords_are_booked_on_the_guesser_and_each_waits_longer) {
    test_clock clock;  // waits pass at once
    tcfg.idle_secs = 0;  // the hour that passes below is no idleness of his
    trader(0, "Boss", here);
    corp(1, "Star Traders", 0);
    trader(5, "Guesser", here);
    me = 5;
    std::string keys;
    // Seven full wrong guesses. The eighth J below gets no password, because it must be turned
    // away before the question; otherwise the Q would be taken as part of the answer.
    for (int i = 0; i < 7; i++) keys += "J1\rWrong\r";
    const std::string seen = run(keys + "J1\rQ");
    size_t rejected = 0;
    for (size_t at = seen.find("Security rejects your pass."); at != std::string::npos;
         at = seen.find("Security rejects your pass.", at + 1))
        rejected++;
    EXPECT_EQ(rejected, 7u) << seen;
    // Three free, each wrong one two seconds: the fifth waits 3 s, the sixth 8, the seventh 18.
    for (const char* wait : {"takes its time with you: 3 seconds...", "takes its time with you: 8 seconds...",
                             "takes its time with you: 18 seconds..."})
        EXPECT_TRUE(has(seen, wait)) << wait << "\n" << seen;
    EXPECT_TRUE(has(seen, "Security has turned you away too often lately.  Try again in 1 minute.")) << seen;
    // Still 7: the eighth try was turned away without being counted as a guess.
    EXPECT_EQ(db.players[5].corp_pw_attempts, 7);
    // Covers the whole minute announced above, so the next try is accepted without being turned
    // away.
    clock.advance(60);
    EXPECT_TRUE(has(run("J1\rSecret\rQ"), "Welcome to Star Traders.\n"));
    EXPECT_EQ(db.players[5].corp, 1);
    EXPECT_EQ(db.players[5].corp_pw_attempts, 0);
    EXPECT_EQ(db.players[5].corp_pw_next_try, 0);
}

TEST_F(CorpMenu, founding_takes_the_first_free_number_and_makes_the_founder_ceo) {
    trader(0, "Boss", here);
    trader(1, "Other", here);
    // Takes number 1 under another leader, so the first free number is 2.
    corp(1, "First", 1);
    const std::string seen = run("MStar Traders\rHidden\rQ");
    EXPECT_TRUE(has(seen, "Name of your corporation? Star Traders\nCorporate password? ******\n"
                          "Corporation #2 is registered.  You are its C.E.O.\n"))
        << seen;
    const corp_rec& c = db.corps[2];
    EXPECT_EQ(c.in_use, 1);
    EXPECT_EQ(field_sv(c.name), "Star Traders");
    // The leader is stored as index plus 1, so Boss at index 0 is 1.
    EXPECT_EQ(c.ceo, 1);
    EXPECT_EQ(db.players[0].corp, 2);
    EXPECT_TRUE(corp_pw_is_digest(c));
    EXPECT_EQ(corp_pw_check(c, "Hidden"), corp_pw_ok);
    // The founding is in the daily log.
    char lines[10][news_entry_size];
    // The entry looked for is the last one read, lines[n - 1], so the count must be checked first:
    // with 0 entries that index would be -1.
    const int n = news_read(lines, 10, 1);
    ASSERT_GT(n, 0);
    EXPECT_TRUE(has(lines[n - 1], "Boss founded the corporation Star Traders.")) << lines[n - 1];
}

TEST_F(CorpMenu, founding_is_refused_when_every_number_is_taken_or_either_answer_is_empty) {
    trader(0, "Boss", here);
    // Corporation numbers start at 1 and run up to max_corps itself. Leader n sits in slot n,
    // which leaves Boss in slot 0 without a corporation and therefore allowed to found one.
    for (int32_t n = 1; n <= db.hdr.max_corps; n++) {
        trader(n, ("Ceo" + std::to_string(n)).c_str(), here);
        corp(n, "Taken", n);
    }
    EXPECT_TRUE(has(run("MAnother\rpw\rQ"), "The Hall of Records is full.\n"));
    EXPECT_EQ(db.players[0].corp, 0);
    // Frees one number, so that a full hall can no longer be the reason for a refusal. The keys
    // then try an empty name, and after it a good name with an empty password.
    db.corps[2].in_use = 0;
    const std::string seen = run("M\rMName\r\rQ");
    EXPECT_FALSE(has(seen, "registered")) << seen;
    EXPECT_EQ(db.corps[2].in_use, 0);
}

// ---- Transfers ------------------------------------------------------------------------

struct transfer_case {
    const char* name;
    const char* keys;        // the whole command, from its key
    // A pointer to the member under test, so that one loop can lay and check credits, fighters,
    // shields or mines alike.
    int32_t player_rec::*field;
    // Boss's and Clerk's amounts, also in the rows that name Far or Outsider; there they show that
    // nobody in the room was charged by mistake.
    int32_t mine_before, mate_before;
    const char* answer;
    int32_t mine_after, mate_after;
};

TEST_F(CorpMenu, transfers_move_what_fits_and_refuse_what_does_not) {
    // An empty amount means all there is: T and Enter moves Clerk's 40 fighters, giving 100 + 40 =
    // 140 and 0. The limit is the receiver's, whichever way the goods go, so Boss taking 2,000 is
    // refused on his own bays. Taking 10 credits on top of INT32_MAX - 5 would overflow by 5, and
    // neither side may change.
    const transfer_case cases[] = {
        {"give credits", "CClerk\rG500\r", &player_rec::credits, 1000, 0, "Transfer complete.\n", 500, 500},
        {"take fighters by a prefix", "FCl\rT\r", &player_rec::fighters, 100, 40, "Transfer complete.\n", 140, 0},
        {"take fighters beyond the bays", "FClerk\rT2000\r", &player_rec::fighters, 1000, 2000,
         "They can't hold that many.\n", 1000, 2000},
        {"give shields beyond the generators", "SClerk\rG50\r", &player_rec::shields, 100, 380,
         "They can't hold that many.\n", 100, 380},
        {"give Armid mines", "HClerk\rG5\r", &player_rec::armids, 10, 0, "Transfer complete.\n", 5, 5},
        {"credits the receiver cannot hold", "CClerk\rT10\r", &player_rec::credits, INT32_MAX - 5, 100,
         "They can't hold that many.\n", INT32_MAX - 5, 100},
        {"a member elsewhere", "CFar\r", &player_rec::credits, 1000, 0, "No such member here.\n", 1000, 0},
        {"somebody of another corporation", "COuts\r", &player_rec::credits, 1000, 0, "No such member here.\n", 1000,
         0},
        {"oneself", "CBoss\r", &player_rec::credits, 1000, 0, "No such member here.\n", 1000, 0},
        {"zero", "CClerk\rG0\r", &player_rec::credits, 1000, 0, "How many? [1,000] 0\n", 1000, 0},
        {"neither give nor take", "CClerk\rQ", &player_rec::credits, 1000, 0, "(G)ive or (T)ake? Q\n", 1000, 0},
    };
    for (const transfer_case& c : cases) {
        player_rec& boss = trader(0, "Boss", here);
        player_rec& clerk = trader(1, "Clerk", here, 1);
        trader(2, "Far", there, 1);
        trader(3, "Outsider", here, 2);
        corp(1, "Star Traders", 0);
        corp(2, "Rivals", 3);
        // Set before the row's own amounts, which then overwrite whichever field is under test. In
        // the mine row 45 limpets and 5 Armid mines make exactly 50.
        clerk.armids = 0;
        clerk.limpets = 45;  // room for 5 more mines in a Merchant Cruiser
        boss.*c.field = c.mine_before;
        clerk.*c.field = c.mate_before;
        me = 0;
        const std::string seen = run(std::string(c.keys) + "Q");
        EXPECT_TRUE(has(seen, c.answer)) << c.name << "\n" << seen;
        EXPECT_EQ(db.players[0].*c.field, c.mine_after) << c.name;
        EXPECT_EQ(db.players[1].*c.field, c.mate_after) << c.name;
    }
}

// ---- The C.E.O.'s keys, leaving and dissolution -------------------------------------

TEST_F(CorpMenu, ceo_drops_a_member_who_is_told_by_mail) {
    trader(0, "Boss", here);
    trader(1, "Clerk", there, 1);
    trader(2, "Outsider", here);
    corp(1, "Star Traders", 0);
    // The C.E.O. cannot drop himself, and an outsider in the same sector is no member. Clerk is
    // dropped although he is in another sector, so unlike a transfer this needs no meeting.
    const std::string seen = run("RBoss\rROuts\rRClerk\rQ");
    EXPECT_TRUE(has(seen, "Drop which member? Boss\nNot a member.\n")) << seen;
    EXPECT_TRUE(has(seen, "Drop which member? Outs\nNot a member.\n")) << seen;
    EXPECT_TRUE(has(seen, "Drop which member? Clerk\nMember dropped.\n")) << seen;
    EXPECT_EQ(db.players[1].corp, 0);
    mail_rec box[4];
    ASSERT_EQ(mail_read_all(1, box, 4, nullptr), 1);
    EXPECT_EQ(field_sv(box[0].from), "Boss");
    EXPECT_EQ(field_sv(box[0].text), "You have been dropped from the corporation.");
    // The notice carries the C.E.O.'s name but is marked as the system's, where a memo he writes
    // himself has 0 here.
    EXPECT_EQ(box[0].from_system, 1);
}

TEST_F(CorpMenu, memo_reaches_every_member_but_the_ceo) {
    trader(0, "Boss", here);
    trader(1, "Clerk", there, 1);
    // Both members are away from Boss, in two different sectors, so the memo cannot depend on who
    // is present.
    trader(2, "Mate", 3, 1);
    trader(3, "Outsider", here);
    corp(1, "Star Traders", 0);
    EXPECT_TRUE(has(run("TMeet at the dock\rQ"), "Memo text: Meet at the dock\nMemo sent.\n"));
    mail_rec box[4];
    for (int idx : {1, 2}) {
        ASSERT_EQ(mail_read_all(idx, box, 4, nullptr), 1) << idx;
        EXPECT_EQ(field_sv(box[0].text), "Meet at the dock");
        EXPECT_EQ(box[0].from_system, 0);
    }
    EXPECT_EQ(mail_read_all(0, box, 4, nullptr), 0);
    EXPECT_EQ(mail_read_all(3, box, 4, nullptr), 0);
}

TEST_F(CorpMenu, ceo_changes_the_password_silently) {
    trader(0, "Boss", here);
    corp(1, "Star Traders", 0);
    const std::string seen = run("PNewWord\rQ");
    // The next menu follows the masked answer directly, with no message of success or failure
    // between them.
    EXPECT_TRUE(has(seen, "New password? *******\n\n<< Corporate Menu >>")) << seen;
    // corp_pw_ok, as opposed to corp_pw_ok_plain, also shows that the new password was stored in
    // digest form.
    EXPECT_EQ(corp_pw_check(db.corps[1], "NewWord"), corp_pw_ok);
    EXPECT_EQ(corp_pw_check(db.corps[1], "Secret"), corp_pw_refused);
    run("P\rQ");  // an empty answer changes nothing
    EXPECT_EQ(corp_pw_check(db.corps[1], "NewWord"), corp_pw_ok);
}

TEST_F(CorpMenu, a_member_resigns_and_the_corporation_stays) {
    trader(0, "Boss", here);
    trader(1, "Clerk", here, 1);
    corp(1, "Star Traders", 0);
    me = 1;
    // One session, two tries: X answered N returns to the menu with nothing changed, X answered Y
    // resigns, and Q leaves.
    const std::string seen = run("XNXYQ");
    EXPECT_TRUE(has(seen, "Leave the corporation? No\n\n<< Corporate Menu >>")) << seen;
    // The warning about dissolving is for the C.E.O. alone; an ordinary member gets the bare
    // question.
    EXPECT_FALSE(has(seen, "C.E.O.:")) << seen;
    EXPECT_TRUE(has(seen, "Leave the corporation? Yes\nYou resign from the corporation.\n")) << seen;
    EXPECT_EQ(db.players[1].corp, 0);
    EXPECT_EQ(db.corps[1].in_use, 1);
    EXPECT_EQ(db.players[0].corp, 1);
}

TEST_F(CorpMenu, ceo_leaving_dissolves_and_everything_corporate_turns_mercenary_or_unclaimed) {
    trader(0, "Boss", here);
    trader(1, "Clerk", there, 1);
    trader(2, "Outsider", here, 2);
    corp(1, "Star Traders", 0);
    corp(2, "Rivals", 2);
    db.players[5] = player_rec{};
    // Number 1 becomes the first free one again, so a slot still holding it would count as a
    // member of whichever corporation is founded next.
    db.players[5].corp = 1;  // a free slot still naming the corporation
    sector_rec& s = db.sectors[here];
    s.fighters = 300;
    s.fig_owner = owner_corp_base + 1;
    s.armids = 7;
    s.armid_owner = owner_corp_base + 1;
    s.limpets = 4;
    s.limpet_owner = owner_corp_base + 1;
    db.sectors[there].fighters = 50;
    db.sectors[there].fig_owner = owner_corp_base + 2;  // the other corporation's
    fresh_planet(0, there).owner = owner_corp_base + 1;
    // Owner 1 is Boss in person (index 0 plus 1). His private planet must stay his, though he led
    // the corporation.
    fresh_planet(1, there).owner = 1;
    // After Y Boss has no corporation, yet he is still in the menu and needs the Q to leave.
    const std::string seen = run("XYQ");
    // What one key ends is said before the question, not after.
    EXPECT_TRUE(has(seen, "You are its C.E.O.: leaving dissolves the corporation.  Its members are freed,\n"
                          "its fighters and mines turn mercenary and its planets are left unclaimed.\n"
                          "Leave the corporation? Yes\nThe corporation is dissolved.  Its fighters turn mercenary.\n"))
        << seen;
    EXPECT_EQ(db.corps[1].in_use, 0);
    for (int idx : {0, 1, 5}) EXPECT_EQ(db.players[idx].corp, 0) << idx;
    EXPECT_EQ(db.players[2].corp, 2);
    EXPECT_EQ(s.fig_owner, owner_rogue);
    EXPECT_EQ(s.armid_owner, owner_rogue);
    EXPECT_EQ(s.limpet_owner, owner_corp_base + 1);
    EXPECT_EQ(db.sectors[there].fig_owner, owner_corp_base + 2);
    EXPECT_EQ(db.planets[0].owner, owner_nobody);
    EXPECT_EQ(db.planets[1].owner, 1);
    EXPECT_EQ(owner_friendly(s.fig_owner, 1), 0);  // the former member meets them as hostile
    char lines[10][news_entry_size];
    const int n = news_read(lines, 10, 1);
    ASSERT_GT(n, 0);
    EXPECT_TRUE(has(lines[n - 1], "The corporation Star Traders was dissolved.")) << lines[n - 1];
}

}  // namespace
