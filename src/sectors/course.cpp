// The route search: breadth-first over the warp lanes, with the current trader's
// avoid list.
#include <algorithm>
#include <vector>

#include "db/db.h"
#include "rules/kit.h"
#include "sectors/sectors.h"

namespace {

// Parent marks of the search: unvisited, or kept out by the avoid list.
constexpr int32_t unvisited = -1;
constexpr int32_t avoided = -2;

// Work arrays, kept from one search to the next. The autopilot, the computer, the
// probes and the Ferrengi all plot, some on every move; on a large universe a new
// pair of arrays per call would cost about as much as the search itself.
std::vector<int32_t> parents;
std::vector<int32_t> queue;

}  // namespace

int plot_course(int start, int dest, int* route, int limit, int avoid) {
    const int32_t n = db.hdr.num_sectors;
    if (!db.sectors || !route || limit < 1) return 0;
    if (start < 1 || start > n || dest < 1 || dest > n) return 0;
    if (start == dest) {
        route[0] = start;
        return 1;
    }

    if (parents.size() < static_cast<size_t>(n) + 1) {
        parents.resize(static_cast<size_t>(n) + 1);
        queue.resize(static_cast<size_t>(n) + 1);
    }
    int32_t* parent = parents.data();
    std::fill(parent, parent + n + 1, unvisited);

    // An avoided sector is never entered, so marking it beforehand is the same as
    // skipping it each time a lane leads there. The destination is exempt: a route
    // may end in an avoided sector, never pass through one.
    if (avoid && db_player_ok(me)) {
        for (int32_t a : db.players[me].avoids)
            if (a >= 1 && a <= n && a != dest) parent[a] = avoided;
    }

    int32_t* q = queue.data();
    int32_t head = 0, tail = 0;
    parent[start] = 0;
    q[tail++] = start;
    // The first discovery fixes a sector's parent, so among equal routes the one
    // through sectors queued first wins, and lower warp slots before higher ones.
    while (head < tail && parent[dest] == unvisited) {
        int32_t cur = q[head++];
        for (int32_t w : db.sectors[cur].warps) {
            // A damaged lane (outside the universe) leads nowhere.
            if (w < 1 || w > n || parent[w] != unvisited) continue;
            parent[w] = cur;
            q[tail++] = w;
            if (w == dest) break;
        }
    }
    if (parent[dest] < 1) return 0;

    // Walk back once for the length, then again to write the part that fits. A
    // route longer than limit keeps its first limit sectors from the start: a
    // course the caller can fly as far as it goes, and plot again from its end.
    int32_t len = 1;
    for (int32_t s = dest; s != start; s = parent[s]) len++;
    int32_t count = std::min<int32_t>(len, limit);
    int32_t s = dest;
    for (int32_t i = len - 1; i >= count; i--) s = parent[s];
    for (int32_t i = count - 1; i >= 0; i--) {
        route[i] = s;
        s = parent[s];
    }
    return count;
}
