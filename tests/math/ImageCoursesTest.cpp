// Slice images turned into time courses: every value lands where the plain
// image-by-image copy puts it, for sizes that end inside, on and just past
// the copy's tiles, and for run lengths that are powers of two.
#include "math/ImageCourses.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

TEST(ImageCourses, EveryValueLandsInItsCourseAtEverySize)
{
    struct Case {
        std::size_t volumes, pixels;
    };
    const Case cases[] = {{1, 1},   {1, 70},  {2, 1},   {31, 63},  {32, 64},  {33, 65},
                          {64, 4096}, {95, 130}, {256, 100}, {300, 129}, {1024, 7}};
    for (const Case& c : cases) {
        std::vector<std::vector<std::uint16_t>> images(c.volumes, std::vector<std::uint16_t>(c.pixels));
        std::vector<const std::uint16_t*> table;
        for (std::size_t t = 0; t < c.volumes; ++t) {
            for (std::size_t p = 0; p < c.pixels; ++p)
                images[t][p] = static_cast<std::uint16_t>((t * 7919 + p * 104729 + 13) & 0xffff);
            table.push_back(images[t].data());
        }
        // One value more on either side shows a write outside the courses.
        std::vector<std::uint16_t> courses(c.volumes * c.pixels + 2, 0xBEEF);
        gy::ImagesToCourses(table.data(), c.volumes, c.pixels, courses.data() + 1);
        std::size_t wrong = 0;
        for (std::size_t p = 0; p < c.pixels; ++p)
            for (std::size_t t = 0; t < c.volumes; ++t)
                wrong += courses[1 + p * c.volumes + t] != images[t][p];
        EXPECT_EQ(wrong, 0u) << c.volumes << " volumes x " << c.pixels << " pixels";
        EXPECT_EQ(courses.front(), 0xBEEF);
        EXPECT_EQ(courses.back(), 0xBEEF);
    }
}
