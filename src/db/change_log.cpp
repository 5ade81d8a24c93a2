// The change log: every unlock that writes records of a table also notes which
// records, in the slot of zq_chng.dat that belongs to the table and its new
// generation. A node whose copy is a few generations behind reads just those
// records again. A slot that is missing, damaged, of another generation or of
// another universe means the whole table is read, as it always was, so the log
// can only save work, never leave a record stale. The slot and the header are
// written before the records: a node that dies half-way leaves at most records
// the log already names.
#include <algorithm>
#include <array>
#include <cstddef>
#include <functional>
#include <vector>

#include "db/engine.h"
#include "platform/platform.h"

namespace {

constexpr int32_t chng_reads = 64;  // more ranges than this to catch up: read the table

uint32_t change_check(const change_rec& c) {
    const auto* b = reinterpret_cast<const unsigned char*>(&c);
    uint32_t h = 2166136261u;
    for (size_t k = 0; k < offsetof(change_rec, check); k++) h = (h ^ b[k]) * 16777619u;
    return h;
}

// At most chng_ranges ranges covering every run: the widest gaps between runs
// stay gaps, the narrower ones are read along.
std::vector<rec_range> cover(const std::vector<rec_range>& runs) {
    if (runs.size() <= static_cast<size_t>(chng_ranges)) return runs;
    std::vector<int32_t> gaps;
    for (size_t k = 1; k < runs.size(); k++) gaps.push_back(runs[k].first - runs[k - 1].end);
    std::vector<int32_t> sorted = gaps;
    std::nth_element(sorted.begin(), sorted.begin() + (chng_ranges - 2), sorted.end(), std::greater<>());
    const int32_t cut = sorted[chng_ranges - 2];  // gaps at least this wide may split
    std::vector<rec_range> out{runs[0]};
    int splits = 0;
    for (size_t k = 1; k < runs.size(); k++) {
        if (gaps[k - 1] >= cut && splits < chng_ranges - 1) {
            out.push_back(runs[k]);
            splits++;
        } else {
            out.back().end = runs[k].end;
        }
    }
    return out;
}

}  // namespace

int64_t chng_offset(int t, int32_t gen) {
    return (static_cast<int64_t>(t) * chng_slots + static_cast<uint32_t>(gen) % chng_slots) *
           static_cast<int64_t>(sizeof(change_rec));
}

change_rec chng_entry(int t, const std::vector<rec_range>& runs) {
    std::vector<rec_range> r = cover(runs);
    change_rec c{};
    c.gen = db.hdr.gen[t];
    c.created_time = db.hdr.created_time;
    c.seed = db.hdr.seed;
    c.count = static_cast<int32_t>(r.size());
    for (int32_t k = 0; k < c.count; k++) {
        c.first[k] = r[k].first;
        c.end[k] = r[k].end;
    }
    c.check = change_check(c);
    return c;
}

bool chng_since(int t, int32_t from, int32_t to, std::vector<rec_range>& out) {
    if (!dbf.f_chng) return false;
    if (from == to) return true;
    // The table's whole part of the log in one read, however many generations
    // behind this node is (a busy game moves them by dozens between two locks).
    std::array<change_rec, chng_slots> slots;
    const int32_t got = std::max(pf_read(dbf.f_chng, chng_offset(t, 0), slots.data(), sizeof slots), 0);
    int32_t g = from;
    for (int steps = 0; g != to; steps++) {
        if (steps >= chng_slots) return false;
        g = next_gen(g);
        const uint32_t slot = static_cast<uint32_t>(g) % chng_slots;
        if ((slot + 1) * sizeof(change_rec) > static_cast<uint32_t>(got)) return false;
        const change_rec& c = slots[slot];
        if (c.check != change_check(c) || c.gen != g || c.created_time != db.hdr.created_time ||
            c.seed != db.hdr.seed || c.count < 1 || c.count > chng_ranges)
            return false;
        for (int32_t k = 0; k < c.count; k++) {
            if (c.first[k] < 0 || c.first[k] >= c.end[k] || c.end[k] > tab_recs(t)) return false;
            out.push_back({c.first[k], c.end[k]});
        }
        if (out.size() > static_cast<size_t>(chng_reads)) return false;
    }
    return true;
}

// Overlapping and touching ranges are joined (the same trader or sector changed
// by many generations is read once).
std::vector<rec_range> chng_joined(std::vector<rec_range> r) {
    std::sort(r.begin(), r.end(), [](const rec_range& a, const rec_range& b) { return a.first < b.first; });
    std::vector<rec_range> out;
    for (const rec_range& x : r) {
        if (!out.empty() && x.first <= out.back().end)
            out.back().end = std::max(out.back().end, x.end);
        else
            out.push_back(x);
    }
    return out;
}

int32_t mail_free_from() {
    mail_hint_rec h{0, 0};
    if (!dbf.f_chng || pf_read(dbf.f_chng, chng_mail_hint_offset, &h, sizeof h) != static_cast<int32_t>(sizeof h) ||
        h.inverse != ~h.slot || h.slot < 0)
        return 0;
    return h.slot;
}

void mail_free_from_set(int32_t slot) {
    mail_hint_rec h{slot < 0 ? 0 : slot, 0};
    h.inverse = ~h.slot;
    if (dbf.f_chng) pf_write(dbf.f_chng, chng_mail_hint_offset, &h, sizeof h);
}
