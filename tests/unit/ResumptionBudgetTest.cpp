// The budget of a cut transfer's attempts: its pauses, the waits a server
// asks for, and the time without progress that ends it.
#include "DownloadWorkerSupport.h"

namespace {

TEST(ResumptionBudget, PausesGrowWhileNothingComesAndStartOverWhenBytesDo) {
    ResumptionBudget budget(1000000, std::chrono::minutes(5), 1024);
    budget.attempted(700000, true);  // the first request, cut
    std::vector<unsigned long> pauses;
    for (int attempt = 0; attempt < 8; ++attempt) {
        ASSERT_TRUE(budget.allowsAnother()) << "attempt " << attempt;
        pauses.push_back(budget.nextPauseMicroseconds());
        budget.attempted(700000, false);  // no connection: an outage
    }
    EXPECT_EQ((std::vector<unsigned long>{1000000, 2000000, 4000000, 8000000, 10000000, 10000000,
                                          10000000, 10000000}),
              pauses);
    budget.attempted(900000, true);  // bytes again
    EXPECT_EQ(1000000u, budget.nextPauseMicroseconds());
    for (int fruitless = 0; fruitless < MOST_FRUITLESS_RESUMPTIONS; ++fruitless) {
        EXPECT_TRUE(budget.allowsAnother());
        EXPECT_EQ("", budget.exhaustion());
        budget.attempted(900000 + 200 * fruitless, true);  // answered, a trickle: no progress
    }
    EXPECT_FALSE(budget.allowsAnother());
    EXPECT_EQ("5 answers in a row without progress", budget.exhaustion());
}

// A wait that the server asked for is kept, up to a minute; a longer one or
// none leaves the budget's own pause.
TEST(ResumptionBudget, HonoursARetryAfterOfAtMostAMinute) {
    ResumptionBudget budget(1000000, std::chrono::minutes(5), 1024);
    budget.attempted(700000, true);
    EXPECT_EQ(7000000u, budget.nextPauseMicroseconds(7));
    EXPECT_EQ(60000000u, budget.nextPauseMicroseconds(60));
    EXPECT_EQ(1000000u, budget.nextPauseMicroseconds(61));
    EXPECT_EQ(1000000u, budget.nextPauseMicroseconds(0));
    EXPECT_EQ(1000000u, budget.nextPauseMicroseconds(-1));
}

// Time without progress ends it however often the connection comes back.
TEST(ResumptionBudget, TimeWithoutProgressEndsIt) {
    ResumptionBudget budget(1000, std::chrono::milliseconds(200), 1024);
    budget.attempted(10, true);  // a trickle, no progress since the start
    EXPECT_TRUE(budget.allowsAnother());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (budget.allowsAnother() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        budget.attempted(10, false);  // an outage
    }
    EXPECT_EQ("no progress for 200 ms", budget.exhaustion());
}

}  // namespace
