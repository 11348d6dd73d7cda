// The rules of the activation movie dialog's controls, without a window.
#include "view2d/timecourses/ActivationMovieValues.h"

#include <gtest/gtest.h>

TEST(ActivationMovieValues, InitialisationByThePresetFile)
{
    // Why: with no movie file the movie-kind boxes are disabled; a preset
    // ".SMV" file counts as a vertex movie (compared in lower case).
    struct Case {
        const char* file;
        ActivationMovieControls expected;
        int slice, surface;
    };
    const Case cases[] = {
        {"", {false, false, false, false, false}, 1, 1},
        {"run1.amv", {true, true, true, true, false}, 1, 1},
        {"run1.smv", {true, false, false, true, false}, 0, 1},
        {"run1.SMV", {true, false, false, true, false}, 0, 1},
    };
    for (const Case& c : cases) {
        ActivationMovieValues v;
        v.m_strMovieFile = c.file;
        v.m_bSurfaceMovie = 0;
        if (std::string(c.file).empty())
            v.m_bSurfaceMovie = 1;
        EXPECT_EQ(InitActivationMovieControls(v), c.expected) << c.file;
        EXPECT_EQ(v.m_bSliceMovie, c.slice) << c.file;
        if (!std::string(c.file).ends_with("amv")) {
            EXPECT_EQ(v.m_bSurfaceMovie, c.surface) << c.file;
        }
    }
}

TEST(ActivationMovieValues, BrowsedFileComparesTheExtensionAsWritten)
{
    // Why: after "Browse movie..." only "amv" and "AMV" count as activation
    // movies, so run1.SMV disables "Slice movie" and sets the surface movie.
    ActivationMovieValues v;
    v.m_bSurfaceMovie = 0;
    ActivationMovieControls c = BrowsedMovieControls(v, "SMV", {});
    EXPECT_FALSE(c.sliceMovie);
    EXPECT_FALSE(c.createVertexMovie);
    EXPECT_TRUE(c.surfaceMovie);
    EXPECT_TRUE(c.increaseSaliency);
    EXPECT_EQ(v.m_bSurfaceMovie, 1);
    EXPECT_EQ(v.m_strMovieExtension, "SMV");
    for (const char* ext : {"amv", "AMV"}) {
        c = BrowsedMovieControls(v, ext, {false, false, false, false, true});
        EXPECT_TRUE(c.sliceMovie && c.createVertexMovie && c.surfaceMovie && c.increaseSaliency) << ext;
        EXPECT_TRUE(c.avgEdit);  // untouched
    }
    c = BrowsedMovieControls(v, "Amv", {});
    EXPECT_FALSE(c.sliceMovie);
}

TEST(ActivationMovieValues, AddFrameNeedsAnImage)
{
    // Why: "Add" with an empty image name adds nothing; otherwise "%i %s".
    ActivationMovieValues v;
    v.m_nMovieFrame = 5;
    EXPECT_FALSE(AddMovieFrame(v));
    EXPECT_TRUE(v.m_aFrames.empty());
    v.m_strFrameImage = "stim1.bmp";
    EXPECT_TRUE(AddMovieFrame(v));
    v.m_nMovieFrame = 12;
    v.m_strFrameImage = "stim2.bmp";
    AddMovieFrame(v);
    EXPECT_EQ(v.m_aFrames, (std::vector<std::string>{"5 stim1.bmp", "12 stim2.bmp"}));
}
