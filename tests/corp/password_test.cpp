// Corporate passwords: the digest survives the game files, an older plain-text
// field admits its password once and is rewritten, and what must be refused is.
#include <cstring>

#include "corp/corp_fixture.h"

namespace {

class CorpPassword : public corp_game {};

// A record whose password field holds raw bytes, as an older or damaged file may.
corp_rec plain_field(const char* bytes, size_t n) {
    corp_rec c{};
    c.in_use = 1;
    std::memcpy(c.password, bytes, n);
    return c;
}

corp_rec digest_of(const char* pw) {
    corp_rec c{};
    c.in_use = 1;
    corp_secret s{};
    EXPECT_EQ(corp_pw_make(s, pw), 0);
    corp_pw_store(c, s);
    return c;
}

TEST_F(CorpPassword, digest_survives_the_game_files_and_never_holds_the_text) {
    corp_pw_iterations = saved_iterations;  // the count new corporations really get
    corp_rec& c = fresh_corp(1, "Star Traders");
    corp_secret s{};
    ASSERT_EQ(corp_pw_make(s, "ElevenChars"), 0);
    corp_pw_store(c, s);
    db_lock();
    db_dirty_co(1);
    db_unlock();
    db_close();
    ASSERT_EQ(db_open(dir.path.c_str()), 0);
    const corp_rec& back = db.corps[1];
    EXPECT_TRUE(corp_pw_is_digest(back));
    EXPECT_EQ(corp_pw_check(back, "ElevenChars"), corp_pw_ok);
    EXPECT_EQ(corp_pw_check(back, "ElevenChar"), corp_pw_refused);
    // The stored count is the one used, little-endian after the marker and scheme.
    const auto* f = reinterpret_cast<const uint8_t*>(back.password);
    EXPECT_EQ(f[0], corp_pw_marker);
    EXPECT_EQ(f[1], 1);
    EXPECT_EQ(f[2] | f[3] << 8 | f[4] << 16 | static_cast<uint32_t>(f[5]) << 24, corp_pw_iterations);
    for (int i = 6; i < 12; i++) EXPECT_EQ(f[i], 0) << i;
    const auto* rec = reinterpret_cast<const char*>(&back);
    EXPECT_EQ(std::string_view(rec, sizeof back).find("Eleven"), std::string_view::npos);

    // The same password twice gives two salts and two digests.
    corp_secret again{};
    ASSERT_EQ(corp_pw_make(again, "ElevenChars"), 0);
    EXPECT_NE(std::memcmp(again.pw_salt, s.pw_salt, sizeof s.pw_salt), 0);
    EXPECT_NE(std::memcmp(again.pw_digest, s.pw_digest, sizeof s.pw_digest), 0);
}

TEST_F(CorpPassword, an_older_plain_field_admits_its_password_once_and_is_rewritten) {
    trader(0, "Boss", here);
    trader(1, "Clerk", here);
    corp_rec& c = fresh_corp(1, "Old Guard");
    c.ceo = 1;
    str_ncpy(c.password, "Oldpass", sizeof c.password);
    db.players[0].corp = 1;
    EXPECT_FALSE(corp_pw_is_digest(c));
    me = 1;
    EXPECT_TRUE(has(run("J1\rOldpass\rQ"), "Welcome to Old Guard.\n"));
    EXPECT_EQ(db.players[1].corp, 1);
    EXPECT_TRUE(corp_pw_is_digest(c));
    EXPECT_EQ(corp_pw_check(c, "Oldpass"), corp_pw_ok);
    EXPECT_EQ(std::string_view(c.password, sizeof c.password).find("Old"), std::string_view::npos);
    // What reached the file is the digest form too.
    db_close();
    ASSERT_EQ(db_open(dir.path.c_str()), 0);
    EXPECT_TRUE(corp_pw_is_digest(db.corps[1]));
    EXPECT_EQ(corp_pw_check(db.corps[1], "Oldpass"), corp_pw_ok);
}

TEST_F(CorpPassword, refusals) {
    corp_rec damaged_scheme = digest_of("Secret");
    damaged_scheme.password[1] = 2;
    corp_rec no_count = digest_of("Secret");
    std::memset(no_count.password + 2, 0, 4);
    corp_rec huge_count = digest_of("Secret");
    std::memset(huge_count.password + 2, 0xff, 4);
    const corp_rec secret = digest_of("Secret");
    const corp_rec eleven = digest_of("ElevenChars");
    struct refusal {
        const char* name;
        corp_rec rec;
        std::string typed;
    } cases[] = {
        {"nothing typed", secret, ""},
        {"wrong case", secret, "secret"},
        {"a prefix", secret, "Secre"},
        {"typed beyond 11 characters", eleven, "ElevenCharsX"},
        {"the stored bytes typed back", secret, std::string(secret.password, 6)},
        {"an unknown scheme", damaged_scheme, "Secret"},
        {"an iteration count of 0", no_count, "Secret"},
        {"an iteration count too large to run", huge_count, "Secret"},
        {"an empty plain field", plain_field("", 0), ""},
        {"an empty plain field, something typed", plain_field("", 0), "x"},
        {"a plain field, wrong case", plain_field("Oldpass", 7), "OLDPASS"},
        {"a plain field, a longer word", plain_field("Oldpass", 7), "Oldpass1"},
        {"a plain field of 12 characters", plain_field("TwelveLetter", 12), "TwelveLetter"},
        {"a plain field of 12 characters, its first 11", plain_field("TwelveLetter", 12), "TwelveLette"},
    };
    for (const refusal& r : cases) EXPECT_EQ(corp_pw_check(r.rec, r.typed), corp_pw_refused) << r.name;
    // And what may not be set as a password at all.
    corp_secret s{};
    EXPECT_EQ(corp_pw_make(s, ""), -1);
    EXPECT_EQ(corp_pw_make(s, "TwelveLetter"), -1);
    EXPECT_EQ(corp_pw_make(s, "ElevenChars"), 0);
    EXPECT_EQ(corp_pw_check(plain_field("Oldpass", 7), "Oldpass"), corp_pw_ok_plain);
}

}  // namespace
