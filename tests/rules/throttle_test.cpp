// Password guessing across connections: the gaps between attempts at one target,
// and what twenty connections that guess without pause get in a minute and an hour.
#include <climits>
#include <vector>

#include "rules/password.h"
#include "rules_fixture.h"

TEST(password_throttle, the_gap_doubles_after_the_free_attempts_up_to_fifteen_minutes) {
    const struct {
        uint32_t attempts;
        int32_t gap;
    } rows[] = {{0, 0}, {1, 0}, {3, 0}, {4, 5}, {5, 10}, {6, 20}, {11, 640}, {12, 900}, {13, 900}, {65535, 900},
                {UINT32_MAX, 900}};
    for (auto r : rows) EXPECT_EQ(pw_gap_after(r.attempts), r.gap) << r.attempts;
}

TEST(password_throttle, a_booking_waits_its_turn_or_books_nothing_past_the_latest_second) {
    const int32_t now = 1'000'000;
    struct row {
        const char* name;
        uint16_t attempts;
        int32_t next_try;
        int64_t latest;
        int64_t at;             // -1: nothing booked
        uint16_t attempts_after;
        int32_t next_after;
    };
    const row rows[] = {
        {"fresh record", 0, 0, INT64_MAX, now, 1, now},
        {"fourth attempt opens the gaps", 3, 0, INT64_MAX, now, 4, now + 5},
        {"waits for the booked turn", 4, now + 5, INT64_MAX, now + 5, 5, now + 15},
        {"turn past the latest second", 6, now + 100, now + 50, -1, 6, now + 100},
        {"count saturates", 65535, now, INT64_MAX, now, 65535, now + 900},
        {"a damaged time far ahead is ignored", 2, INT32_MAX, INT64_MAX, now, 3, now},
    };
    for (const row& r : rows) {
        uint16_t attempts = r.attempts;
        int32_t next_try = r.next_try;
        EXPECT_EQ(pw_book_attempt(attempts, next_try, now, r.latest), r.at) << r.name;
        EXPECT_EQ(attempts, r.attempts_after) << r.name;
        EXPECT_EQ(next_try, r.next_after) << r.name;
    }
}

// Twenty connections guess at one trader as fast as the door lets them: each books
// a turn no later than its login deadline allows (60 s, less 10 to type), guesses
// when the turn comes, pays the pause of a wrong answer, and calls again at once
// whenever it is turned away.
TEST(password_throttle, twenty_connections_get_at_most_ten_guesses_a_minute_and_thirty_an_hour) {
    uint16_t attempts = 0;
    int32_t next_try = 0;
    const int32_t start = 1'700'000'000;
    std::vector<int64_t> busy_until(20, start);
    int first_minute = 0, first_hour = 0;
    for (int32_t now = start; now < start + 3600; now++) {
        for (int64_t& free_at : busy_until) {
            if (free_at > now) continue;
            const int64_t at = pw_book_attempt(attempts, next_try, now, int64_t{now} + 60 - 10);
            if (at < 0) continue;  // turned away: calls again next second
            first_minute += at < start + 60;
            first_hour += at < start + 3600;
            free_at = at + pw_wrong_pause_ms / 1000;
        }
    }
    EXPECT_LE(first_minute, 10);
    EXPECT_LE(first_hour, 30);
    EXPECT_GE(first_minute, 4);  // the free attempts were had: it is a wait, not a lock
}
