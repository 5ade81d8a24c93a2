// Looking at a game directory before anything opens it.
#include "db/survey.h"

#include <cstdarg>
#include <cstring>

#include "db/db.h"
#include "db/records.h"
#include "db/sidefiles.h"
#include "platform/platform.h"

namespace {

struct looked {
    int kind = pf_none;
    int64_t size = 0;
};

struct surveyor {
    std::string dir;
    game_survey s;
    std::string path(const char* name) const { return dir + plat_dirsep() + name; }
    looked look(const char* name) const {
        looked l;
        l.kind = pf_probe(path(name).c_str(), &l.size);
        return l;
    }
    ZQ_PRINTF(3, 4) void fault(const char* name, const char* fmt, ...) {
        char buf[200];
        va_list ap;
        va_start(ap, fmt);
        std::vsnprintf(buf, sizeof buf, fmt, ap);
        va_end(ap);
        s.faults.push_back(std::string(name) + ": " + buf);
    }
    // The faults every file can have: false when the file is not a plain file
    // that lies there (the fault is noted).
    bool present(const char* name, const looked& l) {
        if (l.kind == pf_none) fault(name, "missing");
        else if (l.kind == pf_other) fault(name, "not a plain file (a directory?)");
        else if (l.kind == pf_unknown) fault(name, "cannot be looked at (%s)", pf_open_error());
        return l.kind == pf_plain;
    }
    void exact(const char* name, const looked& l, int64_t want) {
        if (present(name, l) && l.size != want)
            fault(name, "%lld bytes, not the %lld the header says", static_cast<long long>(l.size),
                  static_cast<long long>(want));
    }
    // A file of whole slots of rec bytes, at most cap of them.
    void slots(const char* name, const looked& l, int64_t rec, int64_t cap) {
        if (!present(name, l)) return;
        if (l.size % rec != 0) fault(name, "%lld bytes: a slot cut short", static_cast<long long>(l.size));
        else if (l.size > rec * cap) fault(name, "%lld bytes: more than %lld slots", static_cast<long long>(l.size),
                                           static_cast<long long>(cap));
    }
};

// Files a game has from its start; the others come and go (the daily log is
// made again by the next line written to it; the change log and the journal are
// the engine's own and absent from games of earlier versions).
constexpr const char* side_files[] = {fn_expl, fn_mail, fn_evnt};
constexpr const char* optional_files[] = {fn_news, fn_chng, fn_jrnl};

}  // namespace

game_survey db_survey(const char* dir) {
    surveyor v;
    v.dir = dir && *dir ? dir : ".";
    const looked hdr = v.look(fn_game);
    looked tab[tab_count], side[3], opt[3];
    bool any = hdr.kind != pf_none;
    for (int t = 0; t < tab_count; t++) any = (tab[t] = v.look(db_table_files[t])).kind != pf_none || any;
    for (int k = 0; k < 3; k++) any = (side[k] = v.look(side_files[k])).kind != pf_none || any;
    for (int k = 0; k < 3; k++) any = (opt[k] = v.look(optional_files[k])).kind != pf_none || any;
    if (!any) return v.s;

    game_hdr h{};
    bool sized = false;
    if (v.present(fn_game, hdr)) {
        pf_file* f = pf_open_read(v.path(fn_game).c_str());
        const int32_t got = f ? pf_read(f, 0, &h, sizeof h) : 0;
        pf_close(f);
        if (!f) {
            // Not a damaged game: one the system will not let us read (a permission,
            // a failing disk), whose files must not be restored or removed for it.
            v.fault(fn_game, "cannot be read (%s)", pf_open_error());
            v.s.read_failed = true;
        } else if (hdr.size == static_cast<int64_t>(sizeof h) && got != static_cast<int32_t>(sizeof h)) {
            v.fault(fn_game, "could not be read (a failing disk?)");
            v.s.read_failed = true;
        } else if (hdr.size != static_cast<int64_t>(sizeof h) || got != static_cast<int32_t>(sizeof h))
            v.fault(fn_game, "%lld bytes, not %zu", static_cast<long long>(hdr.size), sizeof h);
        else if (std::memcmp(h.magic, db_magic, 7) != 0 || h.version != db_version)
            v.fault(fn_game, "not a game of this version (magic or version)");
        else if (!db_sizes_sane(h))
            v.fault(fn_game, "table sizes %d, %d, %d, %d, %d beyond any game", h.num_sectors, h.max_players,
                    h.max_planets, h.max_corps, h.num_npcs);
        else
            sized = true;
    }
    const std::array<int64_t, tab_count> want = db_table_bytes(h);
    for (int t = 0; t < tab_count; t++) {
        if (sized)
            v.exact(db_table_files[t], tab[t], want[t]);
        else
            v.present(db_table_files[t], tab[t]);
    }
    if (v.present(fn_expl, side[0]) && sized) {
        const int64_t most = (static_cast<int64_t>(h.num_sectors) + 8) / 8 * h.max_players;
        if (side[0].size > most)
            v.fault(fn_expl, "%lld bytes, more than the %lld of %d traders", static_cast<long long>(side[0].size),
                    static_cast<long long>(most), h.max_players);
    }
    v.slots(fn_mail, side[1], sizeof(mail_rec), mail_max_slots);
    v.slots(fn_evnt, side[2], sizeof(event_rec), evt_slots);
    for (int k = 0; k < 3; k++)
        if (opt[k].kind != pf_none) v.present(optional_files[k], opt[k]);
    v.s.state = v.s.faults.empty() ? survey_whole : survey_damaged;
    return v.s;
}

void db_survey_report(std::FILE* out, const char* dir, const game_survey& s) {
    std::fprintf(out, "ZQ64: cannot open the game data in %s\n", dir);
    for (const std::string& f : s.faults) std::fprintf(out, "ZQ64: %s\n", f.c_str());
    if (s.read_failed)
        std::fprintf(out, "ZQ64: nothing in %s was changed. Mend the disk, then run zq64 CHECK.\n", dir);
    else
        std::fprintf(out, "ZQ64: nothing in %s was changed. %s\n", dir, db_survey_advice);
}
