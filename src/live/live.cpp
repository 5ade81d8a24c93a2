// Where this node stands in the event ring and what it has told the trader.
#include "live/live.h"

#include "db/db.h"
#include "rules/kit.h"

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
