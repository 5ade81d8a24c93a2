// The corporate menu: the lists, transfers between members, joining and founding,
// the C.E.O.'s memo, password and dismissals, leaving and dissolution.
//
// Every key is judged on the tables as refreshed for that key, and every change is
// decided again under the lock on the fresh records: a member dropped, or a
// corporation dissolved, while he sits in this menu finds out at his next key and
// never acts on the membership he had.
#include "corp/corp.h"

#include <cstring>
#include <string>

#include "db/db.h"
#include "db/sidefiles.h"
#include "platform/platform.h"
#include "rules/kit.h"
#include "rules/password.h"
#include "rules/rules.h"
#include "term/term.h"

namespace {

constexpr int name_typed_max = 27;
constexpr int member_typed_max = 23;
constexpr int memo_max = 150;
// The longest a trader is kept waiting for a corporation password's turn; a later
// turn is not booked, and he is told when to try again.
constexpr int32_t corp_wait_longest = 30;

// ---- Who is who ------------------------------------------------------------

int32_t my_corp() { return corp_of(me); }

// 1 when the trader at the keyboard leads the corporation he belongs to.
bool i_lead() {
    const int32_t c = my_corp();
    return c != 0 && db.corps[c].ceo == me + 1;
}

// The alias of a player number as shown, "?" when it names nobody.
std::string alias_of_pnum(int32_t pnum) {
    return db_pnum_ok(pnum) ? str_shown(field_sv(db.players[pnum - 1].alias)) : std::string("?");
}

// The alias of a trader index, as it goes into the mail and news.
std::string alias_of(int idx) { return field_plain(db.players[idx].alias); }

// Reads a line; "" when the caller just pressed Enter.
std::string ask_line(const char* prompt, int maxlen, int flags) {
    char buf[256];
    t_out(prompt);
    t_getstr(buf, maxlen, flags);
    str_trim(buf);
    return buf;
}

// ---- The lists ----------------------------------------------------------------

void key_display() {
    t_out("\n|10 Num  Corporation               C.E.O.                 Members  Experience|07\n");
    for (int32_t c = 1; c <= db.hdr.max_corps; c++) {
        const corp_rec& r = db.corps[c];
        if (!r.in_use) continue;
        int n = 0;
        const int64_t exp = corp_experience(c, &n);
        t_printf(" |14%3d  |11%-24s |07%-22s %5d   %10s\n", c, str_shown(field_sv(r.name)).c_str(),
                 (r.ceo == 0 ? std::string("?") : alias_of_pnum(r.ceo)).c_str(), n, commas(exp));
    }
}

void key_planets() {
    // Each planet takes two lines: one would run past 80 columns.
    t_out("\n|10 Sector  Planet                    Cls Ore     Org     Equ     Ftrs     Cit\n"
          "          Treasury|07\n");
    const int32_t c = my_corp();
    int listed = 0;
    for (int i = 0; c != 0 && i < db.hdr.max_planets; i++) {
        const planet_rec& p = db.planets[i];
        if (!p.in_use || p.owner != owner_corp_base + c) continue;
        const planet_type* t = ptype_of(p.ptype);
        t_printf(" |11%6d  |07%-24s |14%c  |15%7s %7s %7s %8s  %d\n         %9s|07\n", p.sector, str_shown(field_sv(p.name)).c_str(),
                 t ? static_cast<char>(t->letter) : '?', commas(p.stock[0]), commas(p.stock[1]), commas(p.stock[2]),
                 commas(p.fighters), p.citadel, commas(p.treasury));
        listed++;
    }
    if (listed == 0) t_out(" No corporate planets.\n");
}

void key_assets() {
    const int32_t c = my_corp();
    if (c == 0) return;
    t_out("\n|10 Member                  Sector  Planet  Fighters  Shields  Mines  Credits|07\n");
    int members[corp_members_max];
    const int n = corp_members(c, members);
    for (int k = 0; k < n; k++) {
        const player_rec& p = db.players[members[k]];
        fit_printf(" |11%-23s |15%6s  %6s  %8s  %7s  %5d  %s|07\n", str_shown(field_sv(p.alias)).c_str(),
                 p.cloaked ? "??" : commas(p.sector), p.citadel_rest ? "Yes" : "No", commas(p.fighters),
                 commas(p.shields), sat_add(nonneg(p.armids), nonneg(p.limpets)), commas(p.credits));
    }
}

// ---- Transfers -----------------------------------------------------------------

// One kind of transfer: the field moved and the most a ship may hold of it.
struct cargo_kind {
    int32_t player_rec::*field;
    // Room left on the receiver for n more; credits have room up to what the
    // field can hold, everything else up to the hull's bays.
    bool fits(const player_rec& to, int32_t n) const {
        const ship_type& h = hull_of(to);
        if (field == &player_rec::fighters) return static_cast<int64_t>(nonneg(to.fighters)) + n <= h.max_fighters;
        if (field == &player_rec::shields) return static_cast<int64_t>(nonneg(to.shields)) + n <= h.max_shields;
        if (field == &player_rec::armids)
            return static_cast<int64_t>(nonneg(to.armids)) + nonneg(to.limpets) + n <= h.max_mines;
        return static_cast<int64_t>(nonneg(to.credits)) + n <= INT32_MAX;
    }
};

// 1 when trader other is a fellow member in the same sector as the trader.
bool member_here(int other, int32_t c) {
    if (c == 0 || other < 0 || other == me || !db_player_ok(other)) return false;
    const player_rec& o = db.players[other];
    return o.in_use && o.corp == c && o.sector == cur().sector;
}

void transfer(const cargo_kind& k) {
    if (my_corp() == 0) return;
    const std::string name =
        ask_line("|05Transfer with which corporate member (in this sector)? |07", member_typed_max, 0);
    if (name.empty()) return;
    db_refresh();
    const int32_t c = my_corp();
    const int other = find_player_partial(name.c_str());
    if (!member_here(other, c)) {
        t_out("|12No such member here.|07\n");
        return;
    }
    t_out("|05(G)ive or (T)ake? |07");
    const int key = t_hotkey("GTQ\r");
    t_nl();
    if (key != 'G' && key != 'T') return;
    const int giver = key == 'G' ? me : other;
    const int taker = key == 'G' ? other : me;
    const int32_t has = nonneg(db.players[giver].*k.field);
    const int32_t n = ask_up_to("How many?", has);
    if (n <= 0) return;

    db_lock();
    // Both must still be members of the same corporation, side by side, and the
    // giver must still have what he offered.
    const bool still = my_corp() == c && member_here(other, c);
    player_rec& from = db.players[giver];
    player_rec& to = db.players[taker];
    const bool has_it = still && from.*k.field >= n;
    const bool fits = has_it && k.fits(to, n);
    if (fits) {
        from.*k.field -= n;
        to.*k.field += n;
        db_dirty_pl(giver);
        db_dirty_pl(taker);
    }
    db_unlock();
    if (!still)
        t_out("|12No such member here.|07\n");
    else if (!fits && k.field == &player_rec::credits && !has_it)
        t_out(situation_changed);
    else if (!fits)
        t_out("|12They can't hold that many.|07\n");
    else
        t_out("|11Transfer complete.|07\n");
}

void key_credits() { transfer({&player_rec::credits}); }
void key_fighters() { transfer({&player_rec::fighters}); }
void key_shields() { transfer({&player_rec::shields}); }
void key_mines() { transfer({&player_rec::armids}); }

// ---- Joining and founding ---------------------------------------------------------

// Why the trader may not join corporation c (already known to be in use), or null.
const char* join_refusal(int32_t c) {
    const corp_rec& r = db.corps[c];
    const int32_t my_align = cur().alignment;
    const int32_t ceo_align = db_pnum_ok(r.ceo) ? db.players[r.ceo - 1].alignment : 0;
    if ((my_align < 0) != (ceo_align < 0)) return "|12Your alignment doesn't match the C.E.O.'s.|07\n";
    if (corp_members(c, nullptr) >= db.hdr.max_corp_members) return "|12That corporation is full.|07\n";
    return nullptr;
}

void key_join() {
    if (my_corp() != 0) return;
    t_out("|05Join which corporation (number)? |07");
    const int32_t c = t_getnum(0, 0, db.hdr.max_corps);
    db_refresh();
    if (c <= 0 || !db_corp_ok(c) || !db.corps[c].in_use) {
        t_out("|12No such corporation.|07\n");
        return;
    }
    // Guesses are booked on the guesser, in the game files: the guesses of all his
    // calls count together, and after a few each one waits longer.
    db_lock();
    player_rec& guesser = cur();
    const int32_t now = plat_now();
    const int64_t at =
        pw_book_attempt(guesser.corp_pw_attempts, guesser.corp_pw_next_try, now, int64_t{now} + corp_wait_longest);
    const int64_t next = guesser.corp_pw_next_try;
    if (at >= 0) db_dirty_pl(me);
    db_unlock();
    if (at < 0) {
        t_printf("|12Security has turned you away too often lately.  Try again in %lld minute%s.|07\n",
                 (long long)((next - now + 59) / 60), next - now > 60 ? "s" : "");
        return;
    }
    if (at > now) {
        t_printf("|14Security takes its time with you: %lld seconds...|07\n", (long long)(at - now));
        t_wait_until(at);
    }
    char typed[corp_pw_max + 1];
    t_out("|05Password? |07");
    t_getstr(typed, corp_pw_max, t_in_masked | t_in_no_global);
    db_refresh();
    const corp_secret seen = corp_pw_fields(db.corps[c]);
    const int verdict = db.corps[c].in_use ? corp_pw_check(db.corps[c], typed) : corp_pw_refused;
    // An older plain-text field is rewritten in digest form by the join it admits;
    // the digest is made here, before the lock, because it takes a while.
    corp_secret upgrade{};
    const bool upgrading = verdict == corp_pw_ok_plain && corp_pw_make(upgrade, typed) == 0;
    std::memset(typed, 0, sizeof typed);
    if (verdict == corp_pw_refused) {
        t_flush();
        plat_sleep(pw_wrong_pause_ms);
        t_out("|12Security rejects your pass.|07\n");
        return;
    }
    if (const char* why = join_refusal(c)) {
        t_out(why);
        return;
    }

    db_lock();
    corp_rec& r = db.corps[c];
    // The password checked must still be the record's, and the alignment and the
    // room must still hold.
    const bool ok = r.in_use && corp_pw_same(r, seen) && my_corp() == 0 && !join_refusal(c);
    if (ok) {
        cur().corp = c;
        cur().corp_pw_attempts = 0;
        cur().corp_pw_next_try = 0;
        db_dirty_pl(me);
        if (upgrading) {
            corp_pw_store(r, upgrade);
            db_dirty_co(c);
        }
    }
    const std::string name = str_shown(field_sv(r.name));
    db_unlock();
    if (ok)
        t_printf("|11Welcome to %s.|07\n", name.c_str());
    else
        t_out(situation_changed);
}

void key_make() {
    if (my_corp() != 0) return;
    const std::string name = ask_line("|05Name of your corporation? |07", name_typed_max, t_in_no_global);
    if (name.empty()) return;
    char typed[corp_pw_max + 1];
    t_out("|05Corporate password? |07");
    t_getstr(typed, corp_pw_max, t_in_masked | t_in_no_global);
    if (typed[0] == 0) return;
    corp_secret secret{};
    const int made = corp_pw_make(secret, typed);
    std::memset(typed, 0, sizeof typed);
    if (made != 0) {
        t_out(situation_changed);
        return;
    }

    db_lock();
    int32_t c = 0;
    if (my_corp() == 0)
        for (int32_t k = 1; k <= db.hdr.max_corps && c == 0; k++)
            if (!db.corps[k].in_use) c = k;
    if (c != 0) {
        corp_rec& r = db.corps[c];
        r = corp_rec{};
        r.in_use = 1;
        str_ncpy(r.name, name.c_str(), sizeof r.name);
        corp_pw_store(r, secret);
        r.ceo = me + 1;
        r.founded = plat_now();
        cur().corp = c;
        db_dirty_co(c);
        db_dirty_pl(me);
    }
    db_unlock();
    if (c == 0) {
        t_out("|12The Hall of Records is full.|07\n");
        return;
    }
    news_add("%s founded the corporation %s.", alias_of(me).c_str(), name.c_str());
    t_printf("|11Corporation #%d is registered.  You are its C.E.O.|07\n", c);
}

// ---- The C.E.O.'s keys ---------------------------------------------------------

void key_password() {
    if (!i_lead()) return;
    const int32_t c = my_corp();
    char typed[corp_pw_max + 1];
    t_out("|05New password? |07");
    t_getstr(typed, corp_pw_max, t_in_masked | t_in_no_global);
    if (typed[0] == 0) return;
    corp_secret secret{};
    const int made = corp_pw_make(secret, typed);
    std::memset(typed, 0, sizeof typed);
    if (made != 0) return;
    db_lock();
    const bool ok = my_corp() == c && i_lead();
    if (ok) {
        corp_pw_store(db.corps[c], secret);
        db_dirty_co(c);
    }
    db_unlock();
    if (!ok) t_out(situation_changed);
}

void key_drop() {
    if (!i_lead()) return;
    const std::string name = ask_line("|05Drop which member? |07", member_typed_max, 0);
    if (name.empty()) return;
    db_refresh();
    const int32_t c = my_corp();
    const int other = find_player_partial(name.c_str());
    auto dropable = [&] {
        return c != 0 && other >= 0 && other != me && db_player_ok(other) && db.players[other].corp == c;
    };
    if (!dropable()) {
        t_out("|12Not a member.|07\n");
        return;
    }
    db_lock();
    const bool ok = my_corp() == c && i_lead() && dropable();
    if (ok) {
        db.players[other].corp = 0;
        db_dirty_pl(other);
        mail_send(other, alias_of(me).c_str(), "You have been dropped from the corporation.", 1);
    }
    db_unlock();
    t_out(ok ? "|11Member dropped.|07\n" : "|12Not a member.|07\n");
}

void key_memo() {
    if (!i_lead()) return;
    const std::string text = ask_line("|05Memo text: |07", memo_max, 0);
    if (text.empty()) return;
    bool ok = false;
    {
        lock_scope lock;
        const int32_t c = my_corp();
        ok = c != 0 && i_lead();
        int members[corp_members_max];
        const int n = ok ? corp_members(c, members) : 0;
        const std::string from = alias_of(me);
        for (int k = 0; k < n; k++)
            if (members[k] != me) mail_send(members[k], from.c_str(), text.c_str(), 0);
    }
    t_out(ok ? "|11Memo sent.|07\n" : situation_changed);
}

// ---- Leaving ------------------------------------------------------------------

void key_leave() {
    const int32_t c = my_corp();
    if (c == 0) return;
    // One key ends the corporation for everyone in it: he reads what goes with it first.
    if (i_lead())
        t_out("|12You are its C.E.O.: leaving dissolves the corporation.  Its members are freed,\n"
              "its fighters and mines turn mercenary and its planets are left unclaimed.|07\n");
    t_out("|05Leave the corporation? |07");
    if (!t_yesno(0)) return;
    db_lock();
    // Decided on the fresh records: he may have been dropped, or become the last
    // word of a corporation already dissolved, since he answered.
    const bool member = my_corp() == c;
    const bool dissolve = member && i_lead();
    const std::string name = field_str(db.corps[c].name);
    if (dissolve) {
        corp_dissolve(c);
    } else if (member) {
        cur().corp = 0;
        db_dirty_pl(me);
    }
    db_unlock();
    if (dissolve) {
        news_add("The corporation %s was dissolved.", name.c_str());
        t_out("|11The corporation is dissolved.  Its fighters turn mercenary.|07\n");
    } else if (member) {
        t_out("|11You resign from the corporation.|07\n");
    } else {
        t_out(situation_changed);
    }
}

// ---- The menu -------------------------------------------------------------------

void key_quit() { menu_close(); }

void draw_menu() {
    db_refresh();
    t_out("\n|15<< Corporate Menu >>|07\n|10<D>|07 Display corporations  ");
    if (my_corp() != 0) {
        t_out("|10<L>|07 List corp planets  |10<A>|07 Assets & member locations\n"
              "|10<C>|07 Credit transfer  |10<F>|07 Fighter transfer  |10<S>|07 Shield transfer\n"
              "|10<H>|07 Mine transfer\n"
              "|10<X>|07 Leave your corporation");
        if (i_lead())
            t_out("\n|10<T>|07 Send corporate memo  |10<P>|07 Change password  |10<R>|07 Drop a member");
        t_nl();
    } else {
        t_out("|10<J>|07 Join a corporation  |10<M>|07 Make a new corporation\n");
    }
    t_out("|10<Q>|07 Quit\n|05Corporate command? |07");
}

// Every key the prompt takes; a command that is not the trader's to give returns
// at once, and the menu is shown again.
constexpr menu_item corp_commands[] = {
    {'D', key_display},  {'J', key_join},     {'M', key_make},   {'L', key_planets}, {'A', key_assets},
    {'C', key_credits},  {'F', key_fighters}, {'S', key_shields}, {'H', key_mines},  {'X', key_leave},
    {'T', key_memo},     {'P', key_password}, {'R', key_drop},   {'Q', key_quit},    {'\r', key_quit},
};

}  // namespace

int32_t corp_of(int idx) {
    if (!db_player_ok(idx)) return 0;
    const int32_t c = db.players[idx].corp;
    return db_corp_ok(c) && db.corps[c].in_use ? c : 0;
}

int corp_members(int32_t c, int* out) {
    int n = 0;
    if (c == 0 || !db.players) return 0;
    for (int i = 0; i < db.hdr.max_players && n < corp_members_max; i++) {
        const player_rec& p = db.players[i];
        if (!p.in_use || p.corp != c) continue;
        if (out) out[n] = i;
        n++;
    }
    return n;
}

int64_t corp_experience(int32_t c, int* count) {
    int members[corp_members_max];
    const int n = corp_members(c, members);
    int64_t exp = 0;
    for (int k = 0; k < n; k++) exp += nonneg(db.players[members[k]].experience);
    if (count) *count = n;
    return exp;
}

void corp_dissolve(int32_t c) {
    if (!db_corp_ok(c)) return;
    const int32_t code = owner_corp_base + c;
    for (int i = 0; i < db.hdr.max_players; i++) {
        if (db.players[i].corp != c) continue;
        db.players[i].corp = 0;
        db_dirty_pl(i);
    }
    for (int32_t s = 1; s <= db.hdr.num_sectors; s++) {
        sector_rec& r = db.sectors[s];
        bool changed = false;
        for (int32_t* owner : {&r.fig_owner, &r.armid_owner}) {
            if (*owner != code) continue;
            *owner = owner_rogue;
            changed = true;
        }
        if (changed) db_dirty_sec(s);
    }
    for (int i = 0; i < db.hdr.max_planets; i++) {
        if (db.planets[i].owner != code) continue;
        db.planets[i].owner = owner_nobody;
        db_dirty_pn(i);
    }
    db.corps[c].in_use = 0;
    db_dirty_co(c);
}

void cmd_corp() { menu_run(corp_commands, nullptr, draw_menu); }
