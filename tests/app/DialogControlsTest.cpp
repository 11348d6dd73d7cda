// Numbers in dialog fields: gyui::NumberText never shows -0.

#include "app/DialogControls.h"

#include <gtest/gtest.h>

TEST(DialogControls, NumberTextShowsNoNegativeZero)
{
    struct Row {
        double value;
        char format;
        int precision;
        const char* shown;
    };
    const Row rows[] = {
        {-0.0, 'g', 6, "0"},         {-0.0001, 'f', 3, "0.000"}, {-0.5, 'g', 6, "-0.5"},
        {12.25, 'g', 6, "12.25"},    {-0.0, 'g', 7, "0"},        {-2.0004, 'f', 3, "-2.000"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(gyui::NumberText(r.value, r.format, r.precision).toStdString(), r.shown) << r.value;
}
