#include "view2d/timecourses/ActivationMovieValues.h"

#include "app/core/FileHelpers.h"
#include "platform/AsciiCase.h"


ActivationMovieControls InitActivationMovieControls(ActivationMovieValues& v)
{
    ActivationMovieControls c;
    if (v.m_strMovieFile.empty()) {
        c.surfaceMovie = c.createVertexMovie = c.sliceMovie = c.increaseSaliency = false;
    } else {
        if (gy::AsciiEqualsNoCase(GetFileExtension(v.m_strMovieFile), "smv")) {
            c.surfaceMovie = true;
            v.m_bSliceMovie = 0;
            v.m_bSurfaceMovie = 1;
            c.createVertexMovie = false;
            c.sliceMovie = false;
            c.increaseSaliency = true;
        }
    }
    c.avgEdit = false;
    return c;
}

ActivationMovieControls BrowsedMovieControls(ActivationMovieValues& v, const std::string& extension,
                                             ActivationMovieControls c)
{
    v.m_strMovieExtension = extension;
    if (extension != "amv" && extension != "AMV") {
        c.surfaceMovie = true;
        v.m_bSurfaceMovie = 1;
        c.createVertexMovie = false;
        c.sliceMovie = false;
    } else {
        c.surfaceMovie = c.createVertexMovie = c.sliceMovie = true;
    }
    c.increaseSaliency = true;
    return c;
}

bool AddMovieFrame(ActivationMovieValues& v)
{
    if (v.m_strFrameImage.empty())
        return false;
    v.m_aFrames.push_back(std::to_string(v.m_nMovieFrame) + " " + v.m_strFrameImage);
    return true;
}
