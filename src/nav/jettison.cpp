// Jettison: all cargo and colonists out of the airlock. The goods vanish; the
// colonists cost alignment, and FedSpace fines the litter.
#include <cstdint>

#include "db/db.h"
#include "nav/nav.h"
#include "rules/kit.h"
#include "rules/rules.h"
#include "term/term.h"

namespace {

constexpr int32_t littering_fine = 500;

bool holds_empty(const player_rec& p) {
    return p.cargo[0] == 0 && p.cargo[1] == 0 && p.cargo[2] == 0 && p.colonists == 0;
}

}  // namespace

void cmd_jettison() {
    db_refresh();
    if (!db_player_ok(me)) return;
    if (holds_empty(cur())) {
        t_out("|07Your holds are already empty.\n");
        return;
    }
    t_out("|05Are you sure you want to jettison all cargo? |07");
    if (!t_yesno(0)) return;

    // What goes out is what is aboard when the lock is taken; the lines that
    // tell of it wait until the lock is given back.
    db_lock();
    player_rec& p = cur();
    const int32_t colonists = nonneg(p.colonists);
    const int32_t align_loss = colonists > 0 ? colonists / 5 + 5 : 0;
    const bool fined = in_fedspace(p.sector) != 0;
    if (align_loss) adjust_align(me, -align_loss, 1);
    if (fined) p.credits = sub_floor0(p.credits, littering_fine);
    for (int32_t& c : p.cargo) c = 0;
    p.colonists = 0;
    db_dirty_pl(me);
    db_unlock();

    if (align_loss) {
        t_out("|12The colonists scream as they drift into the void...|07\n");
        tell_align(-align_loss);
    }
    if (fined) t_out("|12FedLaw prohibits littering in FedSpace.  A fine of 500 credits is levied.|07\n");
    t_out("|11Cargo jettisoned.|07\n");
}
