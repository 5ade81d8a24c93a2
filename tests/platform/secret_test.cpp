// Password digests: the system's PBKDF2-HMAC-SHA256 gives the published bytes on
// every build (a game directory moves between Linux and Windows with its
// passwords), salt comes from the system's generator, and the comparison is exact.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/platform.h"

namespace {

// Two digits and the closing zero fill b exactly. The digits are lower case, as in the expected
// strings, which are compared as text.
std::string hex(const unsigned char* p, int n) {
    std::string s;
    char b[3];
    for (int i = 0; i < n; i++) {
        std::snprintf(b, sizeof b, "%02x", p[i]);
        s += b;
    }
    return s;
}

}  // namespace

TEST(plat_pbkdf2_sha256, gives_the_published_digests) {
    struct {
        const char* pw;
        const char* salt;
        uint32_t rounds;
        const char* digest;
    } cases[] = {
        {"passwd", "salt", 1,
         "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
         "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783"},
        {"Password", "NaCl", 80000,
         "4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56"
         "a1d425a1225833549adb841b51c9b3176a272bdebba1d078478f62b397f33c8d"},
    };
    for (const auto& c : cases) {
        // 64 bytes are two SHA-256 outputs, so PBKDF2 has to compute and join two blocks; the
        // second line of each expected digest checks the second block.
        unsigned char out[64];
        // Lengths are passed without the closing zero, which would otherwise become part of the
        // password or salt and change the digest.
        ASSERT_EQ(plat_pbkdf2_sha256(c.pw, static_cast<int32_t>(std::string(c.pw).size()), c.salt,
                                     static_cast<int32_t>(std::string(c.salt).size()), c.rounds, out, sizeof out),
                  0);
        EXPECT_EQ(hex(out, sizeof out), c.digest) << c.pw;
    }
    unsigned char out[16];
    EXPECT_EQ(plat_pbkdf2_sha256("pw", 2, "salt", 4, 0, out, sizeof out), -1);  // no rounds: refused
}

TEST(plat_random_bytes, fills_the_buffer_differently_each_time) {
    // Both buffers start as zeros, so a call that reports success without filling them leaves them
    // equal and fails below. Two random values of 128 bits are equal by chance too rarely to
    // matter.
    unsigned char a[16] = {}, b[16] = {};
    ASSERT_EQ(plat_random_bytes(a, sizeof a), 0);
    ASSERT_EQ(plat_random_bytes(b, sizeof b), 0);
    EXPECT_NE(hex(a, sizeof a), hex(b, sizeof b));
}

TEST(plat_same_bytes, compares_every_byte) {
    EXPECT_EQ(plat_same_bytes("abcdef", "abcdef", 6), 1);
    EXPECT_EQ(plat_same_bytes("abcdef", "abcdeg", 6), 0);
    // A difference in the first byte must count as much as one in the last, tested above. With
    // length 0 nothing is compared and the answer is "same", whatever the pointers show.
    EXPECT_EQ(plat_same_bytes("xbcdef", "abcdef", 6), 0);
    EXPECT_EQ(plat_same_bytes("a", "b", 0), 1);
}

TEST(plat_sha256, gives_the_published_digests) {
    uint8_t out[32];
    ASSERT_EQ(plat_sha256("abc", 3, out), 0);
    EXPECT_EQ(hex(out, sizeof out), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // Empty input is valid and has a digest of its own; it is not an error.
    ASSERT_EQ(plat_sha256("", 0, out), 0);
    EXPECT_EQ(hex(out, sizeof out), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}
