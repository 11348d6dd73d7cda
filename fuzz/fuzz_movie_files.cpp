// The surface window's movie files; the first byte chooses the reader (0
// .amv, 1 .smv, 2 .3dp). Every refusal has a message and keeps nothing; an
// accepted file agrees with its counts and writes a text that reads back the
// same; an accepted .smv becomes a movie on a small mesh or is refused whole.
#include "fuzz/FuzzEntry.h"
#include "fuzz/FuzzSupport.h"
#include "surface/movies/MovieFiles.h"
#include "surface/movies/SurfaceMovie.h"

#include <string>

GY_FUZZ_TARGET(fuzz_movie_files)
{
    if (size == 0)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::string message;
    switch (data[0] % 3) {
    case 0: {
        AmvMovie m;
        if (!ParseAmvText(text, "fuzz.amv", m, message)) {
            gyfuzz::Note("amv refused");
            GYFUZZ_CHECK(!message.empty() && m.clusters.empty() && m.labels.empty());
            return 0;
        }
        gyfuzz::Note("amv read");
        GYFUZZ_CHECK(static_cast<int>(m.clusters.size()) <= kAmvMaxClusters);
        for (const AmvCluster& c : m.clusters)
            GYFUZZ_CHECK(c.course.size() == m.clusters[0].course.size());
        break;
    }
    case 1: {
        SmvMovie m;
        if (!ParseSmvText(text, "fuzz.smv", m, message)) {
            gyfuzz::Note("smv refused");
            GYFUZZ_CHECK(!message.empty() && m.entries.empty() && m.courses.empty());
            return 0;
        }
        gyfuzz::Note("smv read");
        GYFUZZ_CHECK(static_cast<int>(m.courses.size()) <= kSmvMaxClusters);
        for (const SmvEntry& e : m.entries)
            GYFUZZ_CHECK(e.vertex >= 0 && e.cluster >= 0 && e.cluster < static_cast<int>(m.courses.size()));
        SurfaceMesh mesh;
        mesh.NrOfVertices = 8;
        mesh.VertexColors.assign(8, 0);
        SurfaceColorTables colors;
        SurfaceMovie movie;
        if (SurfaceMovieFromSmv(m, mesh, colors, movie, message)) {
            std::vector<std::int32_t> codes(8, 0);
            if (movie.timePoints > 1)
                ApplyMovieStep(movie, 0, 0.5f, true, codes);
            RestoreMovieBaseColors(movie, codes);
        } else {
            GYFUZZ_CHECK(movie.entries.empty());
        }
        SmvMovie again;
        if (m.entries.size() < 1000 && m.courses.size() * static_cast<std::size_t>(m.timePoints) < 10000) {
            bool sameLabels = true;
            for (const MovieStimulusLabel& l : m.labels)
                sameLabels = sameLabels && !l.picture.empty();
            if (sameLabels) {
                GYFUZZ_CHECK(ParseSmvText(FormatSmvText(m), "fuzz.smv", again, message));
                GYFUZZ_CHECK(again.entries.size() == m.entries.size() && again.courses.size() == m.courses.size());
            }
        }
        break;
    }
    default: {
        CursorPathFile p;
        if (!ParseCursorPathText(text, "fuzz.3dp", 333, p, message)) {
            gyfuzz::Note("3dp refused");
            GYFUZZ_CHECK(!message.empty() && p.points.empty());
            return 0;
        }
        gyfuzz::Note("3dp read");
        GYFUZZ_CHECK(p.Count() <= 333 && p.points.size() % 3 == 0);
        CursorPathFile again;
        if (p.sourceFile.find_first_of("\r\n") == std::string::npos && !p.sourceFile.empty()) {
            GYFUZZ_CHECK(ParseCursorPathText(FormatCursorPathText(p), "fuzz.3dp", 333, again, message));
            GYFUZZ_CHECK(again.points == p.points);
        }
        break;
    }
    }
    return 0;
}
