// Where this node stands in the event ring and what it has told the trader.
#include "live/live.h"

#include <algorithm>
#include <climits>

#include "db/db.h"
#include "db/sidefiles.h"
#include "platform/platform.h"
#include "rules/kit.h"
#include "term/term.h"

int32_t evt_last = 0;
told_rec live_told;

void live_tell_placed(int32_t seq) {
    const player_rec& p = cur();
    live_told = told_rec{p.sector, seq, p.times_blown_up};
}

int live_untold() {
    const player_rec& p = cur();
    return p.sector != live_told.sector || p.times_blown_up != live_told.lost;
}

void note_arrival() {
    if (me >= 0 && db_player_ok(me)) live_tell_placed(db.hdr.evt_seq);
}

namespace {

// A few lines at once, then one line every so many seconds: comm-link, radio,
// hails, tavern talk and beacons one line each; mail one letter line each.
struct rate_rule {
    int32_t burst;
    int32_t secs;
};
constexpr rate_rule rate_rules[live_sent_kinds] = {{8, 2}, {5, 6}};

// For each kind, the second from which the caller's allowance is whole again.
int32_t rate_full_at[live_sent_kinds] = {};

}  // namespace

int live_may_send(int what) {
    if (what < 0 || what >= live_sent_kinds) return 0;
    const rate_rule& r = rate_rules[what];
    const int64_t now = plat_now();
    // A clock set back owes no more than a whole burst.
    const int64_t from = std::clamp<int64_t>(rate_full_at[what], now, now + int64_t{r.burst} * r.secs);
    if (from - now > static_cast<int64_t>(r.burst - 1) * r.secs) {
        t_out("|12You are sending faster than anyone can type.  Wait a few seconds.|07\n");
        return 0;
    }
    rate_full_at[what] = static_cast<int32_t>(std::min<int64_t>(from + r.secs, INT32_MAX));
    return 1;
}

void live_say_jammed() {
    t_out("|12The channels are jammed: your line did not go out.  Try again in a moment.|07\n");
}

int live_say_mail_refused(int rc) {
    if (rc == mail_over_share)
        t_out("|12The Galactic M.A.I.L. service already holds as many of your letters as it keeps for one "
              "sender.  Send more once some are read.|07\n");
    return rc;
}

void live_rates_reset() {
    for (int32_t& t : rate_full_at) t = 0;
}
