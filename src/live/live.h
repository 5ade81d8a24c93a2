// Live messages as the commands below the session see them: where this node
// stands in the event ring, and what the screen has told the trader about his own
// ship, so that a sector's notices from before his arrival stay unshown. The
// session shows the events; the commands that move a ship say when it arrived.
#pragma once

#include <cstdint>

// Sequence number of the last event this node has seen.
extern int32_t evt_last;

// What the screen has told the trader about his own ship: the sector he was
// placed in, the last event posted before he came there, and how many ships he had
// lost by then. A sector of 0: nothing told yet in this call.
struct told_rec {
    int32_t sector = 0;
    int32_t seq = 0;
    int32_t lost = 0;
};
extern told_rec live_told;

// Records the current trader's sector and losses as told, with seq the last event
// posted before he came there.
void live_tell_placed(int32_t seq);
// 1 when his record shows a sector or a lost ship that the screen has not told.
int live_untold();

// The trader has just been placed in his current sector and told so (a move, a
// retreat, his escape pod's flight): the sector notices posted there until now
// happened before he came and are never shown to him. Nothing before login.
void note_arrival();

// What a caller sends to others by hand, each kind limited to a rate a person can
// type: a script cannot bury the others' screens, the ring or the mail file.
enum live_sent { live_chat = 0, live_mail = 1, live_sent_kinds = 2 };
// Books one line of that kind and returns 1 while the caller keeps to the rate;
// past it he is told to slow down, nothing is booked, and the answer is 0.
int live_may_send(int what);
// Tells the caller that his line did not go out: the ring refused chat (an
// alert for someone there is not yet seen).
void live_say_jammed();
// Tells the caller why mail_send refused his letter when it was his share of the
// mail file (result mail_over_share); other results say nothing. Returns rc.
int live_say_mail_refused(int rc);
// Forgets what this node booked (a new caller).
void live_rates_reset();
