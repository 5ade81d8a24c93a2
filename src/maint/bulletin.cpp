// Score bulletins: the trader and corporation rankings as files a BBS shows as a
// bulletin (ANSI and plain ASCII) and a sysop puts on his web page (HTML).
//
// Every name comes from a record a caller typed or a damaged file holds, so each
// goes through bulletin_name before it reaches a file: a BBS that shows the file
// must never meet an escape sequence or a colour code it would obey.
#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "corp/corp.h"
#include "db/db.h"
#include "info/info.h"
#include "maint/bulletin.h"
#include "platform/platform.h"
#include "rules/kit.h"
#include "rules/rules.h"
#include "setup/config.h"
#include "term/term.h"

namespace {

// One trader row and one corporation row, gathered once for all three files.
struct trader_row {
    int rank;
    std::string title, alias, ship;
    int32_t experience;
    int32_t corp;
};
struct corp_row {
    int rank;
    int32_t number;
    std::string name, ceo;
    int members;
    int64_t experience;
};

struct scores {
    std::string bbs, sysop;  // the configured names, cleaned
    std::string date;        // "yyyy-mm-dd" of writing
    int32_t day;             // the day the game is on (day 1 until its first night)
    std::vector<trader_row> traders;
    std::vector<corp_row> corps;
};

// Text fit for any of the files: a pipe colour code ("|" and two digits) goes
// whole, as it shows nothing, and str_plain takes every other bar and every byte
// outside printable ASCII (ESC, CR, the 8-bit controls).
std::string bulletin_name(std::string_view text) {
    std::string s;
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] == '|' && i + 2 < text.size() && std::isdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isdigit(static_cast<unsigned char>(text[i + 2]))) {
            i += 2;
            continue;
        }
        s += text[i];
    }
    s.resize(static_cast<size_t>(str_plain(s.data())));
    return s;
}

std::string html_escaped(std::string_view text) {
    std::string s;
    for (char c : text) {
        switch (c) {
        case '&': s += "&amp;"; break;
        case '<': s += "&lt;"; break;
        case '>': s += "&gt;"; break;
        case '"': s += "&quot;"; break;
        case '\'': s += "&#39;"; break;
        default: s += c;
        }
    }
    return s;
}

std::string ship_name(int32_t type) {
    const ship_type* t = ship_of(type);
    return t ? t->name : "Unknown";
}

// Corporations in use ranked by their members' experience, highest first, lower
// number first among equals (the corporate list's own sums and member limit).
std::vector<corp_row> corp_ranking() {
    std::vector<corp_row> rows;
    for (int32_t c = 1; c <= db.hdr.max_corps; c++) {
        const corp_rec& r = db.corps[c];
        if (!r.in_use) continue;
        int n = 0;
        const int64_t exp = corp_experience(c, &n);
        const std::string ceo =
            db_pnum_ok(r.ceo) ? bulletin_name(field_sv(db.players[r.ceo - 1].alias)) : std::string("?");
        rows.push_back({0, c, bulletin_name(field_sv(r.name)), ceo, n, exp});
    }
    // Insertion sort with a strict comparison keeps number order among equals.
    for (size_t k = 1; k < rows.size(); k++) {
        corp_row v = rows[k];
        size_t j = k;
        while (j > 0 && rows[j - 1].experience < v.experience) {
            rows[j] = rows[j - 1];
            j--;
        }
        rows[j] = v;
    }
    for (size_t k = 0; k < rows.size(); k++) rows[k].rank = static_cast<int>(k) + 1;
    return rows;
}

scores gather() {
    scores s;
    s.bbs = bulletin_name(field_sv(cfg.bbs_name));
    s.sysop = bulletin_name(field_sv(cfg.sysop_name));
    int year = 0, month = 0, day = 0;
    plat_localtime(plat_now(), &year, &month, &day, nullptr, nullptr, nullptr);
    char date[16];
    snprintf(date, sizeof date, "%04d-%02d-%02d", year, month, day);
    s.date = date;
    // The day the game is on, as the door's welcome counts it.
    s.day = static_cast<int>(std::min<int64_t>(int64_t{db.hdr.days_run} + 1, INT32_MAX));
    int rank = 0;
    for (int i : trader_ranking()) {
        const player_rec& p = db.players[i];
        s.traders.push_back({++rank, rank_title(p), bulletin_name(field_sv(p.alias)), ship_name(p.ship_type),
                             p.experience, p.corp});
    }
    s.corps = corp_ranking();
    return s;
}

void add(std::string& out, const char* fmt, ...) ZQ_PRINTF(2, 3);
void add(std::string& out, const char* fmt, ...) {
    char line[512];
    va_list ap;
    va_start(ap, fmt);
    const int n = vsnprintf(line, sizeof line, fmt, ap);
    va_end(ap);
    if (n > 0) out.append(line, std::min<size_t>(static_cast<size_t>(n), sizeof line - 1));
}

// The two text bulletins share one layout (79 columns at most, CR LF line ends);
// colour, when on, only wraps the fields in ANSI colour sequences.
std::string text_bulletin(const scores& s, bool colour) {
    auto c = [colour](const char* seq) { return colour ? seq : ""; };
    const char* title = "\x1b[0;1;37m";
    const char* head = "\x1b[0;1;32m";
    const char* num = "\x1b[0;1;37m";
    const char* name = "\x1b[0;1;36m";
    const char* plain = "\x1b[0;37m";
    const char* yellow = "\x1b[0;1;33m";
    std::string out;
    if (colour) out += "\x1b[0m\x1b[2J\x1b[H";
    add(out, "%s%s%s%s\r\n", c(title), "ZQ64 scores", s.bbs.empty() ? "" : " - ", s.bbs.c_str());
    add(out, "%sSysop: %s   Day %d of the game   %s\r\n\r\n", c(plain), s.sysop.c_str(), s.day, s.date.c_str());
    add(out, "%sTrader rankings\r\n", c(yellow));
    add(out, "%s Rank Experience   Trader                   Corp  Ship\r\n", c(head));
    for (const trader_row& t : s.traders)
        add(out, " %s%4d %s%-12s %s%-24s %s%4d  %s%s\r\n", c(num), t.rank, c(name), commas(t.experience), c(plain),
            t.alias.c_str(), c(yellow), t.corp, c(plain), t.ship.c_str());
    if (s.traders.empty()) add(out, "%s No traders yet.\r\n", c(plain));
    add(out, "\r\n%sCorporation rankings\r\n", c(yellow));
    add(out, "%s Rank Num Corporation                 C.E.O.                 Mbr     Experience\r\n", c(head));
    for (const corp_row& r : s.corps)
        add(out, " %s%4d %s%3d %s%-27s %s%-22s %3d %14s\r\n", c(num), r.rank, c(yellow), r.number, c(name),
            r.name.c_str(), c(plain), r.ceo.c_str(), r.members, commas(r.experience));
    if (s.corps.empty()) add(out, "%s No corporations.\r\n", c(plain));
    if (colour) out += "\x1b[0m";
    return out;
}

// One page a phone shows as well as a desktop: no script, the style inline, the
// table scrolls sideways inside its box when the screen is narrower than it. It
// is also well-formed XML, so either kind of parser reads it.
std::string html_bulletin(const scores& s) {
    const std::string bbs = html_escaped(s.bbs);
    std::string out;
    out += "<!DOCTYPE html>\n<html xmlns=\"http://www.w3.org/1999/xhtml\" lang=\"en\">\n<head>\n"
           "<meta charset=\"utf-8\"/>\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"/>\n";
    add(out, "<title>ZQ64 scores%s%s</title>\n", bbs.empty() ? "" : " - ", bbs.c_str());
    out += "<style>\n"
           "body{margin:0;padding:1em;background:#000;color:#ccc;font-family:Verdana,Arial,sans-serif}\n"
           "h1{margin:0 0 .2em;font-size:1.5em;color:#fff}\n"
           "h2{margin:1.2em 0 .4em;font-size:1.15em;color:#ff5}\n"
           "p{margin:0;color:#aaa}\n"
           ".box{overflow-x:auto;-webkit-overflow-scrolling:touch}\n"
           "table{border-collapse:collapse;min-width:100%}\n"
           "th,td{padding:.35em .6em;text-align:left;white-space:nowrap;border-bottom:1px solid #333}\n"
           "th{color:#5f5;border-bottom:2px solid #5f5}\n"
           "td.n,th.n{text-align:right}\n"
           "td.who{color:#5ff}\n"
           "tbody tr:nth-child(even){background:#111}\n"
           "@media (max-width:36em){body{padding:.5em;font-size:14px}.title{display:none}}\n"
           "</style>\n</head>\n<body>\n";
    add(out, "<h1>ZQ64 scores%s%s</h1>\n", bbs.empty() ? "" : " - ", bbs.c_str());
    add(out, "<p>Sysop: %s &#183; day %d of the game &#183; %s</p>\n", html_escaped(s.sysop).c_str(), s.day,
        s.date.c_str());
    out += "<h2>Trader rankings</h2>\n<div class=\"box\"><table>\n"
           "<thead><tr><th class=\"n\">Rank</th><th class=\"title\">Title</th><th>Trader</th>"
           "<th class=\"n\">Experience</th><th class=\"n\">Corp</th><th>Ship</th></tr></thead>\n<tbody>\n";
    for (const trader_row& t : s.traders)
        add(out,
            "<tr><td class=\"n\">%d</td><td class=\"title\">%s</td><td class=\"who\">%s</td>"
            "<td class=\"n\">%s</td><td class=\"n\">%d</td><td>%s</td></tr>\n",
            t.rank, html_escaped(t.title).c_str(), html_escaped(t.alias).c_str(), commas(t.experience), t.corp,
            html_escaped(t.ship).c_str());
    if (s.traders.empty()) out += "<tr><td colspan=\"6\">No traders yet.</td></tr>\n";
    out += "</tbody></table></div>\n<h2>Corporation rankings</h2>\n<div class=\"box\"><table>\n"
           "<thead><tr><th class=\"n\">Rank</th><th class=\"n\">Num</th><th>Corporation</th><th>C.E.O.</th>"
           "<th class=\"n\">Members</th><th class=\"n\">Experience</th></tr></thead>\n<tbody>\n";
    for (const corp_row& r : s.corps)
        add(out,
            "<tr><td class=\"n\">%d</td><td class=\"n\">%d</td><td class=\"who\">%s</td><td>%s</td>"
            "<td class=\"n\">%d</td><td class=\"n\">%s</td></tr>\n",
            r.rank, r.number, html_escaped(r.name).c_str(), html_escaped(r.ceo).c_str(), r.members,
            commas(r.experience));
    if (s.corps.empty()) out += "<tr><td colspan=\"6\">No corporations.</td></tr>\n";
    out += "</tbody></table></div>\n</body>\n</html>\n";
    return out;
}

// Writes text into dir/name through a temporary file beside it, so a BBS showing
// the bulletin meanwhile shows the old one whole. 0, or -1 with the path named.
int write_whole(const char* dir, const char* name, const std::string& text) {
    char path[600], tmp[620];
    snprintf(path, sizeof path, "%s%c%s", dir, plat_dirsep(), name);
    snprintf(tmp, sizeof tmp, "%s.tmp", path);
    // Not pf_fopen: bulletins are for everyone to read, so the mode is what the
    // process's umask leaves (the game's own files stay private whatever it says).
    std::FILE* f = std::fopen(tmp, "wb");
    if (f == nullptr) {
        fprintf(stderr, "ZQ64: cannot write the bulletin %s\n", tmp);
        return -1;
    }
    const bool wrote = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    if (std::fclose(f) != 0 || !wrote) {
        std::remove(tmp);
        fprintf(stderr, "ZQ64: cannot write the bulletin %s\n", tmp);
        return -1;
    }
    if (file_replace(tmp, path) != 0) {
        fprintf(stderr, "ZQ64: cannot put the bulletin in place: %s\n", path);
        return -1;
    }
    return 0;
}

}  // namespace

int bulletin_write(const char* dir) {
    if (!db.players) return -1;
    const scores s = gather();
    int rc = 0;
    if (write_whole(dir, "scores.ans", text_bulletin(s, true)) != 0) rc = -1;
    if (write_whole(dir, "scores.asc", text_bulletin(s, false)) != 0) rc = -1;
    if (write_whole(dir, "scores.html", html_bulletin(s)) != 0) rc = -1;
    return rc;
}

int scores_command(const char* game_dir, const char* dest) {
    const char* dir = dest[0] ? dest : cfg.bulletin_dir;
    if (dir[0] == '\0') {
        fprintf(stderr, "ZQ64: SCORES needs a directory: name one after -P, or set BulletinDir in ZQ64.CFG.\n");
        return 1;
    }
    if (db_open(game_dir) != 0) {
        db_close();
        fprintf(stderr, "ZQ64: cannot open the game data in %s\n", game_dir);
        return 2;
    }
    // The tables are read in one lock hold, so the rankings are one moment of the
    // game; the files are written after it, without keeping any node waiting.
    db_lock();
    db_unlock();
    const int rc = bulletin_write(dir);
    db_close();
    if (rc != 0) return 5;
    printf("ZQ64: score bulletins written in %s: scores.ans, scores.asc, scores.html.\n", dir);
    return 0;
}
