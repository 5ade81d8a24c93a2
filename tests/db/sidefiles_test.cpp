// Explored-sector bitmaps, mail slots, the event ring and the daily log.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "db/db.h"
#include "db/sidefiles.h"
#include "platform/platform.h"
#include "support/temp_game.h"

namespace {

// Each test starts with a fresh small game, open and unlocked, in its own directory. sz holds the
// sizes that game was made with, so tests take their limits from it. TearDown closes the game even
// when the test has closed it already, so db_close must bear a second call.
class SideFiles : public ::testing::Test {
protected:
    temp_game_dir dir;
    small_game_sizes sz;
    // A test that needs other sizes closes the game, changes sz and calls this again. The sector
    // count is the exception: it is set from the argument on each call, so a value put into
    // sz.sectors beforehand is lost.
    void open_game(int32_t sectors = 20) {
        sz.sectors = sectors;
        ASSERT_EQ(make_small_game(dir.path, sz), 0);
    }
    void SetUp() override { open_game(); }
    void TearDown() override { db_close(); }
    std::vector<unsigned char> file(const char* name) { return read_file_bytes(dir.file(name)); }
};

event_rec event_slot(const std::vector<unsigned char>& ring, int slot) {
    event_rec e{};
    // Slot n is there only if the file holds n + 1 whole records. For a shorter ring the result
    // stays all zero, and its seq of 0 matches none of the events the tests expect.
    if (ring.size() >= (slot + 1) * sizeof e) std::memcpy(&e, ring.data() + slot * sizeof e, sizeof e);
    return e;
}

std::string today_line(const char* text) {
    char buf[300];
    // The line is the date in eight digits, a space, the text and a newline. Tests that look at
    // the text alone therefore skip 9 characters.
    std::snprintf(buf, sizeof buf, "%08d %s\n", plat_today(), text);
    return buf;
}

void write_text(const std::string& path, const std::string& text) {
    write_file_bytes(path, std::vector<unsigned char>(text.begin(), text.end()));
}

}  // namespace

// ---- Explored sectors ----------------------------------------------------

TEST_F(SideFiles, explored_regions_are_126_bytes_apart_for_a_thousand_sectors) {
    db_close();
    sz.players = 8;
    open_game(1000);
    // expl_set gives back whether the sector was marked before, so a first visit returns 0. A
    // sector s sits in byte s / 8, bit s % 8, of its trader's region.
    EXPECT_EQ(expl_set(3, 1000), 0);  // byte 125 of trader 3's region, bit 0
    EXPECT_EQ(expl_set(3, 13), 0);    // byte 1, bit 5
    auto f = file(fn_expl);
    // A region has (1000 + 8) / 8 = 126 bytes, since bit 0 is kept for sector 0. Trader 3's region
    // starts at 3 * 126 = 378, and the file ends right after it although the table has 8 traders.
    ASSERT_EQ(f.size(), 378u + 126u);
    EXPECT_EQ(f[378 + 125], 0x01);
    EXPECT_EQ(f[378 + 1], 0x20);
    // Writing trader 3 first leaves the regions of traders 0 to 2 as zeros, which read as nothing
    // explored.
    for (size_t i = 0; i < 378; i++) ASSERT_EQ(f[i], 0) << i;

    EXPECT_EQ(expl_get(3, 1000), 1);
    EXPECT_EQ(expl_get(2, 1000), 0);  // another trader's region, past the file end
    EXPECT_EQ(expl_get(3, 13), 1);    // region reloaded from the file
    EXPECT_EQ(expl_count(3), 2);
}

TEST_F(SideFiles, explored_sectors_outside_the_universe_or_table_are_never_touched) {
    EXPECT_EQ(expl_set(0, 0), 0);
    EXPECT_EQ(expl_set(0, sz.sectors + 1), 0);
    // As a plain offset, sector -8 would be byte -1, in front of the region, so negative numbers
    // must be refused before any division.
    EXPECT_EQ(expl_set(0, -8), 0);
    EXPECT_EQ(expl_set(-1, 5), 0);
    EXPECT_EQ(expl_set(sz.players, 5), 0);
    // None of the refused calls may write, not even zeros: a single write would have made the file
    // longer than 0.
    EXPECT_EQ(file(fn_expl).size(), 0u);
    EXPECT_EQ(expl_get(0, 0), 0);
    EXPECT_EQ(expl_get(0, sz.sectors + 1), 0);
    EXPECT_EQ(expl_count(sz.players), 0);
    EXPECT_EQ(expl_load(-1), 0);
    expl_clear(sz.players);
    EXPECT_EQ(file(fn_expl).size(), 0u);
}

TEST_F(SideFiles, marking_an_explored_sector_again_writes_nothing) {
    EXPECT_EQ(expl_set(1, 9), 0);
    // The file loses the bit behind the cache's back: a second set must not
    // write, so the file stays as it is.
    auto f = file(fn_expl);
    // With 20 sectors a region is 28 / 8 = 3 bytes, so trader 1's starts at byte 3. Sector 9 is in
    // byte 1 of it, which is f[4].
    int B = (sz.sectors + 8) / 8;
    f[B + 1] = 0;
    write_file_bytes(dir.file(fn_expl), f);
    // The answer comes from the cached region, where the bit is still set. Had expl_set read the
    // file again, it would have found 0 and written the bit back.
    EXPECT_NE(expl_set(1, 9), 0);
    EXPECT_EQ(file(fn_expl)[B + 1], 0);
}

TEST_F(SideFiles, clearing_a_trader_forgets_his_sectors_in_file_and_cache) {
    for (int s : {1, 2, 3, 20}) expl_set(2, s);
    expl_set(1, 4);
    EXPECT_EQ(expl_count(2), 4);
    expl_clear(2);
    EXPECT_EQ(expl_count(2), 0);
    EXPECT_EQ(expl_get(2, 20), 0);
    EXPECT_EQ(expl_count(1), 1);
    // Counting trader 1 has moved the cache to his region, so this load reads trader 2's region
    // from the file and shows that the clearing reached it. The result is the size of a region in
    // bytes, here 3.
    EXPECT_EQ(expl_load(2), (sz.sectors + 8) / 8);
    EXPECT_EQ(expl_count(2), 0);
}

TEST_F(SideFiles, clearing_many_traders_at_once_forgets_exactly_theirs) {
    // Traders 0-4 have explored; 1, 2 and 4 leave (2 is the one cached), and 5,
    // whose region lies past the end of the file, leaves too: the file does not
    // grow for him.
    for (int t = 0; t < 5; t++) expl_set(t, 3 + t);
    expl_load(2);
    const auto before = file(fn_expl);
    // The list is indexed by player number, which is the trader's index plus one. Entry 0 names
    // nobody, hence the extra element and the t + 1 below.
    std::vector<uint8_t> gone(static_cast<size_t>(sz.players) + 1, 0);
    for (int t : {1, 2, 4, 5}) gone[t + 1] = 1;
    expl_clear_for(gone.data(), static_cast<int32_t>(gone.size()));
    EXPECT_EQ(file(fn_expl).size(), before.size());
    EXPECT_EQ(expl_get(2, 5), 0);  // the cache
    for (int t = 0; t < 5; t++) {
        expl_load(t);
        EXPECT_EQ(expl_count(t), gone[t + 1] ? 0 : 1) << "trader " << t;
    }
    EXPECT_EQ(expl_count(5), 0);
    expl_clear_for(nullptr, 3);  // nothing named: nothing happens
    gone.assign(gone.size(), 1);
    // With n = 1 only entry 0 is looked at, and that is no trader, so trader 0 (player number 1)
    // keeps his sector although his entry is set. With n = 2 he is cleared, and trader 3 (number
    // 4) is still out of reach.
    expl_clear_for(gone.data(), 1);  // only player numbers below n count
    EXPECT_EQ(expl_count(0), 1);
    expl_clear_for(gone.data(), 2);
    EXPECT_EQ(expl_count(0), 0);
    EXPECT_EQ(expl_count(3), 1);
}

// ---- Mail ------------------------------------------------------------------

TEST_F(SideFiles, read_mail_slots_are_reused_lowest_first) {
    mail_send(1, "Alpha", "one", 0);
    mail_send(2, "Beta", "two", 0);
    mail_send(1, "Gamma", "three", 1);
    mail_send(1, "Delta", "four", 0);
    EXPECT_EQ(mail_count_unread(1), 3);
    EXPECT_EQ(db.locked, 0);

    // This frees slots 0, 2 and 3; slot 1 holds the letter to trader 2 and stays. The next three
    // letters go into the gaps in that order, and the file keeps its four records.
    mail_mark_read(1);
    EXPECT_EQ(mail_count_unread(1), 0);
    EXPECT_EQ(mail_count_unread(2), 1);

    for (const char* t : {"a", "b", "c"}) mail_send(3, "Sys", t, 1);
    mail_rec box[10]{};
    int32_t slots[10];
    ASSERT_EQ(mail_read_all(3, box, 10, slots), 3);
    EXPECT_EQ(slots[0], 0);
    EXPECT_EQ(slots[1], 2);
    EXPECT_EQ(slots[2], 3);
    EXPECT_STREQ(box[0].text, "a");
    // Letters store the player number, so trader 3 is 4 here, while the mail functions take the
    // index.
    EXPECT_EQ(box[0].to, 4);
    EXPECT_EQ(box[0].from_system, 1);
    EXPECT_EQ(file(fn_mail).size(), 4u * sizeof(mail_rec));
}

TEST_F(SideFiles, mail_freed_by_another_node_or_for_removed_traders_is_reused_lowest_first) {
    for (int k = 0; k < 6; k++) mail_send(k % 3, "Sys", "x", 1);  // slots 0..5 to traders 0,1,2,0,1,2
    // Another node reads trader 1's mail (slots 1 and 4): this node's next
    // message must still take slot 1, not carry on after slot 5.
    pid_t pid = fork();
    if (pid == 0) {
        int rc = db_open(dir.path.c_str()) == 0 ? 0 : 1;
        mail_mark_read(1);
        // _exit ends the child without TearDown or the destructors, which belong to the parent
        // that goes on using the same directory.
        _exit(rc);
    }
    int st = 0;
    ASSERT_EQ(waitpid(pid, &st, 0), pid);
    ASSERT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
    mail_send(4, "Sys", "y", 1);
    int32_t slots[10];
    mail_rec box[10]{};
    ASSERT_EQ(mail_read_all(4, box, 10, slots), 1);
    EXPECT_EQ(slots[0], 1);

    // Traders 0 and 2 leave together: one pass frees their four slots, nobody else's.
    uint8_t gone[4] = {0, 1, 0, 1};  // by player number
    // Player numbers 1 and 3 are traders 0 and 2, who hold slots 0, 3, 2 and 5. Slot 4 is free
    // since the other node's reading and slot 1 holds the letter to trader 4, so the next five
    // letters get 0, 2, 3, 4 and 5.
    mail_drop_for(gone, 4);
    EXPECT_EQ(mail_count_unread(0) + mail_count_unread(2), 0);
    EXPECT_EQ(mail_count_unread(4), 1);
    for (int k = 0; k < 5; k++) mail_send(5, "Sys", "z", 1);
    ASSERT_EQ(mail_read_all(5, box, 10, slots), 5);
    const int32_t expect[5] = {0, 2, 3, 4, 5};
    for (int k = 0; k < 5; k++) EXPECT_EQ(slots[k], expect[k]) << k;
    EXPECT_EQ(file(fn_mail).size(), 6u * sizeof(mail_rec));
}

TEST_F(SideFiles, mail_fields_are_cut_to_size_and_bad_recipients_refused) {
    std::string longname(60, 'N'), longtext(400, 'T');
    EXPECT_EQ(mail_send(0, longname.c_str(), longtext.c_str(), 0), 0);
    EXPECT_EQ(mail_send(-1, "x", "y", 0), -1);
    EXPECT_EQ(mail_send(sz.players, "x", "y", 0), -1);
    // Null for name and text is accepted and stored as an empty string; only the recipient can
    // make these calls fail.
    EXPECT_EQ(mail_send(0, nullptr, nullptr, 0), 0);
    mail_rec box[4]{};
    ASSERT_EQ(mail_read_all(0, box, 4), 2);
    EXPECT_EQ(std::strlen(box[0].from), 23u);
    EXPECT_EQ(std::strlen(box[0].text), 159u);
    EXPECT_STREQ(box[1].text, "");
    // The third argument limits how many letters are copied, so a box with room for one gets one
    // although two are waiting.
    EXPECT_EQ(mail_read_all(0, box, 1), 1);
}

TEST_F(SideFiles, mail_text_without_a_terminator_in_the_file_is_cut_on_reading) {
    mail_rec raw;
    // Filling the whole record with Z leaves neither text field with a NUL, so reading past a
    // field's end would show up as a longer string. The fields that decide whose unread letter it
    // is are set afterwards; to = 2 is trader 1.
    std::memset(&raw, 'Z', sizeof raw);
    raw.in_use = 1;
    raw.read = 0;
    raw.to = 2;
    write_file_bytes(dir.file(fn_mail), std::vector<unsigned char>(
                                            reinterpret_cast<unsigned char*>(&raw),
                                            reinterpret_cast<unsigned char*>(&raw + 1)));
    mail_rec box[2]{};
    int32_t slots[2];
    ASSERT_EQ(mail_read_all(1, box, 2, slots), 1);
    EXPECT_EQ(std::strlen(box[0].from), 23u);
    EXPECT_EQ(std::strlen(box[0].text), 159u);
    // The copy in box was given its terminators on reading and so differs from the bytes in the
    // file. The check that the slot still holds the letter shown must not take that for another
    // letter.
    EXPECT_EQ(mail_mark_read(1, box, slots, 1), 1);  // what was shown can still be deleted
    EXPECT_EQ(mail_count_unread(1), 0);
}

TEST_F(SideFiles, marking_shown_mail_keeps_what_the_reader_never_saw) {
    mail_send(4, "A", "first", 0);
    mail_send(4, "B", "second", 0);
    mail_send(4, "C", "third", 0);
    mail_rec box[10]{};
    int32_t slots[10];
    ASSERT_EQ(mail_read_all(4, box, 10, slots), 3);

    mail_send(4, "D", "arrived while reading", 0);  // after the listing
    // The reader stopped after two; the third was never shown.
    EXPECT_EQ(mail_mark_read(4, box, slots, 2), 2);

    ASSERT_EQ(mail_read_all(4, box, 10, slots), 2);
    EXPECT_STREQ(box[0].text, "third");
    EXPECT_STREQ(box[1].text, "arrived while reading");
}

TEST_F(SideFiles, marking_shown_mail_spares_a_slot_that_was_reused_meanwhile) {
    mail_send(4, "A", "old", 0);
    mail_rec box[4]{};
    int32_t slots[4];
    ASSERT_EQ(mail_read_all(4, box, 4, slots), 1);
    mail_mark_read(4);           // deleted elsewhere (another node's reading)
    mail_send(4, "E", "new", 0); // takes the same slot
    // The slot number is right but the letter in it is another one, so the slot alone is not
    // enough: it must still hold what box shows, or a letter nobody read would be lost.
    EXPECT_EQ(mail_mark_read(4, box, slots, 1), 0);
    // Slot numbers outside the mail file are passed over without freeing anything.
    int32_t bad_slots[2] = {-5, 999999};
    EXPECT_EQ(mail_mark_read(4, box, bad_slots, 2), 0);
    ASSERT_EQ(mail_read_all(4, box, 4), 1);
    EXPECT_STREQ(box[0].text, "new");
}

TEST_F(SideFiles, mail_helpers_keep_a_callers_lock) {
    db_lock();
    mail_send(0, "x", "y", 0);
    // A mail function takes the lock only if the caller does not hold it, and then leaves it as it
    // was. If it unlocked here, the rest of the caller's change would run without the lock.
    EXPECT_EQ(db.locked, 1);
    mail_mark_read(0);
    EXPECT_EQ(db.locked, 1);
    db_unlock();
    EXPECT_EQ(mail_count_unread(0), 0);
}

TEST_F(SideFiles, one_trader_holds_no_more_than_his_share_of_the_mail_file) {
    db_close();
    sz.players = 200;  // 65536 slots / 200 traders: 327 letters each
    open_game();
    const int32_t share = mail_share();
    ASSERT_EQ(share, 327);
    // The share is counted per sender over all recipients: 65536 / 200 is 327 after rounding down,
    // spread as 109 letters to each of traders 0, 1 and 2. Trader 3 has none of them, yet the next
    // letter to him is refused.
    for (int i = 0; i < share; i++) ASSERT_EQ(mail_send(i % 3, "Spammer", "buy now", 0), 0) << i;
    EXPECT_EQ(mail_send(3, "Spammer", "buy now", 0), mail_over_share);
    // Others, and the game itself under any name, still get through.
    EXPECT_EQ(mail_send(3, "Honest", "hello", 0), 0);
    EXPECT_EQ(mail_send(3, "Spammer", "system notice", 1), 0);
    // Letters read free his share again.
    mail_mark_read(0);
    EXPECT_EQ(mail_send(3, "Spammer", "sorry", 0), 0);
}

// ---- Events ----------------------------------------------------------------

TEST_F(SideFiles, event_513_replaces_event_1_in_slot_1) {
    // An event goes into slot number % 512, so 512 lands in slot 0 and 513 in slot 1, over event
    // 1. Event 2 is the oldest one left.
    for (int i = 1; i <= 513; i++) evt_post(evt_sector, 5, 1, "event %d", i);
    auto ring = file(fn_evnt);
    EXPECT_EQ(ring.size(), 512u * sizeof(event_rec));
    event_rec e = event_slot(ring, 1);
    EXPECT_EQ(e.seq, 513);
    EXPECT_EQ(e.kind, evt_sector);
    EXPECT_EQ(e.target, 5);
    EXPECT_EQ(e.sender, 1);
    EXPECT_STREQ(e.text, "event 513");
    EXPECT_EQ(event_slot(ring, 2).seq, 2);
    game_hdr h;
    // The header is read from the file while the game is still open: each post has to write the
    // counter out, as other nodes learn from it that there is something new.
    std::memcpy(&h, file(fn_game).data(), sizeof h);
    EXPECT_EQ(h.evt_seq, 513);
}

TEST_F(SideFiles, chat_never_overwrites_an_alert_its_trader_in_the_game_has_not_passed) {
    // The first row is the case where chat must wait. Each of the others changes one condition of
    // it, which is enough to let chat through.
    struct row {
        const char* what;
        uint8_t online;
        int32_t heartbeat_age;
        int32_t seen;  // his evt_seen, relative to the alert's number
        bool chat_waits;
    };
    const row rows[] = {
        {"unseen by a trader in the game", 1, 10, -1, true},
        {"already passed by his node", 1, 10, 0, false},
        {"for a trader who left", 0, 10, -1, false},
        {"for a node that stopped beating", 1, 300, -1, false},
    };
    for (const row& r : rows) {
        // Target 2 is a player number and means db.players[1], the trader set up below. The
        // alert's number is kept because the ring goes on from row to row, so the limits are
        // counted from it.
        const int32_t alert = evt_post(evt_personal, 2, 1, "You are under attack!");
        db_lock();
        player_rec& p = db.players[1];
        p.in_use = 1;
        p.online = r.online;
        p.heartbeat = plat_now() - r.heartbeat_age;
        p.evt_seen = alert + r.seen;
        db_dirty_pl(1);
        db_unlock();
        // This posts 510 lines, up to alert + 510. A reader who is behind resumes at the newest
        // number minus 510, which is then still the alert; one line more would move that point to
        // alert + 1.
        for (int i = 1; i < evt_slots - 1; i++) ASSERT_NE(evt_post(evt_fedcomm, 0, 1, "chat %d", i), 0) << r.what;
        // The next line would leave a node that has not looked since the alert
        // catching up from the event after it.
        EXPECT_EQ(evt_post(evt_fedcomm, 0, 1, "one too many") == 0, r.chat_waits) << r.what;
        EXPECT_EQ(evt_post(evt_tavern, 0, 1, "one too many") == 0, r.chat_waits) << r.what;
        if (r.chat_waits) {
            // What the game itself tells still goes on, and takes the slot; chat follows.
            EXPECT_NE(evt_post(evt_sector, 5, 1, "a ship arrives"), 0);
            EXPECT_NE(evt_post(evt_radio, 7, 1, "chat again"), 0);
        }
    }
}

TEST_F(SideFiles, a_reader_far_behind_resumes_at_the_oldest_event_still_held) {
    for (int i = 1; i <= 1000; i++) evt_post(evt_global, 0, 0, "e%d", i);
    int32_t last = 100;
    event_rec out[64];
    // The reader asks for 101, which is long overwritten, and is moved to 1000 - 510 = 490. The
    // ring still has 489 too, but that is the slot the next post overwrites, so it is not handed
    // out.
    ASSERT_EQ(evt_fetch(&last, out, 1), 1);
    EXPECT_EQ(out[0].seq, 490);
    EXPECT_EQ(last, 490);

    std::vector<int32_t> seen = {490};
    int32_t n;
    while ((n = evt_fetch(&last, out, 64)) > 0) {
        for (int i = 0; i < n; i++) seen.push_back(out[i].seq);
        // After the first event 510 remain: seven full fetches of 64 and a last one of 62. A fetch
        // that is not full means the reader has caught up.
        if (n < 64) break;
    }
    ASSERT_EQ(seen.size(), 511u);
    for (size_t i = 0; i < seen.size(); i++) ASSERT_EQ(seen[i], static_cast<int32_t>(490 + i));
    EXPECT_EQ(last, 1000);
    EXPECT_EQ(evt_fetch(&last, out, 64), 0);
}

TEST_F(SideFiles, a_reader_ahead_of_the_ring_continues_from_the_newest_event) {
    for (int i = 1; i <= 10; i++) evt_post(evt_global, 0, 0, "e%d", i);
    int32_t last = 5000;
    event_rec out[8];
    // A position beyond the counter, such as one kept from an earlier game, is set back to the
    // newest number without delivering anything. Left at 5000, the reader would miss everything up
    // to that number.
    EXPECT_EQ(evt_fetch(&last, out, 8), 0);
    EXPECT_EQ(last, 10);
    evt_post(evt_radio, 7, 2, "%s", "hello");
    ASSERT_EQ(evt_fetch(&last, out, 8), 1);
    EXPECT_EQ(out[0].seq, 11);
    EXPECT_STREQ(out[0].text, "hello");
}

TEST_F(SideFiles, events_are_not_fetched_inside_a_lock_and_posting_keeps_the_lock) {
    int32_t last = 0;
    event_rec out[4];
    db_lock();
    EXPECT_EQ(evt_post(evt_hail, 2, 1, "hi"), 1);
    EXPECT_EQ(db.locked, 1);
    // Inside the lock the fetch gives nothing and leaves last alone, so the event is not lost: the
    // same call after db_unlock delivers it.
    EXPECT_EQ(evt_fetch(&last, out, 4), 0);
    EXPECT_EQ(last, 0);
    db_unlock();
    ASSERT_EQ(evt_fetch(&last, out, 4), 1);
    EXPECT_EQ(out[0].kind, evt_hail);
}

TEST_F(SideFiles, overwritten_or_damaged_event_slots_are_skipped) {
    std::string big(400, 'x');
    for (int i = 1; i <= 3; i++) evt_post(evt_global, 0, 0, "%s", big.c_str());
    auto ring = file(fn_evnt);
    std::memset(ring.data() + 2 * sizeof(event_rec), 0, sizeof(int32_t));  // slot 2: seq 0
    // The text field starts at byte 16 of the record and is 176 bytes long. Filling all of it
    // removes the NUL, so the reader has to cut the text to 175 characters itself.
    std::memset(ring.data() + 3 * sizeof(event_rec) + 16, 'y', 176);         // no terminator
    write_file_bytes(dir.file(fn_evnt), ring);
    int32_t last = 0;
    event_rec out[4];
    ASSERT_EQ(evt_fetch(&last, out, 4), 2);
    EXPECT_EQ(out[0].seq, 1);
    EXPECT_EQ(std::strlen(out[0].text), 175u);
    EXPECT_EQ(out[1].seq, 3);
    EXPECT_EQ(std::strlen(out[1].text), 175u);
    // The position moves past the damaged slot as well; otherwise the reader would come back to
    // event 2 on each fetch.
    EXPECT_EQ(last, 3);
}

TEST_F(SideFiles, event_slots_past_the_end_of_a_cut_ring_are_skipped) {
    for (int i = 1; i <= 5; i++) evt_post(evt_global, 0, 0, "e%d", i);
    auto ring = file(fn_evnt);
    ring.resize(3 * sizeof(event_rec) + sizeof(event_rec) / 2);  // slot 3 half there, 4 and 5 gone
    write_file_bytes(dir.file(fn_evnt), ring);
    int32_t last = 0;
    event_rec out[8];
    ASSERT_EQ(evt_fetch(&last, out, 8), 2);
    EXPECT_STREQ(out[0].text, "e1");
    EXPECT_STREQ(out[1].text, "e2");
    // Events 3 to 5 cannot be read in full, yet the reader counts as having passed them and will
    // not ask for them again.
    EXPECT_EQ(last, 5);
}

TEST_F(SideFiles, a_negative_event_counter_starts_again_inside_the_ring) {
    db_lock();
    // In C++ the remainder of a negative number is negative, so a counter below zero would give a
    // slot in front of the file. Posting starts again at 1 instead, and a reader with a negative
    // position gets that event too.
    db.hdr.evt_seq = -7;
    db_dirty_hdr();
    db_unlock();
    EXPECT_EQ(evt_post(evt_global, 0, 0, "x"), 1);
    int32_t last = -100;
    event_rec out[2];
    ASSERT_EQ(evt_fetch(&last, out, 2), 1);
    EXPECT_EQ(out[0].seq, 1);
}

// ---- Daily log -----------------------------------------------------------

TEST_F(SideFiles, news_read_keeps_the_most_recent_lines_in_order) {
    std::string log = "19990101 a line from long ago\n";
    for (int i = 1; i <= 100; i++) log += today_line(("entry " + std::to_string(i)).c_str());
    write_text(dir.file(fn_news), log);
    static char out[60][news_entry_size];
    // The arguments are the room in out and the age limit in days. With 100 recent lines and room
    // for 60, the first 40 drop out and the rest stay in file order, starting with entry 41.
    ASSERT_EQ(news_read(out, 60, 2), 60);
    EXPECT_EQ(std::string(out[0]).substr(9), "entry 41");
    EXPECT_EQ(std::string(out[59]).substr(9), "entry 100");
    static char few[200][news_entry_size];
    EXPECT_EQ(news_read(few, 200, 2), 100);
}

TEST_F(SideFiles, news_lines_without_text_or_too_old_are_skipped) {
    char yesterday[16];
    int y, m, d;
    plat_localtime(plat_now() - 86400, &y, &m, &d, nullptr, nullptr, nullptr);
    std::snprintf(yesterday, sizeof yesterday, "%04d%02d%02d", y, m, d);
    plat_localtime(plat_now() - 3 * 86400, &y, &m, &d, nullptr, nullptr, nullptr);
    char old[16];
    std::snprintf(old, sizeof old, "%04d%02d%02d", y, m, d);
    // The buffer of today_line holds 299 characters: the date, a space and 290 of the 500 Ls. The
    // newline is cut off too, so the text that follows in the file continues this line.
    std::string longline = today_line(std::string(500, 'L').c_str());
    // The first two lines have a date with nothing or only a blank after it and are dropped.
    // Blanks in front of a date do no harm: the third line is kept and comes back starting with
    // its date.
    write_text(dir.file(fn_news), today_line("") + today_line(" ") + "  \t" + today_line("x") +
                                      std::string(yesterday) + " yesterday's news\r\n" +
                                      std::string(old) + " three days ago\n" + longline +
                                      "garbage line without a date\n");
    static char out[20][news_entry_size];
    int32_t n = news_read(out, 20, 2);
    ASSERT_EQ(n, 3);
    EXPECT_EQ(std::string(out[0]).substr(8), " x");
    EXPECT_EQ(std::string(out[1]), std::string(yesterday) + " yesterday's news");
    EXPECT_EQ(std::strlen(out[2]), 159u);  // first piece of the long line, cut to the entry
    // A limit of 1 still includes yesterday, while 0 leaves only the two entries of today.
    EXPECT_EQ(news_read(out, 20, 1), 3);
    EXPECT_EQ(news_read(out, 20, 0), 2);
}

TEST_F(SideFiles, news_add_appends_one_dated_line_per_entry) {
    std::filesystem::remove(dir.file(fn_news));
    static char out[4][news_entry_size];
    EXPECT_EQ(news_read(out, 4, 7), 0);
    news_add("%s destroyed %d ships", "Kirk", 3);
    // A line break inside an entry would start a line with no date, so it is replaced by a space.
    // Each such character gives its own space, which is why \r\n turns into two of them below.
    news_add("two\nlines");
    auto text = file(fn_news);
    EXPECT_EQ(std::string(text.begin(), text.end()),
              today_line("Kirk destroyed 3 ships") + today_line("two lines"));
    EXPECT_EQ(news_read(out, 4, 7), 2);
    // Many at once: the same lines, in order, as one entry each.
    news_add_all({"three", "four\r\nfive", std::string(250, 'x')});
    text = file(fn_news);
    EXPECT_EQ(std::string(text.begin(), text.end()),
              today_line("Kirk destroyed 3 ships") + today_line("two lines") + today_line("three") +
                  today_line("four  five") + today_line(std::string(199, 'x').c_str()));
    // An empty list leaves the file as it is, without even an empty dated line.
    news_add_all({});
    EXPECT_EQ(file(fn_news), text);
}

TEST_F(SideFiles, side_files_that_cannot_be_opened_read_as_empty) {
    db_close();
    temp_game_dir other;
    // A directory cannot be opened as a file (a game that has one is never opened,
    // but the game being made in it still is, without those two files).
    std::filesystem::create_directory(other.file(fn_mail));
    std::filesystem::create_directory(other.file(fn_evnt));
    ASSERT_EQ(make_small_game(other.path), 0);
    // With no file behind them, the calls report failure in their own way: -1 for a letter, 0 as
    // the number of an event, and 0 for counts and fetches.
    EXPECT_EQ(mail_send(0, "a", "b", 0), -1);
    EXPECT_EQ(mail_count_unread(0), 0);
    EXPECT_EQ(evt_post(evt_global, 0, 0, "x"), 0);
    int32_t last = 0;
    event_rec out[2];
    EXPECT_EQ(evt_fetch(&last, out, 2), 0);
    // The failed calls have to give the lock back as well, or the other nodes would be kept
    // waiting.
    EXPECT_EQ(db.locked, 0);
    // The second directory object goes out of scope before TearDown runs, so the game in it is
    // closed here.
    db_close();
}
