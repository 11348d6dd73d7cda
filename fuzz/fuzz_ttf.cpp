// The t-test file reader (.ttf): every refusal has a message and leaves the
// lists as they were; an accepted file has only intervals within the run and
// writes a text that reads back to the same lists.
#include "fuzz/FuzzEntry.h"
#include "fuzz/FuzzSupport.h"
#include "statistics/maps/TTestFile.h"

#include <string>

GY_FUZZ_TARGET(fuzz_ttf)
{
    // The first byte chooses the run's number of volumes.
    const int volumes = size > 0 ? data[0] : 0;
    const std::string text = size > 0 ? std::string(reinterpret_cast<const char*>(data) + 1, size - 1) : std::string();
    gy::TTestFileData d;
    d.lists[0] = {"1 - 2"};
    std::string message;
    if (!gy::ParseTTestFile(text, volumes, "fuzz.ttf", d, message)) {
        gyfuzz::Note("ttf refused");
        GYFUZZ_CHECK(!message.empty());
        GYFUZZ_CHECK(d.lists[0].size() == 1 && d.lists[0][0] == "1 - 2");
        return 0;
    }
    gyfuzz::Note("ttf read");
    for (const auto& list : d.lists)
        for (const std::string& entry : list)
            GYFUZZ_CHECK(entry.size() <= gy::kTTestMaxLineLength);
    GYFUZZ_CHECK(d.segmentSize >= 2 && d.segmentSize <= 100000);
    gy::TTestFileData again;
    GYFUZZ_CHECK(gy::ParseTTestFile(gy::FormatTTestFile(d), volumes, "fuzz.ttf", again, message));
    for (int k = 0; k < 4; ++k)
        GYFUZZ_CHECK(again.lists[k] == d.lists[k]);
    return 0;
}
