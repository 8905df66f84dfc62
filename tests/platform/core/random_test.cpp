/*
 * Seeds the generator twice with 42 and compares lists of 20 draws, to show that the main and the
 * cosmetic stream restart together yet advance separately.
 */
#include "platform/core/random.h"

#include <gtest/gtest.h>

#include <vector>

namespace bh {
namespace {

std::vector<int> Draws(int count, int (*draw)(int, int)) {
    std::vector<int> out;
    for (int i = 0; i < count; ++i) out.push_back(draw(0, 1000));
    return out;
}

TEST(RandomTest, CosmeticDrawsRepeatWithTheSeedAndLeaveTheMainStreamAlone) {
    Random::Seed(42);
    const std::vector<int> plain = Draws(20, Random::Range);
    const std::vector<int> cosmetic = Draws(20, Random::CosmeticRange);

    // Seeding again rewinds both streams, so the interleaved draws below can be matched with the
    // two unbroken runs above.
    Random::Seed(42);
    std::vector<int> mixed;
    std::vector<int> shown;
    for (int i = 0; i < 20; ++i) {
        shown.push_back(Random::CosmeticRange(0, 1000));
        mixed.push_back(Random::Range(0, 1000));
    }
    EXPECT_EQ(mixed, plain) << "cosmetic draws in between change nothing";
    EXPECT_EQ(shown, cosmetic) << "and repeat with the seed";
    EXPECT_NE(shown, plain) << "a stream of its own";
    EXPECT_EQ(Random::CosmeticRange(5, 5), 5);
}

}  // namespace
}  // namespace bh
