// When the free heap of closed windows goes back to the system: only once the
// process has grown by more than the slack over its size at the first look
// after the last return, so that windows made and freed in turn do not pay
// the page faults of a return each. (What a run of surface windows leaves in
// the process is measured by the benchmark BM_SurfaceWindowsOpenedAndClosed:
// a process's size depends on the machine's load, drivers and screen.)

#include "platform/HeapTrim.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(HeapGrowthWatch, TheHeapGoesBackOnlyOnceTheGrowthExceedsTheSlack)
{
    struct Case {
        const char* what;
        std::vector<long> looks;  // resident kB at each look
        std::vector<bool> due;    // whether the heap goes back at that look
    } cases[] = {
        {"the first look only takes the size", {100000}, {false}},
        {"growth up to the slack keeps the heap", {100000, 104000, 108192}, {false, false, false}},
        {"growth beyond it gives the heap back once", {100000, 108193, 108193}, {false, true, false}},
        {"after a return growth counts from the next look", {100000, 120000, 112000, 120192, 120193},
         {false, true, false, false, true}},
        {"a process that shrank counts from its new size", {100000, 90000, 98192, 98193}, {false, false, false, true}},
    };
    for (const Case& c : cases) {
        HeapGrowthWatch watch(8192);
        for (std::size_t i = 0; i < c.looks.size(); ++i)
            EXPECT_EQ(watch.Due(c.looks[i]), c.due[i]) << c.what << ", look " << i + 1;
    }
}

TEST(HeapGrowthWatch, TheProcessSizeIsRead)
{
    EXPECT_GT(ResidentMemoryKb(), 0);
}

}  // namespace
