// Clocks, the local calendar and the program's own directory.
#include <gtest/gtest.h>
#include <limits.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "child.h"
#include "platform/platform.h"

namespace {

int32_t local_yyyymmdd(time_t t) {
    struct tm lt {};
    localtime_r(&t, &lt);
    return (lt.tm_year + 1900) * 10000 + (lt.tm_mon + 1) * 100 + lt.tm_mday;
}

TEST(plat_time, today_is_the_local_date) {
    int32_t before = local_yyyymmdd(time(nullptr));
    int32_t today = plat_today();
    int32_t after = local_yyyymmdd(time(nullptr));
    EXPECT_TRUE(today == before || today == after) << today;
    EXPECT_LE(std::abs(plat_now() - static_cast<int32_t>(time(nullptr))), 1);
}

TEST(plat_time, just_after_local_midnight_is_the_new_day_while_utc_is_not) {
    // Two hours east of UTC: 2024-03-10 23:30 UTC is already 01:30 on the 11th.
    int code = run_in_child([] {
        setenv("TZ", "EET-2", 1);
        tzset();
        int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
        plat_localtime(1710113400, &y, &mo, &d, &h, &mi, &s);
        if (y != 2024 || mo != 3 || d != 11) return 1;
        if (h != 1 || mi != 30 || s != 0) return 2;
        return 0;
    });
    EXPECT_EQ(code, 0);
}

TEST(plat_time, localtime_fills_only_the_fields_asked_for) {
    int day = -1, minute = -1;
    plat_localtime(0, nullptr, nullptr, &day, nullptr, &minute, nullptr);
    EXPECT_GE(day, 1);  // 31 Dec or 1 Jan, depending on the zone
    EXPECT_GE(minute, 0);
    plat_localtime(0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
}

TEST(plat_time, tick_and_sleep_measure_milliseconds) {
    uint32_t start = plat_ms();
    plat_sleep(60);
    uint32_t spent = plat_ms() - start;
    EXPECT_GE(spent, 60u);
    EXPECT_LT(spent, 1000u);
    start = plat_ms();
    plat_sleep(0);
    plat_sleep(-5);
    EXPECT_LT(plat_ms() - start, 50u);
}

TEST(plat_exe_dir, is_the_directory_of_the_running_program) {
    char self[PATH_MAX + 1];
    ssize_t n = readlink("/proc/self/exe", self, PATH_MAX);
    ASSERT_GT(n, 0);
    std::string expect(self, static_cast<size_t>(n));
    expect.erase(expect.rfind('/'));

    char buf[PATH_MAX];
    plat_exe_dir(buf, sizeof buf);
    EXPECT_EQ(std::string(buf), expect);
    ASSERT_FALSE(expect.empty());
    EXPECT_NE(expect.back(), '/');

    char tiny[4] = "xyz";  // too small for the path: "unknown", never a cut path
    plat_exe_dir(tiny, sizeof tiny);
    EXPECT_STREQ(tiny, ".");
}

}  // namespace

namespace {

// The test clock stands still until moved; sleeping and waiting for the caller
// move it at once instead of taking real time; the real clock comes back after.
TEST(plat_clock, the_test_clock_moves_only_when_told_and_waits_cost_no_real_time) {
    const uint32_t real_start = plat_ms();
    plat_clock_set(1700000000);
    EXPECT_EQ(plat_clock_is_set(), 1);
    EXPECT_EQ(plat_now(), 1700000000);
    const uint32_t tick = plat_ms();
    plat_clock_advance(90);
    plat_clock_advance_ms(999);
    EXPECT_EQ(plat_now(), 1700000090);
    EXPECT_EQ(plat_ms() - tick, 90999u);
    plat_clock_advance_ms(1);
    EXPECT_EQ(plat_now(), 1700000091);
    plat_sleep(60000);
    EXPECT_EQ(plat_ms() - tick, 151000u);
    EXPECT_EQ(comm_wait(5000), 0);  // no link, nothing to read: the wait passes on the test clock
    EXPECT_EQ(plat_now(), 1700000156);
    plat_clock_advance(-10);  // time never runs back
    EXPECT_EQ(plat_now(), 1700000156);

    plat_clock_set(INT32_MAX);  // moving past 2038 stands still, as the real clock does
    plat_clock_advance(10);
    EXPECT_EQ(plat_now(), INT32_MAX);

    plat_clock_real();
    EXPECT_EQ(plat_clock_is_set(), 0);
    EXPECT_LE(std::abs(plat_now() - static_cast<int32_t>(time(nullptr))), 1);
    EXPECT_LT(plat_ms() - real_start, 60000u) << "the sleeps above took no real time";
}

}  // namespace
