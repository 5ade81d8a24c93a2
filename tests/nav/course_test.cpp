// The route search on hand-laid warp networks: shortest routes, the avoid list,
// one-way lanes, ties, limits and courses longer than a route can hold.
#include <gtest/gtest.h>

#include <vector>

#include "db/db.h"
#include "nav/nav.h"
#include "session/session.h"
#include "support/temp_game.h"

namespace {

class CourseTest : public ::testing::Test {
protected:
    temp_game_dir dir;

    void open_game(int32_t sectors) {
        small_game_sizes sz;
        sz.sectors = sectors;
        ASSERT_EQ(make_small_game(dir.path, sz), 0);
        me = 0;
        db.players[0].in_use = 1;
    }
    void TearDown() override {
        db_close();
        me = -1;
    }
    static void lanes(int32_t sector, std::vector<int32_t> to) {
        for (int k = 0; k < 6; k++) db.sectors[sector].warps[k] = k < static_cast<int>(to.size()) ? to[k] : 0;
    }
    // The route as plot_course returns it, in a buffer exactly limit long so that
    // a write past it is caught by the sanitizers.
    static std::vector<int> plot(int from, int to, int limit, int avoid) {
        std::vector<int> route(static_cast<size_t>(limit > 0 ? limit : 1), -7);
        int n = plot_course(from, to, route.data(), limit, avoid);
        EXPECT_GE(n, 0);
        route.resize(static_cast<size_t>(n));
        return route;
    }
};

TEST_F(CourseTest, routes_on_a_small_network) {
    open_game(25);
    // 1 -> 2 -> 3, one way only; 2 is on the avoid list.
    lanes(1, {2});
    lanes(2, {3});
    // Two equal routes from 4 to 7, through 5 (avoided) or 6.
    lanes(4, {5, 6});
    lanes(5, {7});
    lanes(6, {7});
    // Equal routes from 8 to 11: the lower slot of 8 leads to 10.
    lanes(8, {10, 9});
    lanes(9, {11});
    lanes(10, {11});
    // A chain 12 -> 16 for the limits; 17 <-> 18 both ways.
    for (int s = 12; s < 16; s++) lanes(s, {s + 1});
    lanes(17, {18});
    lanes(18, {17});
    // Damaged lanes beside a good one lead nowhere.
    lanes(19, {-5, 99999, 20});
    db.players[0].avoids[0] = 2;
    db.players[0].avoids[3] = 5;

    struct row {
        const char* what;
        int from, to, limit, avoid;
        std::vector<int> route;
    };
    const row rows[] = {
        {"same sector", 5, 5, route_max, 1, {5}},
        {"destination 0", 1, 0, route_max, 0, {}},
        {"negative destination", 1, -3, route_max, 0, {}},
        {"destination past the universe", 1, 26, route_max, 0, {}},
        {"start 0", 0, 3, route_max, 0, {}},
        {"start past the universe", 26, 3, route_max, 0, {}},
        {"only route avoided", 1, 3, route_max, 1, {}},
        {"same route without avoid", 1, 3, route_max, 0, {1, 2, 3}},
        {"avoided destination still reached", 1, 2, route_max, 1, {1, 2}},
        {"against a one-way lane", 3, 1, route_max, 0, {}},
        {"equal routes: first queued wins", 4, 7, route_max, 0, {4, 5, 7}},
        {"avoid picks the other equal route", 4, 7, route_max, 1, {4, 6, 7}},
        {"equal routes: lower slot wins", 8, 11, route_max, 0, {8, 10, 11}},
        {"two-way lane back", 18, 17, route_max, 0, {18, 17}},
        {"unreachable island", 17, 12, route_max, 0, {}},
        {"limit cuts from the start", 12, 16, 3, 0, {12, 13, 14}},
        {"limit one", 12, 16, 1, 0, {12}},
        {"limit equal to the length", 12, 16, 5, 0, {12, 13, 14, 15, 16}},
        {"limit zero", 12, 16, 0, 0, {}},
        {"damaged lanes skipped", 19, 20, route_max, 0, {19, 20}},
    };
    for (const row& r : rows) EXPECT_EQ(plot(r.from, r.to, r.limit, r.avoid), r.route) << r.what;
}

TEST_F(CourseTest, avoid_list_of_nobody_at_the_keyboard_is_ignored) {
    open_game(10);
    lanes(1, {2});
    lanes(2, {3});
    db.players[0].avoids[0] = 2;
    me = -1;
    EXPECT_EQ(plot(1, 3, route_max, 1), (std::vector<int>{1, 2, 3}));
}

// A one-way chain 1 -> 2 -> ... -> 3000: the shortest route to its end has 2999
// hops, more than a route holds.
TEST_F(CourseTest, a_course_longer_than_a_route_comes_back_as_its_first_part) {
    const int32_t n = 3000;
    open_game(n);
    for (int32_t s = 1; s < n; s++) lanes(s, {s + 1});

    std::vector<int> part = plot(1, n, route_max, 0);
    ASSERT_EQ(part.size(), static_cast<size_t>(route_max));
    for (int i = 0; i < route_max; i++) ASSERT_EQ(part[i], i + 1) << i;
    EXPECT_NE(part.back(), n) << "a cut course must not claim to reach the destination";

    // Flying the part and plotting again from its end reaches the destination.
    std::vector<int> rest = plot(part.back(), n, route_max, 0);
    ASSERT_FALSE(rest.empty());
    EXPECT_EQ(rest.front(), route_max);
    EXPECT_EQ(rest.back(), n);
    EXPECT_EQ(rest.size(), static_cast<size_t>(n - route_max + 1));

    // Exactly 2047 hops still fits whole; a larger buffer takes the whole course.
    std::vector<int> fits = plot(1, route_max, route_max, 0);
    EXPECT_EQ(fits.size(), static_cast<size_t>(route_max));
    EXPECT_EQ(fits.back(), route_max);
    std::vector<int> whole = plot(1, n, n, 0);
    ASSERT_EQ(whole.size(), static_cast<size_t>(n));
    EXPECT_EQ(whole.back(), n);
    EXPECT_TRUE(plot(n, 1, route_max, 0).empty());
}

}  // namespace
