// Integrity check of a game: the one place that knows every rule the stored
// records must keep, used by the CHECK command, by tests after play and crashes,
// and by the crash test that kills nodes at random.
#include "maint/check.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "db/db.h"
#include "db/sidefiles.h"
#include "db/survey.h"
#include "npc/npc.h"
#include "platform/platform.h"
#include "rules/rules.h"

namespace {

// The records of one game, wherever they come from: the tables in memory, or
// copies read from the files. Counts are the header's sizes.
struct game_view {
    // The view only borrows these pointers, so the tables or vectors behind them must outlive it.
    // Sectors and corporations are indexed by their own number, with record 0 unused; players and
    // planets sit one below their number, so trader 7 is players[6].
    const game_hdr* hdr;
    const sector_rec* sectors;  // [num_sectors + 1]
    const player_rec* players;  // [max_players]
    const planet_rec* planets;  // [max_planets]
    const corp_rec* corps;      // [max_corps + 1]
    const npc_rec* npcs;        // [num_npcs]
};

// Collects the faults; `where` names the file and record of the next ones.
struct checker {
    // Faults in the order they were found; an empty list is the only sign of a whole game.
    std::vector<std::string> bad;
    // Sticky: the text stays in front of later faults until at() is called again, so a check must
    // call at() before it moves on to another record or file.
    std::string where;
    size_t cap = 500;  // enough to see what went wrong in any damaged game

    // Adds one line, prefixed with the current place, and lets the caller go on, so a single run
    // reports many faults. Once the cap is reached, further faults are dropped without a note, and
    // the total that CHECK prints stops at 500. Text beyond 299 characters is cut.
    ZQ_PRINTF(2, 3) void fail(const char* fmt, ...) {
        if (bad.size() >= cap) return;
        char buf[300];
        va_list ap;
        va_start(ap, fmt);
        std::vsnprintf(buf, sizeof buf, fmt, ap);
        va_end(ap);
        bad.push_back(where.empty() ? std::string(buf) : where + ": " + buf);
    }
    // Formats into a local buffer first, so a place longer than 119 characters is cut. It is
    // called for sound records too, since a later fail() has no other way to know its record.
    ZQ_PRINTF(2, 3) void at(const char* fmt, ...) {
        char buf[120];
        va_list ap;
        va_start(ap, fmt);
        std::vsnprintf(buf, sizeof buf, fmt, ap);
        va_end(ap);
        where = buf;
    }
    // A count or sum of credits that may never be negative.
    void nonneg(const char* what, int64_t v) {
        // The wide parameter lets 32-bit counts and 64-bit credit sums share this test without
        // losing the sign.
        if (v < 0) fail("%s is negative (%lld)", what, static_cast<long long>(v));
    }
    // Both ends are allowed values: with 0..100, a value of 100 passes and 101 is reported.
    void range(const char* what, int64_t v, int64_t lo, int64_t hi) {
        if (v < lo || v > hi)
            fail("%s %lld outside %lld..%lld", what, static_cast<long long>(v), static_cast<long long>(lo),
                 static_cast<long long>(hi));
    }
};

// Text of a fixed-size field, bounded by the field even without a NUL.
std::string_view field(const char* f, size_t size) { return {f, strnlen(f, size)}; }
// Needs the array member itself: for a pointer, sizeof would give the pointer's size and cut the
// text short. The view points into the record and copies nothing.
#define FIELD(x) field((x), sizeof(x))

// The cast to unsigned char matters: tolower is undefined for negative values, which bytes above
// 127 become where char is signed.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Two digits for each byte, with a leading zero (10 becomes "0a"), so digests of one length give
// strings of one length and compare equal only when the bytes do.
std::string hex(const uint8_t* b, size_t n) {
    std::string out;
    char two[3];
    for (size_t k = 0; k < n; k++) {
        std::snprintf(two, sizeof two, "%02x", b[k]);
        out += two;
    }
    return out;
}

// ---- The universe: what Cosmogen lays out and play never undoes ------------

// The twenty lanes of the FedSpace core, each of them two-way.
constexpr int32_t core_links[20][2] = {
    {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 1}, {3, 2}, {4, 3}, {5, 4}, {6, 5},
    {7, 6}, {2, 7}, {2, 8}, {3, 8}, {4, 9}, {5, 9}, {6, 10}, {7, 10}, {9, 8}, {10, 9},
};

// Searches the unused slots as well, which hold 0, so asking for sector 0 would find a match in a
// list that is not full. The callers here pass real sector numbers.
bool links_to(const sector_rec& s, int32_t to) {
    return std::find(std::begin(s.warps), std::end(s.warps), to) != std::end(s.warps);
}

// Relies on check_view having already accepted n. A bad sector number found here is only reported,
// so later checks must test these header fields again before using them as an index.
void check_header(checker& c, const game_view& v, int32_t n) {
    const game_hdr& h = *v.hdr;
    c.at("%s", fn_game);
    // Compares the full width of the field, not a string, so bytes after a NUL count as well.
    if (std::memcmp(h.magic, db_magic, sizeof h.magic) != 0) c.fail("magic is not ZQ64DB1");
    if (h.version != db_version) c.fail("version %d", h.version);
    // The places tested with this must lie outside FedSpace, which is sectors 1 to 10, and inside
    // the universe.
    auto outer = [n](int32_t s) { return s >= 11 && s <= n; };
    if (!outer(h.stardock_sector)) c.fail("StarDock in sector %d", h.stardock_sector);
    if (h.class0_sector[0] != 1) c.fail("first Class 0 port in sector %d, not Sol", h.class0_sector[0]);
    for (int k = 1; k <= 2; k++)
        if (!outer(h.class0_sector[k])) c.fail("Class 0 port %d in sector %d", k, h.class0_sector[k]);
    // The three places must differ pairwise because a sector has a single port class: the StarDock
    // needs class 9 and the others class 0, as check_sectors demands.
    if (h.class0_sector[1] == h.class0_sector[2] || h.class0_sector[1] == h.stardock_sector ||
        h.class0_sector[2] == h.stardock_sector)
        c.fail("StarDock %d and Class 0 ports %d, %d share a sector", h.stardock_sector, h.class0_sector[1],
               h.class0_sector[2]);
    if (!outer(h.ferrengi_home)) c.fail("Ferrengi home in sector %d", h.ferrengi_home);
    c.nonneg("days_run", h.days_run);
    for (int t = 0; t < tab_count; t++)
        if (h.gen[t] < 0) c.fail("generation of table %d is %d", t, h.gen[t]);
    c.nonneg("evt_seq", h.evt_seq);
    c.nonneg("tricron_jackpot", h.tricron_jackpot);
    // Must remain a valid row of the graffiti table, hence the upper end one below the number of
    // lines.
    c.range("graffiti_next", h.graffiti_next, 0, graffiti_lines - 1);
}

// Tests the form of each warp list first, then what is fixed about FedSpace: Sol's list, the core
// lanes and the ways out. Bad targets are reported here and the walk goes on, so the later steps
// guard their own indexing.
void check_warps(checker& c, const game_view& v, int32_t n) {
    const sector_rec* sec = v.sectors;
    c.at("%s record 0", fn_sect);
    for (int32_t w : sec[0].warps)
        if (w != 0) c.fail("unused record has a warp to %d", w);
    for (int32_t s = 1; s <= n; s++) {
        c.at("%s sector %d", fn_sect, s);
        const int32_t* w = sec[s].warps;
        // Lanes fill the slots from the front and zeros follow. {2,5,0,0,0,0} passes, while
        // {2,0,5,0,0,0} is reported for the 5.
        bool empty_seen = false;
        for (int k = 0; k < 6; k++) {
            if (w[k] == 0) {
                empty_seen = true;
                continue;
            }
            if (empty_seen) c.fail("warp %d after an empty slot", w[k]);
            if (w[k] < 1 || w[k] > n) c.fail("warp to %d outside the universe", w[k]);
            if (w[k] == s) c.fail("warp to itself");
            // Strict order also rules out duplicates: 3 after 3 fails because 3 >= 3. A zero in
            // the slot before is left out, since that gap has already been reported above.
            if (k > 0 && w[k - 1] != 0 && w[k - 1] >= w[k])
                c.fail("warps %d, %d not strictly ascending", w[k - 1], w[k]);
        }
    }

    c.at("%s sector 1", fn_sect);
    for (int k = 0; k < 6; k++) {
        int32_t want = k + 2;  // Sol's list is full: 2..7
        if (sec[1].warps[k] != want) c.fail("Sol warp slot %d is %d, not %d", k, sec[1].warps[k], want);
    }
    // Sectors 1 to 10 exist here because check_view refuses a universe below 100 sectors. Both
    // directions are tested, and a lane broken either way gives one fault.
    for (const auto& l : core_links) {
        c.at("%s sector %d", fn_sect, l[0]);
        if (!links_to(sec[l[0]], l[1]) || !links_to(sec[l[1]], l[0]))
            c.fail("FedSpace lane %d-%d missing or one-way", l[0], l[1]);
    }
    // Sectors 8, 9 and 10 have exactly one lane leading out of FedSpace, and sectors 1 to 7 have
    // none.
    for (int32_t s = 1; s <= 10; s++) {
        c.at("%s sector %d", fn_sect, s);
        int outside = 0;
        for (int32_t w : sec[s].warps) {
            // Skips lanes inside FedSpace and the empty slots together, as 0 is below 10 too.
            if (w <= 10) continue;
            outside++;
            // The bound comes first because w is used as an index; a target beyond n was reported
            // in the slot pass but still counts as a lane out.
            if (w <= n && !links_to(sec[w], s)) c.fail("lane %d-%d out of FedSpace is one-way", s, w);
        }
        int want = s >= 8 ? 1 : 0;
        if (outside != want) c.fail("%d lanes out of FedSpace, not %d", outside, want);
    }
}

// Every sector can be reached from Sol, and Sol from every sector.
void check_reach(checker& c, const game_view& v, int32_t n) {
    // Two breadth-first searches from Sol share this queue and the seen marks. The first follows
    // the lanes forward, the second follows them backward; one backward search answers the
    // question for the whole universe, instead of one search per sector.
    std::vector<int32_t> queue;
    queue.reserve(n);
    // One entry more than there are sectors, so that a sector number is its own index; entry 0
    // stays unused.
    std::vector<uint8_t> seen(n + 1, 0);
    // Clears the marks of the search before, so the first result must be read before the second
    // search starts.
    auto search = [&](auto&& next_of) {
        std::fill(seen.begin(), seen.end(), 0);
        queue.clear();
        queue.push_back(1);
        seen[1] = 1;
        // The queue grows while it is walked. The size is read again on each pass, and the search
        // ends when head has caught up with the last sector added.
        for (size_t head = 0; head < queue.size(); head++) next_of(queue[head]);
    };
    // Drops empty slots and targets outside the universe, which check_warps reports. A sector is
    // marked when it is queued, not when it is taken out, so it enters the queue once even if many
    // lanes lead to it.
    auto visit = [&](int32_t to) {
        if (to >= 1 && to <= n && !seen[to]) {
            seen[to] = 1;
            queue.push_back(to);
        }
    };
    search([&](int32_t s) {
        for (int32_t w : v.sectors[s].warps) visit(w);
    });
    for (int32_t s = 1; s <= n; s++) {
        c.at("%s sector %d", fn_sect, s);
        if (!seen[s]) c.fail("cannot be reached from Sol");
    }

    // Backwards: the lanes leading into each sector.
    std::vector<std::vector<int32_t>> into(n + 1);
    // A lane from 5 to 9 is stored as 5 in into[9]. Targets are bounded here because a damaged
    // warp would otherwise index past the lists.
    for (int32_t s = 1; s <= n; s++)
        for (int32_t w : v.sectors[s].warps)
            if (w >= 1 && w <= n) into[w].push_back(s);
    // Starting at Sol and going against the lanes finds exactly the sectors from which Sol can be
    // reached.
    search([&](int32_t s) {
        for (int32_t from : into[s]) visit(from);
    });
    for (int32_t s = 1; s <= n; s++) {
        c.at("%s sector %d", fn_sect, s);
        if (!seen[s]) c.fail("no way back to Sol");
    }
}

void check_nebulae(checker& c, const game_view& v, int32_t n) {
    // One nebula for each 60 sectors, at least 3 and at most max_nebulae: 100 sectors give 100 /
    // 60 = 1 and so 3, 239 give 3, and 240 give 4 if the maximum allows it.
    const int32_t count = n / 60 < 4 ? 3 : std::min(n / 60, max_nebulae);
    c.at("%s", fn_game);
    // The named rows must be the first ones, without gaps, because a sector refers to a nebula by
    // its row number.
    for (int32_t k = 0; k < max_nebulae; k++) {
        auto name = FIELD(v.hdr->nebula_names[k]);
        if (k < count && name.empty()) c.fail("nebula %d has no name", k);
        if (k >= count && !name.empty()) c.fail("unused nebula row %d is named", k);
    }
    for (int32_t s = 1; s <= n; s++) {
        c.at("%s sector %d", fn_sect, s);
        int16_t nb = v.sectors[s].nebula;
        // A negative number means that the sector lies in no nebula, which sectors 1 to 10 and the
        // StarDock's sector must keep to. A row number of count or more has no name to go with it.
        if ((s <= 10 || s == v.hdr->stardock_sector) && nb >= 0) c.fail("FedSpace lies in nebula %d", nb);
        if (nb >= count) c.fail("nebula %d of %d", nb, count);
    }
}

// What an owner code may name: nobody, a trader or corporation that exists, the
// Ferrengi or rogue mercenaries. Limpets keep the code of a dissolved corporation.
void check_owner(checker& c, const game_view& v, const char* what, int32_t code, bool defunct_corp_ok = false) {
    // The code's range decides what it names: up to owner_player_max it is a trader's number,
    // above owner_corp_base a corporation's. So owner_corp_base + 3 is looked up as corps[3].
    // Codes in neither range need no record and give no fault.
    const game_hdr& h = *v.hdr;
    if (code >= 1 && code <= owner_player_max) {
        // The size is tested before the record is read, as a damaged code may lie far beyond the
        // table. The number counts from 1, the table from 0.
        if (code > h.max_players || !v.players[code - 1].in_use) c.fail("%s names no trader (%d)", what, code);
    } else if (code > owner_corp_base && code <= owner_corp_max && !defunct_corp_ok) {
        int32_t corp = code - owner_corp_base;
        if (corp > h.max_corps || !v.corps[corp].in_use) c.fail("%s names no corporation (%d)", what, code);
    }
}

// A player number stored in a record: 0 or a trader that exists.
void check_pnum(checker& c, const game_view& v, const char* what, int32_t pnum) {
    // Zero stands for no trader and is accepted, so a caller whose field must name somebody has to
    // test for 0 itself, as check_mail does.
    if (pnum == 0) return;
    if (pnum < 1 || pnum > v.hdr->max_players || !v.players[pnum - 1].in_use)
        c.fail("%s names no trader (%d)", what, pnum);
}

void check_sectors(checker& c, const game_view& v, int32_t n) {
    const game_hdr& h = *v.hdr;
    for (int32_t s = 1; s <= n; s++) {
        const sector_rec& p = v.sectors[s];
        c.at("%s sector %d", fn_sect, s);
        // True in the three sectors the header names for Class 0 ports; it lets the test below
        // work in both directions.
        bool class0_here = s == h.class0_sector[0] || s == h.class0_sector[1] || s == h.class0_sector[2];
        if (p.port_class < -1 || p.port_class > 9) c.fail("port class %d", p.port_class);
        // Compares two truths, so it catches a class 9 port away from the StarDock as well as a
        // StarDock sector with another class. The Class 0 test after it works the same way.
        if ((p.port_class == 9) != (s == h.stardock_sector))
            c.fail("port class %d (StarDock is %d)", p.port_class, h.stardock_sector);
        if ((p.port_class == 0) != class0_here) c.fail("port class %d, Class 0 place %d", p.port_class, class0_here);
        // Class -1 means that there is no port; from 0 up a port exists and needs a name.
        if (p.port_class >= 0 && FIELD(p.port_name).empty()) c.fail("port without a name");
        for (int k = 0; k < ncomm; k++) {
            c.nonneg("port stock", p.port_stock[k]);
            c.nonneg("port capacity", p.port_max[k]);
        }
        c.nonneg("port credits", p.port_credits);
        c.nonneg("port fighters", p.port_fighters);
        check_pnum(c, v, "last docked", p.port_last_docked);
        c.nonneg("fighters", p.fighters);
        check_owner(c, v, "fighter owner", p.fig_owner);
        c.range("fighter mode", p.fig_mode, fig_defensive, fig_toll);
        c.nonneg("toll credits", p.toll_credits);
        c.nonneg("Armid mines", p.armids);
        check_owner(c, v, "Armid owner", p.armid_owner);
        c.nonneg("Limpet mines", p.limpets);
        // The last argument accepts the code of a dissolved corporation, which fighters and Armid
        // mines may not carry.
        check_owner(c, v, "Limpet owner", p.limpet_owner, true);
        c.range("hazard", p.navhaz, 0, 100);
    }
    c.at("%s sector 1", fn_sect);
    if (FIELD(v.sectors[1].port_name) != "Sol") c.fail("Sol's port is not named Sol");
    // The header's value may be out of range, which check_header reports but does not stop at;
    // without this guard it would index past the sectors.
    if (h.stardock_sector >= 1 && h.stardock_sector <= n) {
        c.at("%s sector %d", fn_sect, h.stardock_sector);
        if (FIELD(v.sectors[h.stardock_sector].port_name) != "StarDock Alpha")
            c.fail("the StarDock is not named StarDock Alpha");
    }
}

// ---- Traders, planets, corporations, non-player traders ---------------------

void check_players(checker& c, const game_view& v, int32_t n) {
    const game_hdr& h = *v.hdr;
    // Names are gathered with their record index during the walk and compared at the end, as
    // duplicates show only once the whole table has been read.
    std::vector<std::pair<std::string, int>> aliases, logins;
    for (int i = 0; i < h.max_players; i++) {
        const player_rec& p = v.players[i];
        if (!p.in_use) continue;
        auto alias = FIELD(p.alias);
        // The alias is shortened to 23 characters for the place text. It is printed with a length
        // because the view need not end in a NUL.
        c.at("%s record %d (%.*s)", fn_plyr, i, static_cast<int>(std::min<size_t>(alias.size(), 23)), alias.data());
        // The skip above lets through anything but 0, so this catches a damaged flag such as 2.
        if (p.in_use != 1) c.fail("in_use %d", p.in_use);
        if (alias.empty()) c.fail("no alias");
        // Stored in lower case so that "Bob" and "BOB" count as the same alias.
        aliases.emplace_back(lower(alias), i);
        // A BBS user is known by his whole name where the record carries its
        // digest (two names alike in the first 39 characters are two users), else
        // by the name as stored. A trader made without a BBS has no name there.
        if (p.name_tag == 1)
            logins.emplace_back("digest " + hex(p.name_digest, sizeof p.name_digest) + " (" +
                                    lower(FIELD(p.bbs_name)) + ")", i);
        else if (!FIELD(p.bbs_name).empty())
            logins.emplace_back(lower(FIELD(p.bbs_name)), i);

        // Null for a type that does not exist. That is reported once, and the tests that need the
        // hull's limits are then left out.
        const ship_type* hull = ship_of(p.ship_type);
        if (!hull) c.fail("unknown ship type %d", p.ship_type);
        c.nonneg("holds", p.holds);
        if (hull && p.holds > hull->max_holds) c.fail("%d holds on a hull of %d", p.holds, hull->max_holds);
        // Type 0 is the Escape Pod, whose holds are fixed: neither more nor fewer than its initial
        // number.
        if (p.ship_type == 0 && p.holds != ships[0].init_holds) c.fail("an Escape Pod with %d holds", p.holds);
        // Summed in 64 bits so that damaged counts near the 32-bit limit cannot wrap round to a
        // small total. On a ship with 20 holds, 10 colonists and 5 + 5 + 0 cargo use 20 and pass;
        // one more unit is a fault.
        int64_t used = p.colonists;
        for (int k = 0; k < ncomm; k++) {
            c.nonneg("cargo", p.cargo[k]);
            used += p.cargo[k];
        }
        c.nonneg("colonists", p.colonists);
        if (used > p.holds) c.fail("cargo and colonists fill %lld of %d holds", static_cast<long long>(used), p.holds);

        c.range("sector", p.sector, 1, n);
        // Unlike the current sector, the previous one may be 0.
        c.range("previous sector", p.prev_sector, 0, n);
        c.nonneg("fighters", p.fighters);
        c.nonneg("shields", p.shields);
        c.nonneg("credits", p.credits);
        c.nonneg("bank balance", p.bank);
        c.nonneg("turns", p.turns);
        c.nonneg("bounty", p.bounty);
        c.nonneg("times blown up", p.times_blown_up);
        c.nonneg("kills", p.kills);
        // Walks ten int32_t counts in a row beginning with armids, so this check depends on the
        // order of the fields in player_rec; keep it in step when that part of the record changes.
        const int32_t* device = &p.armids;  // the ten carried devices lie together
        for (int k = 0; k < 10; k++) c.nonneg("carried device count", device[k]);
        c.range("radio channel", p.radio_channel, 0, 120);
        c.range("long-range scanner", p.lr_scanner, 0, 2);
        // A trader marked dead must already be in sector 1 with ship type 1; a death written only
        // in part would show up here.
        if (p.dead && (p.sector != 1 || p.ship_type != 1)) c.fail("dead but not refitted at Sol");

        if (p.corp != 0 && (p.corp < 1 || p.corp > h.max_corps || !v.corps[p.corp].in_use))
            c.fail("member of no corporation (%d)", p.corp);
        // Resting in a citadel and flying in a sector are one place, not two.
        if (p.citadel_rest != 0) {
            // citadel_rest holds the planet's number, with 0 for not resting, so 4 means
            // planets[3]. The index is tested first, and the sectors are compared only if the
            // planet exists.
            int32_t pl = p.citadel_rest - 1;
            if (pl < 0 || pl >= h.max_planets || !v.planets[pl].in_use)
                c.fail("rests on no planet (%d)", p.citadel_rest);
            else if (v.planets[pl].sector != p.sector)
                c.fail("rests on Planet #%d in sector %d but flies in sector %d", p.citadel_rest,
                       v.planets[pl].sector, p.sector);
        }
        // Empty slots hold 0 and may stand anywhere in the list; only a slot that is set must name
        // a real sector. The avoided sectors follow the same rule.
        for (int32_t s : p.navpoints)
            if (s != 0) c.range("NavPoint", s, 1, n);
        for (int32_t s : p.avoids)
            if (s != 0) c.range("avoided sector", s, 1, n);
        check_owner(c, v, "Limpet on the hull", p.limpet_owner, true);
    }
    // Names are keys: the alias in the game, the BBS name at login.
    auto duplicates = [&](std::vector<std::pair<std::string, int>>& names, const char* what) {
        // Sorting brings equal names together, ordered by record index. Three records 2, 5 and 9
        // with one name give two faults: 5 against 2, then 9 against 5.
        std::sort(names.begin(), names.end());
        for (size_t k = 1; k < names.size(); k++)
            if (names[k].first == names[k - 1].first) {
                c.at("%s record %d", fn_plyr, names[k].second);
                c.fail("%s \"%s\" also belongs to record %d", what, names[k].first.c_str(), names[k - 1].second);
            }
    };
    // The two lists stay apart: a trader's alias may equal another trader's BBS name without a
    // fault.
    duplicates(aliases, "alias");
    duplicates(logins, "BBS name");
}

void check_planets(checker& c, const game_view& v, int32_t n) {
    const game_hdr& h = *v.hdr;
    // Counts planets by sector during the walk; the limit is tested afterwards, when the totals
    // are complete.
    std::vector<int32_t> per_sector(n + 1, 0);
    for (int i = 0; i < h.max_planets; i++) {
        const planet_rec& p = v.planets[i];
        if (!p.in_use) continue;
        c.at("%s record %d (Planet #%d)", fn_plnt, i, i + 1);
        if (p.ptype >= nptypes) c.fail("planet class %d", p.ptype);
        c.range("sector", p.sector, 1, n);
        // Repeats the bounds of the range test because range() only reports; a damaged sector
        // number must not be used as an index.
        if (p.sector >= 1 && p.sector <= n) per_sector[p.sector]++;
        c.range("citadel level", p.citadel, 0, ncit_levels - 1);
        c.range("citadel level under construction", p.cit_building, 0, ncit_levels - 1);
        c.nonneg("days of construction", p.cit_days);
        c.range("military reaction", p.mil_reaction, 0, 100);
        c.range("Quasar Cannon sector setting", p.qc_sector, 0, 100);
        c.range("Quasar Cannon atmosphere setting", p.qc_atmos, 0, 100);
        check_pnum(c, v, "creator", p.creator);
        check_owner(c, v, "owner", p.owner);
        for (int k = 0; k < ncomm; k++) {
            c.nonneg("colonists", p.colonists[k]);
            c.nonneg("stock", p.stock[k]);
        }
        c.nonneg("fighters", p.fighters);
        c.nonneg("shields", p.shields);
        c.nonneg("treasury", p.treasury);
    }
    // A limit of 0 or below switches this test off.
    if (h.max_planets_per_sector > 0)
        for (int32_t s = 1; s <= n; s++)
            if (per_sector[s] > h.max_planets_per_sector) {
                c.at("%s sector %d", fn_sect, s);
                c.fail("%d planets, more than %d", per_sector[s], h.max_planets_per_sector);
            }

    c.at("%s record 0", fn_plnt);
    // Record 0 is read next, so a game without planet records has to stop here.
    if (h.max_planets < 1) {
        c.fail("no room for Terra");
        return;
    }
    // Terra is Planet #1 in record 0 and must keep its name, its place in sector 1, class 0 and
    // its no-production mark, with no trader as its creator.
    const planet_rec& t = v.planets[0];
    if (!t.in_use || FIELD(t.name) != "Terra" || t.sector != 1 || t.ptype != 0 || !t.no_production || t.creator != 0)
        c.fail("not Terra in Sol");
}

void check_corps(checker& c, const game_view& v) {
    const game_hdr& h = *v.hdr;
    // Membership is stored only in the traders' records, so the sizes are counted from there. A
    // corporation number outside the table is passed over, as check_players reports it.
    std::vector<int32_t> members(h.max_corps + 1, 0);
    for (int i = 0; i < h.max_players; i++) {
        const player_rec& p = v.players[i];
        if (p.in_use && p.corp >= 1 && p.corp <= h.max_corps) members[p.corp]++;
    }
    c.at("%s record 0", fn_corp);
    if (v.corps[0].in_use) c.fail("the unused record is in use");
    for (int32_t k = 1; k <= h.max_corps; k++) {
        const corp_rec& r = v.corps[k];
        if (!r.in_use) continue;
        auto name = FIELD(r.name);
        c.at("%s record %d (%.*s)", fn_corp, k, static_cast<int>(name.size()), name.data());
        if (name.empty()) c.fail("no name");
        // The link must hold both ways: the corporation names a trader in use, and that trader's
        // record names this corporation. The second half is read only when the number is valid.
        const int32_t ceo = r.ceo;
        if (ceo < 1 || ceo > h.max_players || !v.players[ceo - 1].in_use)
            c.fail("C.E.O. is no trader (%d)", ceo);
        else if (v.players[ceo - 1].corp != k)
            c.fail("C.E.O. %d belongs to corporation %d", ceo, v.players[ceo - 1].corp);
        // As with planets per sector, a limit of 0 or below means no test.
        if (h.max_corp_members > 0 && members[k] > h.max_corp_members)
            c.fail("%d members, more than %d", members[k], h.max_corp_members);
    }
}

void check_npcs(checker& c, const game_view& v, int32_t n) {
    for (int32_t i = 0; i < v.hdr->num_npcs; i++) {
        const npc_rec& r = v.npcs[i];
        if (!r.in_use) continue;
        c.at("%s record %d", fn_npc, i);
        if (r.kind != npc_ferrengi && r.kind != npc_alien) c.fail("kind %d", r.kind);
        c.range("sector", r.sector, 1, n);
        // Ship types are tied to the kind of trader. A kind that is neither of the two is reported
        // above and then measured against the alien list.
        const int32_t* fleet = r.kind == npc_ferrengi ? ferrengi_ships : alien_ships;
        // Each list has five entries, and fleet + 5 is the end that find returns when the type is
        // not among them.
        if (std::find(fleet, fleet + 5, r.ship_type) == fleet + 5)
            c.fail("kind %d flies ship type %d", r.kind, r.ship_type);
        // Null for an unknown type; the upper limit on fighters is then left out and only a
        // negative count is reported.
        const ship_type* st = ship_of(r.ship_type);
        if (r.fighters < 0 || (st && r.fighters > st->max_fighters)) c.fail("%d fighters", r.fighters);
        c.nonneg("shields", r.shields);
        c.nonneg("credits", r.credits);
        check_pnum(c, v, "grudge", r.grudge);
        if (r.kind == npc_ferrengi && r.sector >= 1 && r.sector <= 10) c.fail("a Ferrengi in FedSpace");
    }
}

// What holds only of a universe nobody has played in yet.
void check_fresh(checker& c, const game_view& v, int32_t n) {
    // These rules hold for the state right after creation and break through normal play, so
    // check_view applies them only when its caller asks for a fresh universe.
    const game_hdr& h = *v.hdr;
    c.at("%s", fn_game);
    if (h.days_run != 0 || h.evt_seq != 0 || h.tricron_jackpot != 5000)
        c.fail("new header: days_run %d, evt_seq %d, jackpot %d", h.days_run, h.evt_seq, h.tricron_jackpot);
    for (int32_t s = 1; s <= n; s++) {
        const sector_rec& p = v.sectors[s];
        c.at("%s sector %d", fn_sect, s);
        // Ordinary ports are classes 1 to 8. Classes 0 and 9 match neither branch, so these limits
        // are not applied to them.
        if (p.port_class >= 1 && p.port_class <= 8) {
            for (int k = 0; k < 3; k++) {
                int32_t mx = p.port_max[k], st = p.port_stock[k];
                if (mx < 400 || mx > 3000 || mx % 100 != 0) c.fail("port capacity %d", mx);
                // Stock starts between 55 and 100 percent of capacity: a capacity of 1000 allows
                // 550 to 1000. Capacities are multiples of 100, so the integer division loses
                // nothing.
                if (st < mx * 55 / 100 || st > mx) c.fail("port stock %d of %d", st, mx);
            }
            if (p.port_credits < 10000 || p.port_credits > 80000 || p.port_credits % 1000 != 0)
                c.fail("port with %d credits", p.port_credits);
            if (p.port_fighters < 1000 || p.port_fighters > 5000) c.fail("port with %d fighters", p.port_fighters);
        } else if (p.port_class < 0) {
            if (!FIELD(p.port_name).empty() || p.port_credits || p.port_fighters || p.port_max[0] || p.port_stock[0])
                c.fail("no port but port data");
        }
        if (p.port_destroyed || p.port_last_docked) c.fail("port already used");
        // A hazard at creation is either 0 or between 5 and 40, and sectors 1 to 10 have none.
        if (p.navhaz != 0 && (p.navhaz < 5 || p.navhaz > 40 || s <= 10)) c.fail("hazard %d", p.navhaz);
        if (p.armids || p.limpets || p.armid_owner || p.limpet_owner || p.photon_until || p.toll_credits)
            c.fail("mines or photon effects at creation");
        if (s == h.ferrengi_home) {
            if (p.port_class >= 0) c.fail("the Ferrengi home has a port");
            // The home fleet grows with the universe: with 1000 sectors it must be exactly 2 *
            // 1000 + 5000 = 7000 fighters.
            if (p.fig_owner != owner_ferrengi || p.fighters != 2 * n + 5000 || p.fig_mode != 0)
                c.fail("Ferrengi home: %d fighters of %d, mode %d", p.fighters, p.fig_owner, p.fig_mode);
            if (FIELD(p.beacon) != "Ferrengi territory - keep out!") c.fail("Ferrengi home: beacon");
        } else {
            if (!FIELD(p.beacon).empty()) c.fail("a beacon at creation");
            // Apart from the Ferrengi home, only rogue mercenaries may hold sectors in a new game:
            // 50 to 600 fighters in steps of 10, outside FedSpace and away from the StarDock.
            // Other sectors must have neither owner nor fighters.
            if (p.fig_owner == owner_rogue) {
                if (s <= 10 || s == h.stardock_sector || p.fighters < 50 || p.fighters > 600 || p.fighters % 10 != 0 ||
                    (p.fig_mode != 0 && p.fig_mode != 2))
                    c.fail("mercenaries: %d fighters, mode %d", p.fighters, p.fig_mode);
            } else if (p.fig_owner != 0 || p.fighters != 0) {
                c.fail("%d fighters of %d", p.fighters, p.fig_owner);
            }
        }
    }
    for (int32_t i = 0; i < h.max_players; i++) {
        c.at("%s record %d", fn_plyr, i);
        if (v.players[i].in_use) c.fail("trader slot in use");
    }
    // Starts at 1 because Terra in record 0 exists from the beginning.
    for (int32_t i = 1; i < h.max_planets; i++) {
        c.at("%s record %d", fn_plnt, i);
        if (v.planets[i].in_use) c.fail("planet in use");
    }
    for (int32_t i = 0; i <= h.max_corps; i++) {
        c.at("%s record %d", fn_corp, i);
        if (v.corps[i].in_use) c.fail("corporation in use");
    }
    for (int32_t i = 0; i < h.num_npcs; i++) {
        const npc_rec& r = v.npcs[i];
        if (!r.in_use) continue;
        c.at("%s record %d", fn_npc, i);
        if (r.grudge != 0) c.fail("holds a grudge");
        if (r.kind == npc_ferrengi && r.sector != h.ferrengi_home) c.fail("a Ferrengi away from home");
        if (r.kind == npc_alien && r.sector < 11) c.fail("an alien starting in FedSpace");
        std::string_view name = FIELD(r.name);
        std::string_view tail = r.kind == npc_ferrengi ? " of the Ferrengi" : " the Trader";
        // The length is tested first: it demands at least one character before the ending, and it
        // keeps the subtraction from wrapping below zero.
        if (name.size() <= tail.size() || name.substr(name.size() - tail.size()) != tail)
            c.fail("named \"%.*s\"", static_cast<int>(name.size()), name.data());
    }
}

// Runs the checks one after another and lets each add its own faults. The arrays in the view must
// already have the sizes the header states, as the checks index them by those counts.
void check_view(checker& c, const game_view& v, bool fresh) {
    const int32_t n = v.hdr->num_sectors;
    // Must come first and must stop: the checks read sectors 1 to 10 without asking, and allocate
    // memory and loop according to n.
    if (n < 100 || n > 20000) {
        c.at("%s", fn_game);
        c.fail("num_sectors %d outside 100..20000", n);
        return;
    }
    check_header(c, v, n);
    check_warps(c, v, n);
    check_reach(c, v, n);
    check_nebulae(c, v, n);
    check_sectors(c, v, n);
    check_players(c, v, n);
    check_planets(c, v, n);
    check_corps(c, v);
    check_npcs(c, v, n);
    // Comes last, as its extra rules assume nothing about what the general checks found.
    if (fresh) check_fresh(c, v, n);
}

// ---- The files as they lie on disk ----------------------------------------

// One file read whole, up to a limit; exists is false when it could not be opened.
struct file_copy {
    bool exists = false;
    std::string error;  // why it could not be opened
    // The file's full length on disk, which may exceed the bytes held here when the limit or a
    // failed read cut the copy short.
    int64_t size = 0;
    std::vector<unsigned char> bytes;
};

// Opens and reads the file but judges nothing: a missing file or a short read shows in the result,
// and the caller decides whether that is a fault.
file_copy read_file(const std::string& dir, const char* name, int64_t limit) {
    file_copy f;
    std::string path = dir + plat_dirsep() + name;
    pf_file* h = pf_open_read(path.c_str());  // a read-only game is checked all the same
    if (!h) {
        // Fetched at once, before another open could replace the message.
        f.error = pf_open_error();
        return f;
    }
    f.exists = true;
    f.size = pf_size(h);
    // Caps the memory used for a file that has grown, while size keeps the true length, so
    // check_size can still tell that it is too long.
    const int64_t want = std::min(f.size, limit);
    f.bytes.resize(static_cast<size_t>(want));
    int64_t got = 0;
    while (got < want) {
        // pf_read takes a 32-bit length, so large files are read in pieces of at most 16 MiB.
        int32_t chunk = static_cast<int32_t>(std::min<int64_t>(want - got, 1 << 24));
        int32_t r = pf_read(h, got, f.bytes.data() + got, chunk);
        if (r <= 0) break;
        got += r;
    }
    // Shrinks the copy to what was really read, so that later code bounding itself by bytes.size()
    // does not take unread zeros for file content.
    f.bytes.resize(static_cast<size_t>(got));
    pf_close(h);
    return f;
}

// A table of count records from a file copy: missing records read as zero, as
// the engine loads them.
template <class T>
std::vector<T> records_of(const file_copy& f, int32_t count) {
    // A negative count becomes an empty table instead of a huge allocation. The entries start out
    // as zero, and the copy below overwrites as many as the file covers.
    std::vector<T> out(static_cast<size_t>(std::max(count, 0)));
    // The smaller of file and table: bytes beyond the table are ignored, and a record cut short
    // keeps zeros in its missing part.
    size_t bytes = std::min(f.bytes.size(), out.size() * sizeof(T));
    if (bytes) std::memcpy(out.data(), f.bytes.data(), bytes);
    return out;
}

// Every text field ends inside its field: readers bound them, but a field
// without its NUL is damage all the same.
template <size_t N>
void terminated(checker& c, const char* what, const char (&text)[N]) {
    // N comes from the array's type, so a wrong size cannot be passed, and the search stays inside
    // the field even when the NUL is missing.
    if (!std::memchr(text, 0, N)) c.fail("%s has no end inside its %zu bytes", what, N);
}

// Goes through the tables from record 0 and does not ask whether a record is in use, so a damaged
// text in an empty slot is found too.
void check_texts(checker& c, const game_hdr& h, const std::vector<sector_rec>& sec, const std::vector<player_rec>& pl,
                 const std::vector<planet_rec>& pn, const std::vector<corp_rec>& co, const std::vector<npc_rec>& np) {
    c.at("%s", fn_game);
    for (const auto& name : h.nebula_names) terminated(c, "a nebula name", name);
    terminated(c, "the tavern notice", h.tavern_notice);
    terminated(c, "the tavern notice's author", h.tavern_notice_by);
    for (const auto& line : h.graffiti) terminated(c, "a graffiti line", line);
    for (size_t k = 0; k < sec.size(); k++) {
        c.at("%s sector %zu", fn_sect, k);
        terminated(c, "port name", sec[k].port_name);
        terminated(c, "beacon", sec[k].beacon);
    }
    for (size_t k = 0; k < pl.size(); k++) {
        c.at("%s record %zu", fn_plyr, k);
        terminated(c, "alias", pl[k].alias);
        terminated(c, "BBS name", pl[k].bbs_name);
        terminated(c, "ship name", pl[k].ship_name);
    }
    for (size_t k = 0; k < pn.size(); k++) {
        c.at("%s record %zu", fn_plnt, k);
        terminated(c, "name", pn[k].name);
    }
    for (size_t k = 0; k < co.size(); k++) {
        c.at("%s record %zu", fn_corp, k);
        terminated(c, "name", co[k].name);
        // The password field holds a digest in newer files: binary, not text.
        if (co[k].password[0] != static_cast<char>(corp_pw_marker)) terminated(c, "password", co[k].password);
    }
    for (size_t k = 0; k < np.size(); k++) {
        c.at("%s record %zu", fn_npc, k);
        terminated(c, "name", np[k].name);
        terminated(c, "ship name", np[k].ship_name);
    }
}

void check_size(checker& c, const file_copy& f, const char* name, int64_t want) {
    c.at("%s", name);
    // A file that could not be opened has size 0, so this test goes first to give the real reason
    // instead of a wrong length.
    if (!f.exists)
        c.fail("cannot be read (%s)", f.error.c_str());
    else if (f.size != want)
        c.fail("%lld bytes, not the %lld the header implies", static_cast<long long>(f.size),
               static_cast<long long>(want));
}

void check_mail(checker& c, const game_view& v, const file_copy& f) {
    c.at("%s", fn_mail);
    if (!f.exists) return c.fail("cannot be read (%s)", f.error.c_str());
    if (f.size % static_cast<int64_t>(sizeof(mail_rec)) != 0) c.fail("%lld bytes: a slot cut short", static_cast<long long>(f.size));
    if (f.size > static_cast<int64_t>(mail_max_slots) * static_cast<int64_t>(sizeof(mail_rec)))
        c.fail("more than %d slots", mail_max_slots);
    // The division drops a last slot that is cut short; it has been reported above, and only whole
    // slots are examined.
    auto slots = records_of<mail_rec>(f, static_cast<int32_t>(f.bytes.size() / sizeof(mail_rec)));
    for (size_t k = 0; k < slots.size(); k++) {
        const mail_rec& m = slots[k];
        if (!m.in_use) continue;
        c.at("%s slot %zu", fn_mail, k);
        if (m.in_use != 1) c.fail("in_use %d", m.in_use);
        check_pnum(c, v, "recipient", m.to);
        // Needed beside check_pnum, which accepts 0 as nobody: a letter in use must have somebody
        // to go to.
        if (m.to == 0) c.fail("no recipient");
        terminated(c, "sender", m.from);
        terminated(c, "text", m.text);
    }
}

void check_explored(checker& c, const game_view& v, const file_copy& f) {
    c.at("%s", fn_expl);
    if (!f.exists) return c.fail("cannot be read (%s)", f.error.c_str());
    const int32_t n = v.hdr->num_sectors;
    // One bit for each of sectors 0 to n, rounded up to whole bytes: 1000 sectors need 1001 bits,
    // and (1000 + 8) / 8 = 126 bytes.
    const int64_t b = (n + 8) / 8;  // bytes per trader
    // Only a file that is too long is a fault. It may be shorter, in which case the loop below
    // ends where the data does.
    if (f.size > b * v.hdr->max_players)
        c.fail("%lld bytes, more than the %lld of %d traders", static_cast<long long>(f.size),
               static_cast<long long>(b * v.hdr->max_players), v.hdr->max_players);
    for (int i = 0; i < v.hdr->max_players; i++) {
        const int64_t at = b * i;
        if (at >= static_cast<int64_t>(f.bytes.size())) break;
        const unsigned char* r = f.bytes.data() + at;
        // The last region present may be cut short; reading is then limited to the bytes there
        // are.
        const int64_t len = std::min<int64_t>(b, static_cast<int64_t>(f.bytes.size()) - at);
        c.at("%s region of trader record %d", fn_expl, i);
        if (!v.players[i].in_use) {
            if (std::any_of(r, r + len, [](unsigned char x) { return x != 0; }))
                c.fail("sectors explored by an empty trader slot");
            continue;
        }
        // Sector s is bit s % 8 of byte s / 8, so this is the unused sector 0. At the other end,
        // with 1000 sectors, only bit 0 of byte 125 is in use, and shifting that byte right by 1
        // must leave 0.
        if (r[0] & 1) c.fail("sector 0 marked explored");
        // Bits past sector n in the last byte.
        if (len == b && (r[b - 1] >> (n % 8 + 1)) != 0) c.fail("a sector beyond %d marked explored", n);
    }
}

// Event seq lives in slot seq % evt_slots. Each slot holds the newest event of
// its residue up to evt_seq, or (after a node died inside its lock hold, before
// the header went out) an event a little ahead that the next post overwrites.
void check_events(checker& c, const game_view& v, const file_copy& f) {
    c.at("%s", fn_evnt);
    if (!f.exists) return c.fail("cannot be read (%s)", f.error.c_str());
    const int64_t rec = sizeof(event_rec);
    if (f.size % rec != 0) c.fail("%lld bytes: a slot cut short", static_cast<long long>(f.size));
    if (f.size > evt_slots * rec) c.fail("more than %d slots", evt_slots);
    // Slots the file does not reach read as zero, the mark of a slot that has not been used.
    auto slots = records_of<event_rec>(f, evt_slots);
    // Kept in 64 bits because top + evt_slots, used below, could overflow 32 bits near the end of
    // the number range.
    const int64_t top = v.hdr->evt_seq;
    for (int32_t k = 0; k < evt_slots; k++) {
        const event_rec& e = slots[k];
        c.at("%s slot %d", fn_evnt, k);
        // The newest number up to top that lives in this slot; below 1 none.
        int64_t want = top - ((top - k) % evt_slots + evt_slots) % evt_slots;
        // If there were 8 slots and the newest event were 19, slot 3 would want 19 and slot 4
        // would want 12. With the newest at 2, slot 5 works out at -3, so it must still be empty.
        if (e.seq == want || (want < 1 && e.seq == 0)) continue;
        // In the same example, slot 4 may hold 20 instead of 12: it is past 19, less than 8 ahead,
        // and 20 % 8 is 4.
        if (e.seq > top && e.seq < top + evt_slots && e.seq % evt_slots == k) continue;
        if (want >= 1)
            c.fail("holds event %d where event %lld belongs (newest %lld)", e.seq, static_cast<long long>(want),
                   static_cast<long long>(top));
        else
            c.fail("holds event %d, beyond the newest %lld", e.seq, static_cast<long long>(top));
    }
    // A second pass looks at the contents, so an event in the wrong slot has its kind and text
    // examined as well.
    for (int32_t k = 0; k < evt_slots; k++) {
        const event_rec& e = slots[k];
        if (e.seq == 0) continue;
        c.at("%s slot %d", fn_evnt, k);
        c.range("event kind", e.kind, evt_fedcomm, evt_global);
        terminated(c, "text", e.text);
    }
}

// Lines "yyyymmdd text\n".
void check_news(checker& c, const file_copy& f) {
    // The news file may be missing without a fault, unlike the mail, explored and event files.
    if (!f.exists) return;
    size_t line = 1;
    for (size_t at = 0; at < f.bytes.size(); line++) {
        const unsigned char* b = f.bytes.data() + at;
        const size_t left = f.bytes.size() - at;
        const auto* nl = static_cast<const unsigned char*>(std::memchr(b, '\n', left));
        const size_t len = nl ? static_cast<size_t>(nl - b) : left;
        c.at("%s line %zu", fn_news, line);
        // The length is tested first so that b[8] lies inside the line. Eight digits and a space
        // are enough; whether they form a real date is not examined.
        bool dated = len >= 9 && b[8] == ' ' && std::all_of(b, b + 8, [](unsigned char x) { return std::isdigit(x); });
        if (!dated) c.fail("no date at its start");
        if (!nl) c.fail("no line end");
        // Steps over the newline too. After a last line without one, this lands past the end and
        // so finishes the loop.
        at += len + 1;
    }
}

}  // namespace

// Works on the tables as they lie in memory: it takes no lock and loads nothing, so the caller
// decides which moment of the game is checked.
std::vector<std::string> check_tables(bool fresh) {
    checker c;
    if (!db.sectors || !db.players || !db.planets || !db.corps || !db.npcs) {
        c.fail("no game is loaded");
        return c.bad;
    }
    check_view(c, game_view{&db.hdr, db.sectors, db.players, db.planets, db.corps, db.npcs}, fresh);
    return c.bad;
}

namespace {

// check_game_files, also saying whether there was a game to check at all (the
// survey's state: none, whole, or damaged so that no node would open it).
std::vector<std::string> check_files(const char* dir, int& state) {
    // Under the lock it finishes the journal, surveys the game and reads the files into memory;
    // the checks then run on those copies after the lock is released, so nodes wait for the
    // reading only.
    checker c;
    state = survey_whole;
    // No directory, or an empty name, means the current one.
    const std::string d = dir && *dir ? dir : ".";
    // The lock file is only ever locked; without one no node is playing here.
    pf_file* lock = pf_open((d + plat_dirsep() + fn_lock).c_str(), 0);
    // A lock that cannot be taken guards nothing: the check then only reads, and
    // leaves a node's unfinished change to the node that next takes the lock.
    if (lock && pf_lock(lock) != 0) lock = pf_close(lock);
    // Null when there is no lock file or the lock could not be taken. The journal is then left
    // alone, as finishing it writes to the game.
    if (lock) {
        // A node killed while writing a change left it in the journal; the next
        // node to lock finishes it, and so does the check, which checks the game
        // as the nodes will find it.
        db_journal_finish(d.c_str());
    }
    // Files missing, cut, grown or no files at all: the nodes refuse the game, and
    // so does the check (its records would read as empty ones).
    const game_survey survey = db_survey(d.c_str());
    // This return has to release the lock itself, since the common release comes further down.
    if (survey.state != survey_whole) {
        if (lock) {
            pf_unlock(lock);
            pf_close(lock);
        }
        state = survey.state;
        if (survey.state == survey_none) {
            c.at("%s", fn_game);
            c.fail("missing: no game here");
        }
        for (const std::string& f : survey.faults) c.fail("%s", f.c_str());
        return c.bad;
    }

    file_copy hf = read_file(d, fn_game, sizeof(game_hdr) + 1);
    game_hdr h{};
    // Becomes true only when the whole header was read and its sizes are acceptable. Nothing may
    // be read or allocated by those sizes before that.
    bool sane = hf.exists && hf.bytes.size() >= sizeof h;
    if (sane) {
        std::memcpy(&h, hf.bytes.data(), sizeof h);
        sane = db_sizes_sane(h);
    }
    const std::array<int64_t, tab_count> want = db_table_bytes(h);
    file_copy tf[tab_count], mail, expl, evts, news;
    if (sane) {
        // Each limit is the size the header implies, so a table that has grown is noticed by its
        // length without being loaded in full.
        for (int t = 0; t < tab_count; t++) tf[t] = read_file(d, db_table_files[t], want[t]);
        mail = read_file(d, fn_mail, static_cast<int64_t>(mail_max_slots) * static_cast<int64_t>(sizeof(mail_rec)));
        expl = read_file(d, fn_expl, (h.num_sectors + 8) / 8 * static_cast<int64_t>(h.max_players));
        evts = read_file(d, fn_evnt, evt_slots * static_cast<int64_t>(sizeof(event_rec)));
        news = read_file(d, fn_news, 64 << 20);
    }
    // From here on only the copies are used, so nodes may change the game again without affecting
    // the result.
    if (lock) {
        pf_unlock(lock);
        pf_close(lock);
    }

    c.at("%s", fn_game);
    // Set in advance so that the early returns below report a damaged game; it goes back to whole
    // once the header has been accepted.
    state = survey_damaged;
    if (!hf.exists) {
        c.fail("cannot be read (%s)", hf.error.c_str());
        return c.bad;
    }
    if (hf.size != static_cast<int64_t>(sizeof h))
        c.fail("%lld bytes, not %zu", static_cast<long long>(hf.size), sizeof h);
    if (hf.bytes.size() < sizeof h) return c.bad;
    // Comes before the complaint about sizes: in a file that is no game of this version those
    // numbers mean nothing, and the fault should say so.
    if (std::memcmp(h.magic, db_magic, sizeof h.magic) != 0 || h.version != db_version) {
        c.fail("not a game of this version (magic or version)");
        return c.bad;
    }
    if (!sane) {
        c.fail("table sizes %d, %d, %d, %d, %d beyond any game", h.num_sectors, h.max_players, h.max_planets,
               h.max_corps, h.num_npcs);
        return c.bad;
    }
    // Whole here means only that the header can be used. Faults found from now on are listed but
    // leave the state alone, which is how check_command tells exit code 4 from 2.
    state = survey_whole;
    // A table of the wrong size is reported and still checked: records_of fills what is missing
    // with zeros, so faults that follow from the gap may be listed too.
    for (int t = 0; t < tab_count; t++) check_size(c, tf[t], db_table_files[t], want[t]);

    auto sec = records_of<sector_rec>(tf[tab_sectors], h.num_sectors + 1);
    auto pl = records_of<player_rec>(tf[tab_players], h.max_players);
    auto pn = records_of<planet_rec>(tf[tab_planets], h.max_planets);
    auto co = records_of<corp_rec>(tf[tab_corps], h.max_corps + 1);
    auto np = records_of<npc_rec>(tf[tab_npcs], h.num_npcs);
    check_texts(c, h, sec, pl, pn, co, np);
    // Points into the vectors above, which must stay alive and unchanged in size until the last
    // check has run.
    const game_view v{&h, sec.data(), pl.data(), pn.data(), co.data(), np.data()};
    // Not fresh: a game on disk may have been played, so the rules for a new universe do not
    // apply.
    check_view(c, v, false);
    check_mail(c, v, mail);
    check_explored(c, v, expl);
    check_events(c, v, evts);
    check_news(c, news);
    return c.bad;
}

}  // namespace

// For callers that want only the list; the state is dropped, so a missing game shows just as a
// fault in it.
std::vector<std::string> check_game_files(const char* dir) {
    int state = survey_whole;
    return check_files(dir, state);
}

int check_command(const char* dir) {
    int state = survey_whole;
    std::vector<std::string> bad = check_files(dir, state);
    // The survey's report prints these faults itself, so returning here keeps them from being
    // listed twice.
    if (state == survey_damaged) {
        db_survey_report(stdout, dir, game_survey{state, bad});
        return 2;
    }
    for (const std::string& line : bad) std::printf("%s\n", line.c_str());
    // May come before the test for a missing game, because check_files adds a fault in that case
    // and the list is then not empty.
    if (bad.empty()) {
        std::printf("ZQ64: the game in %s is whole.\n", dir);
        return 0;
    }
    if (state == survey_none) {
        std::printf("ZQ64: no usable game in %s.\n", dir);
        return 2;
    }
    // Exit code 4 is a game that could be read but breaks some rule, while 2 above is a missing or
    // damaged one.
    std::printf("ZQ64: %zu fault%s found in the game in %s.\n", bad.size(), bad.size() == 1 ? "" : "s", dir);
    return 4;
}
