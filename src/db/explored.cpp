// Explored-sector bitmaps: one region of bits per trader in zq_expl.dat, with the
// region of one trader cached in memory.
#include <algorithm>
#include <cstring>
#include <vector>

#include "db/db_files.h"
#include "db/sidefiles.h"

namespace {

std::vector<uint8_t> expl_buf;  // the cached region (B bytes once used)
int32_t expl_pid = -1;          // trader whose region expl_buf holds; -1 none

// Bytes per trader region, B = (n + 8) / 8.
int32_t region_bytes() { return (db.hdr.num_sectors + 8) / 8; }

int64_t region_offset(int32_t pid) { return static_cast<int64_t>(pid) * region_bytes(); }

// Makes sure expl_buf holds the trader's region; false for an unknown trader.
bool ensure_region(int32_t pid) {
    if (!db_player_ok(pid)) return false;
    if (pid != expl_pid || static_cast<int32_t>(expl_buf.size()) != region_bytes())
        expl_load(pid);
    return true;
}

}  // namespace

void expl_reset() {
    expl_pid = -1;
    expl_buf.clear();
}

int32_t expl_load(int32_t pid) {
    expl_buf.assign(static_cast<size_t>(region_bytes()), 0);
    if (!db_player_ok(pid)) {
        expl_pid = -1;
        return 0;
    }
    expl_pid = pid;
    if (!dbf.f_expl) return 0;
    int32_t got = pf_read(dbf.f_expl, region_offset(pid), expl_buf.data(), region_bytes());
    return got > 0 ? got : 0;
}

int expl_get(int32_t pid, int32_t sector) {
    if (!db_sector_ok(sector) || !ensure_region(pid)) return 0;
    return (expl_buf[sector / 8] >> (sector % 8)) & 1;
}

int expl_set(int32_t pid, int32_t sector) {
    if (!db_sector_ok(sector) || !ensure_region(pid)) return 0;
    uint8_t& byte = expl_buf[sector / 8];
    uint8_t bit = static_cast<uint8_t>(1u << (sector % 8));
    if (byte & bit) return 1;
    byte |= bit;
    if (dbf.f_expl && pf_write(dbf.f_expl, region_offset(pid) + sector / 8, &byte, 1) != 1)
        db_note_io_failure();
    return 0;
}

int32_t expl_count(int32_t pid) {
    if (db.hdr.num_sectors <= 0 || !ensure_region(pid)) return 0;
    int32_t c = 0;
    for (int32_t s = 1; s <= db.hdr.num_sectors; s++) c += (expl_buf[s / 8] >> (s % 8)) & 1;
    return c;
}

void expl_clear(int32_t pid) {
    if (!db_player_ok(pid)) return;
    std::vector<uint8_t> zeros(static_cast<size_t>(region_bytes()), 0);
    if (dbf.f_expl) db_write_whole(dbf.f_expl, region_offset(pid), zeros.data(), region_bytes());
    if (pid == expl_pid) std::fill(expl_buf.begin(), expl_buf.end(), 0);
}

void expl_clear_for(const uint8_t* gone, int32_t n) {
    if (!gone) return;
    // Regions past the end of the file read as nothing explored already; only
    // those inside it are written, each run of neighbouring traders at once.
    const int64_t size = dbf.f_expl ? pf_size(dbf.f_expl) : 0;
    std::vector<uint8_t> zeros;
    for (int32_t p = 1; p < n && db_player_ok(p - 1);) {
        if (!gone[p]) {
            p++;
            continue;
        }
        int32_t end = p;
        while (end < n && db_player_ok(end - 1) && gone[end]) end++;
        if (expl_pid >= p - 1 && expl_pid < end - 1) std::fill(expl_buf.begin(), expl_buf.end(), 0);
        const int64_t from = region_offset(p - 1), to = std::min(region_offset(end - 1), size);
        for (int64_t at = from; at < to;) {
            const int64_t piece = std::min<int64_t>(to - at, 1 << 20);
            if (zeros.size() < static_cast<size_t>(piece)) zeros.assign(static_cast<size_t>(piece), 0);
            db_write_whole(dbf.f_expl, at, zeros.data(), static_cast<int32_t>(piece));
            at += piece;
        }
        p = end;
    }
}
