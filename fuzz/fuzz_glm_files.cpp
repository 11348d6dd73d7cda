// The GLM's small files: the first byte chooses the contrast file (0), its
// single-contrast form (1) or the GLM colour file (2). Every refusal has a
// message and leaves the table or values as they were; an accepted contrast
// file writes a text that reads back to the same table.
#include "fuzz/FuzzEntry.h"
#include "fuzz/FuzzSupport.h"
#include "statistics/glm/ContrastTable.h"
#include "statistics/glm/GlmColorFile.h"

#include <cmath>
#include <string>

GY_FUZZ_TARGET(fuzz_glm_files)
{
    if (size == 0)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::string message;
    switch (data[0] % 3) {
    case 0: {
        gy::ContrastTable table;
        gy::AddContrast(table, 3, 2);
        gy::SetContrastValue(table, 0, 0, 1);
        const gy::ContrastTable before = table;
        if (!gy::ParseContrastFile(text, 3, table, message)) {
            gyfuzz::Note("ctr refused");
            GYFUZZ_CHECK(!message.empty());
            GYFUZZ_CHECK(table.values == before.values && table.names == before.names);
            return 0;
        }
        gyfuzz::Note("ctr read");
        GYFUZZ_CHECK(table.nValues == 3 && table.nContrasts >= 1);
        GYFUZZ_CHECK(table.values.size() == static_cast<std::size_t>(table.nContrasts) * 3);
        GYFUZZ_CHECK(table.names.size() == static_cast<std::size_t>(table.nContrasts));
        gy::ContrastTable again;
        GYFUZZ_CHECK(gy::ParseContrastFile(gy::FormatContrastFile(table), 3, again, message));
        GYFUZZ_CHECK(again.values == table.values);
        return 0;
    }
    case 1: {
        std::vector<int> values{5};
        if (!gy::ParseSingleContrastFile(text, 4, values, message)) {
            gyfuzz::Note("single contrast refused");
            GYFUZZ_CHECK(!message.empty() && values == std::vector<int>{5});
            return 0;
        }
        gyfuzz::Note("single contrast read");
        GYFUZZ_CHECK(values.size() == 4);
        for (int v : values)
            GYFUZZ_CHECK(v >= -1 && v <= 1);
        return 0;
    }
    default: {
        gy::GlmColorBox box;
        box.xStart = 0, box.xEnd = 6, box.yStart = 0, box.yEnd = 6, box.zStart = 0, box.zEnd = 3;
        std::vector<float> values{9.0f};
        if (!gy::ParseGlmColorFile(text, box, values, message)) {
            gyfuzz::Note("col refused");
            GYFUZZ_CHECK(!message.empty() && values == std::vector<float>{9.0f});
            return 0;
        }
        gyfuzz::Note("col read");
        GYFUZZ_CHECK(values.size() == 4);
        for (float v : values)
            GYFUZZ_CHECK(std::isfinite(v));
        return 0;
    }
    }
}
