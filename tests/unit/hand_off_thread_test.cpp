// The thread the save hands its batches to: results come back in the order the jobs
// were handed over, one job at a time, and a job's exception reaches the owner.
#include "export/hand_off_thread.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace pendrel {
namespace {

TEST(HandOffThread, GivesEachJobsResultOnceAndPassesOnItsFailure) {
    HandOffThread<std::vector<int>, int> sum([](std::vector<int> job) {
        if (job.empty()) throw std::runtime_error("an empty job");
        int total = 0;
        for (int value : job) total += value;
        return total;
    });
    EXPECT_FALSE(sum.Wait().has_value());  // nothing handed over yet
    for (int k = 1; k <= 50; ++k) {
        sum.Start(std::vector<int>(static_cast<std::size_t>(k), k));
        EXPECT_TRUE(sum.Busy());
        EXPECT_EQ(sum.Wait(), k * k);
        EXPECT_FALSE(sum.Busy());
    }
    sum.Start({});
    EXPECT_THROW(sum.Wait(), std::runtime_error);
    // The thread goes on after a failed job.
    sum.Start({2, 3});
    EXPECT_EQ(sum.Wait(), 5);
    EXPECT_FALSE(sum.Wait().has_value());
}

}  // namespace
}  // namespace pendrel
