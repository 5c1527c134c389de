// The parallel warp's own parts: the thread count and budget of its options, and a "Too TINY" count
// beyond 32 bits carried into the warp report.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "WarpFixture.h"
#include "framework/Services.h"
#include "warp/ParallelWarp.h"
#include "warp/Warp.h"
#include "warp/WarpedImage.h"

namespace {

TEST(WarpThreads, OptionsResolveThreadsAndBudget) {
    WarpOptions options;
    const unsigned nAutomatic = options.Threads();
    EXPECT_GE(nAutomatic, 1u);
    EXPECT_LE(nAutomatic, 8u);
    options.nThreads = 3;
    EXPECT_EQ(options.Threads(), 3u);
    options.nThreads = 100000;
    EXPECT_EQ(options.Threads(), kMaxWarpThreads);
    EXPECT_EQ(options.Budget(), kDefaultWarpBudget);
    options.nBudget = 1000;
    EXPECT_EQ(options.Budget(), 1000);
    for (long long nBudget : {0LL, -5LL}) {
        options.nBudget = nBudget;
        EXPECT_EQ(options.Budget(), kDefaultWarpBudget);
    }
    // Without MORROW_THREADS the environment's options are the defaults; with it, its count.
    const WarpOptions environment = WarpOptions::FromEnvironment();
    EXPECT_EQ(environment.nThreads, ParseWarpThreads(std::getenv("MORROW_THREADS")));
    EXPECT_EQ(environment.nBudget, kDefaultWarpBudget);
    EXPECT_EQ(environment.nProvisionalLimit, 0);
}

TEST(WarpThreads, EnvironmentValuesThatAreNotPositiveIntegersAreIgnored) {
    struct Case {
        const char* pszValue;
        unsigned nThreads;
    };
    const Case cases[] = {
        {"1", 1},
        {"8", 8},
        {" 3 ", 3},
        {"007", 7},
        {"64", 64},
        {"65", 64},
        {"1000000000000000000000", 64},
        {"", 0},
        {"0", 0},
        {"-2", 0},
        {"+2", 0},
        {"2.5", 0},
        {"4 threads", 0},
        {"abc", 0},
        {" ", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseWarpThreads(c.pszValue), c.nThreads) << '"' << c.pszValue << '"';
    EXPECT_EQ(ParseWarpThreads(nullptr), 0u);
}

// A count beyond 32 bits reaches the warp report whole: the sink adds three times 2^31
// occurrences when "Too TINY" is first shown, inside the warp's own scope, to those the warp
// counts itself (the same camera on the exact source: thousands).
TEST(WarpThreads, TinyCountPast32BitsReachesTheWarpReport) {
    CRecordingSinks sinks;
    auto pSource = MakeIdentitySource(0.5);
    const CWarpedImage plain(0.0, 0.0, 0.0, pSource->GetCOP(), *pSource);
    ASSERT_EQ(plain.GetWarpReport().messages.size(), 1u);
    const std::int64_t nPlain = plain.GetWarpReport().messages[0].nCount;
    ASSERT_GT(nPlain, 1000);

    constexpr std::int64_t kMore = std::int64_t(3) << 31;
    MessageSink recording = SetMessageSink([](const std::string& strText) {
        if (strText == "Too TINY")
            ShowMessageBox("Too TINY", kMore);
    });
    const CWarpedImage swollen(0.0, 0.0, 0.0, pSource->GetCOP(), *pSource);
    SetMessageSink(recording);
    ASSERT_EQ(swollen.GetWarpReport().messages.size(), 1u);
    EXPECT_EQ(swollen.GetWarpReport().messages[0].nCount, nPlain + kMore);
}

} // namespace
