#include "TransferPace.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

using Clock = TransferPace::Clock;

struct Sample {
    int atMs;
    std::int64_t bytes;
};

struct PaceCase {
    const char* name;
    std::vector<Sample> samples;
    std::int64_t total;
    std::optional<std::int64_t> secondsLeft;
};

const PaceCase PACE_CASES[] = {
    {"nothing_yet", {}, 1000, std::nullopt},
    {"one_sample", {{0, 100}}, 1000, std::nullopt},
    {"too_short_a_span", {{0, 0}, {2999, 3000}}, 10000, std::nullopt},
    {"a_kib_a_second", {{0, 0}, {1000, 1024}, {3000, 3072}}, 3072 + 10240, 10},
    {"rounded_up", {{0, 0}, {3000, 3000}}, 3000 + 1500, 2},
    {"all_there", {{0, 0}, {3000, 3000}}, 3000, 0},
    {"nothing_comes", {{0, 500}, {5000, 500}}, 1000, std::nullopt},
    // Fewer bytes than before: another file, whose pace is not yet known.
    {"restarted_file", {{0, 0}, {3000, 3000}, {4000, 100}}, 5000, std::nullopt},
    // A stall is left out: 1,000 bytes a second before and after 60 s of
    // nothing, known again 3 s after the bytes flow again.
    {"after_a_stall",
     {{0, 0},
      {1000, 1000},
      {2000, 2000},
      {3000, 3000},
      {63000, 4000},
      {64000, 5000},
      {65000, 6000},
      {66000, 7000}},
     7000 + 10000,
     10},
    {"after_a_stall_not_yet_known",
     {{0, 0}, {1000, 1000}, {2000, 2000}, {3000, 3000}, {63000, 4000}, {64000, 5000}},
     5000 + 10000,
     std::nullopt},
    // Only the last 20 s count: the pace was 1 byte/s, is 100 now.
    {"the_recent_pace",
     {{0, 0},
      {5000, 5},
      {10000, 10},
      {15000, 15},
      {20000, 20},
      {25000, 25},
      {30000, 30},
      {35000, 530},
      {40000, 1030},
      {45000, 1530},
      {50000, 2030},
      {55000, 2530},
      {60000, 3030}},
     3030 + 1000,
     10},
};

class Pace : public ::testing::TestWithParam<PaceCase> {};

TEST_P(Pace, TellsTheTimeLeftOnceKnown) {
    TransferPace pace;
    const Clock::time_point start = Clock::now();
    for (const Sample& sample : GetParam().samples) {
        pace.received(sample.bytes, start + std::chrono::milliseconds(sample.atMs));
    }
    EXPECT_EQ(GetParam().secondsLeft, pace.secondsLeft(GetParam().total));
}

INSTANTIATE_TEST_SUITE_P(Samples, Pace, ::testing::ValuesIn(PACE_CASES),
                         [](const ::testing::TestParamInfo<PaceCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(Pace, StartsAnewAfterARestart) {
    TransferPace pace;
    const Clock::time_point start = Clock::now();
    pace.received(0, start);
    pace.received(3000, start + std::chrono::seconds(3));
    ASSERT_TRUE(pace.secondsLeft(6000));
    pace.restart();
    EXPECT_FALSE(pace.secondsLeft(6000));
    pace.received(3000, start + std::chrono::seconds(10));
    EXPECT_FALSE(pace.secondsLeft(6000));
}

}  // namespace

namespace {

// The pace as a speed: over the same span as the time left, stalls left out.
TEST(Pace, TellsItsSpeedOnceKnown) {
    TransferPace pace;
    const TransferPace::Clock::time_point start = TransferPace::Clock::now();
    EXPECT_EQ(std::nullopt, pace.bytesPerSecond());
    pace.received(0, start);
    pace.received(3000, start + std::chrono::milliseconds(3000));
    EXPECT_EQ(std::optional<double>(1000.0), pace.bytesPerSecond());
    // Nothing for a minute, then 3,000 bytes a second: known 3 s after they flow.
    pace.received(6000, start + std::chrono::milliseconds(60000));
    pace.received(12000, start + std::chrono::milliseconds(62000));
    EXPECT_EQ(std::nullopt, pace.bytesPerSecond()) << "the stall starts it anew";
    pace.received(15000, start + std::chrono::milliseconds(63000));
    EXPECT_EQ(std::optional<double>(3000.0), pace.bytesPerSecond());
}

}  // namespace
