// The list of runs to average (avg_fmrs.txt): every refusal has an "ERROR:"
// message and leaves the list as it was; an accepted list names 1 to 100 runs
// and plain file names only.
#include "fuzz/FuzzEntry.h"
#include "fuzz/FuzzSupport.h"
#include "preprocessing/alignment/RunAveraging.h"

#include <string>

GY_FUZZ_TARGET(fuzz_avg_fmrs)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    gy::AverageRunList list;
    list.headerName = "unchanged";
    std::string message;
    if (!gy::ParseAverageRunList(text, "avg_fmrs.txt", list, message)) {
        gyfuzz::Note("list refused");
        GYFUZZ_CHECK(message.rfind("ERROR:", 0) == 0);
        GYFUZZ_CHECK(list.headerName == "unchanged" && list.prefixes.empty());
        return 0;
    }
    gyfuzz::Note("list read");
    GYFUZZ_CHECK(!list.prefixes.empty() && list.prefixes.size() <= 100);
    GYFUZZ_CHECK(list.headerName.find('/') == std::string::npos);
    GYFUZZ_CHECK(list.averagePrefix.find('/') == std::string::npos);
    return 0;
}
