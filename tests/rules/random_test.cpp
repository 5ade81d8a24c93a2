// The generator: exact xorshift sequence, draws that must not move the state,
// range reduction and the name maker built on it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "rules/rules.h"

namespace {

// The step written out independently of the game's code.
uint32_t step(uint32_t x) {
    // The order of the three shifts defines the sequence, and unsigned arithmetic drops the bits
    // pushed out at the top. Zero maps to itself, so a generator in state 0 would stay there.
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
}

}  // namespace

TEST(generator, seed_one_gives_the_classic_xorshift_sequence) {
    rnd_seed(1);
    // 1 -> 1 ^ (1 << 13) = 8193; 8193 >> 17 = 0; 8193 ^ (8193 << 5) = 270369.
    EXPECT_EQ(rnd_next(), 270369u);
    EXPECT_EQ(rnd_next(), 67634689u);
    EXPECT_EQ(rnd_next(), 2647435461u);
}

// Seed 0 is replaced by a fixed nonzero state, since xorshift can't leave 0. The last check pins
// step() itself against a written-out value.
TEST(generator, seed_zero_is_the_state_of_an_unseeded_process) {
    rnd_seed(0);
    EXPECT_EQ(rnd_state(), 0x92D68CA2u);
    uint32_t x = 0x92D68CA2u;
    for (int i = 0; i < 5; i++) {
        x = step(x);
        EXPECT_EQ(rnd_next(), x) << "draw " << i;
    }
    EXPECT_EQ(step(0x92D68CA2u), 0x2B1F4D63u);
}

TEST(generator, saved_state_replays_the_same_draws) {
    rnd_seed(12345);
    // Moves the state off the seed, so the replay starts from a saved state in mid-sequence.
    rnd(100);
    uint32_t saved = rnd_state();
    int32_t a = rnd(1000), b = rnd_range(-50, 50), c = rnd(7);
    rnd_seed(saved);
    EXPECT_EQ(rnd(1000), a);
    EXPECT_EQ(rnd_range(-50, 50), b);
    EXPECT_EQ(rnd(7), c);
}

// A range with one value, or with its ends reversed, returns the low end. Code that adds such a
// call therefore doesn't shift the draws that follow it.
TEST(generator, draws_without_a_choice_return_at_once_and_leave_the_state) {
    struct {
        int32_t lo, hi, expect;
    } ranges[] = {{5, 5, 5}, {7, 3, 7}, {-4, -9, -4}, {INT32_MAX, INT32_MIN, INT32_MAX}};
    rnd_seed(99);
    for (int32_t n : {1, 0, -5, INT32_MIN}) {
        EXPECT_EQ(rnd(n), 0) << n;
        EXPECT_EQ(rnd_state(), 99u) << n;
    }
    for (auto r : ranges) {
        EXPECT_EQ(rnd_range(r.lo, r.hi), r.expect) << r.lo << ".." << r.hi;
        EXPECT_EQ(rnd_state(), 99u) << r.lo << ".." << r.hi;
    }
}

TEST(generator, rnd_and_rnd_range_reduce_the_new_state_unsigned) {
    rnd_seed(1);
    EXPECT_EQ(rnd(10), 270369 % 10);
    EXPECT_EQ(rnd_range(-3, 3), -3 + static_cast<int32_t>(67634689u % 7));
    // 2647435461 has the top bit set: a signed remainder would go negative.
    EXPECT_EQ(rnd(1000), static_cast<int32_t>(2647435461u % 1000));
    // The widest range takes the state as it is.
    uint32_t next = step(rnd_state());
    // This range has 2^32 values, a count that wraps to 0 in 32 bits, so a remainder by it would
    // divide by zero.
    EXPECT_EQ(rnd_range(INT32_MIN, INT32_MAX), static_cast<int32_t>(INT32_MIN + static_cast<int64_t>(next)));
}

TEST(generator, draws_stay_inside_their_range) {
    rnd_seed(7);
    for (int i = 0; i < 2000; i++) {
        int32_t r = rnd(6);
        ASSERT_GE(r, 0);
        ASSERT_LT(r, 6);
        int32_t q = rnd_range(-2, 2);
        ASSERT_GE(q, -2);
        ASSERT_LE(q, 2);
    }
}

// Scripted values are clamped, not reduced: 250 becomes 99 in rnd(100), where a remainder would
// give 50. Four of the five are used before the count is checked, leaving 55.
TEST(generator, scripted_draws_come_first_in_range_and_leave_the_state) {
    rnd_seed(7);
    const int32_t script[] = {3, 250, -9, 0, 55};
    rnd_script(script);
    EXPECT_EQ(rnd(1), 0);  // no choice: no scripted draw used
    EXPECT_EQ(rnd_range(4, 4), 4);
    EXPECT_EQ(rnd(10), 3);
    EXPECT_EQ(rnd(100), 99);             // 250 is clamped into 0..99
    EXPECT_EQ(rnd_range(-5, 5), -5);     // -9 into -5..5
    EXPECT_EQ(rnd_range(INT32_MIN, INT32_MAX), 0);
    EXPECT_EQ(rnd_script_left(), 1);
    EXPECT_EQ(rnd_state(), 7u);
    EXPECT_EQ(rnd(60), 55);
    EXPECT_EQ(rnd_script_left(), 0);
    // Then the generator again, from where it stood.
    const int32_t next = rnd(1000);
    rnd_seed(7);
    EXPECT_EQ(next, rnd(1000));

    rnd_script(script);
    rnd_script({});  // an empty script drops what was left
    EXPECT_EQ(rnd_script_left(), 0);
    rnd_seed(7);
    EXPECT_EQ(rnd(1000), next);
}

// Each part takes one raw draw, reduced by the size of its syllable table. Kind 0 uses a fourth
// draw for the suffix, while kind 1 stops after three.
TEST(names, are_three_syllables_from_raw_draws_and_ports_get_a_suffix) {
    rnd_seed(1);
    uint32_t r1 = step(1), r2 = step(r1), r3 = step(r2), r4 = step(r3);
    std::string base = std::string(syl_a[r1 % 33]) + syl_b[r2 % 14] + syl_c[r3 % 21];

    char buf[64];
    EXPECT_EQ(gen_name(buf, sizeof buf, 0), static_cast<int>((base + port_sfx[r4 % 16]).size()));
    EXPECT_EQ(buf, base + port_sfx[r4 % 16]);
    EXPECT_EQ(rnd_state(), r4);

    rnd_seed(1);
    gen_name(buf, sizeof buf, 1);
    EXPECT_EQ(buf, base);
    EXPECT_EQ(rnd_state(), r3);
}

// The result counts the characters stored, without the NUL. With no room at all the draws are
// still made, so the buffer's size can't change what the generator yields next.
TEST(names, are_cut_to_the_buffer_but_always_use_the_same_draws) {
    char buf[4];
    rnd_seed(1);
    EXPECT_EQ(gen_name(buf, sizeof buf, 2), 3);
    EXPECT_EQ(strlen(buf), 3u);
    uint32_t after = rnd_state();

    rnd_seed(1);
    EXPECT_EQ(gen_name(nullptr, 0, 2), 0);
    EXPECT_EQ(rnd_state(), after);
    rnd_seed(1);
    EXPECT_EQ(gen_name(buf, -1, 2), 0);
    EXPECT_EQ(rnd_state(), after);
}
