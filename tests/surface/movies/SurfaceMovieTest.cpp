// The activation movie on a mesh: clusters projected onto the vertices,
// colours blended along the time courses, the steps of a run; the 24-bit
// frame bitmaps and their .bmp files; the texture pictures; the collected
// frames of "Add frame".

#include "surface/movies/FrameBitmap.h"
#include "surface/movies/GLTexture.h"
#include "surface/movies/SurfaceMovie.h"

#include "MeshTestData.h"
#include "common/MediaTools.h"
#include "common/PythonScript.h"
#include "platform/AviFile.h"
#include "platform/DIB.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>

namespace {

namespace fs = std::filesystem;

// The tetrahedron with vertex 2 hidden, and overlay colour i = (10 i, 10 i + 1, 10 i + 2).
struct MovieMeshFixture : public ::testing::Test {
    void SetUp() override
    {
        mesh = gytest::Tetrahedron();
        // A negative colour code marks the vertex as hidden: it gets no movie entries and its code
        // is left alone when a step is drawn.
        mesh.VertexColors[2] = -5;
        // A colour's value tells both its index and its channel, so 62 can only be channel 2 of
        // colour 6 among the ten used. From index 26 on the cast wraps, but a movie picks indices
        // 0 to 9.
        for (int c = 0; c < 3; ++c)
            for (int i = 0; i < kOverlayColors; ++i)
                colors.m_OverlayColors[c][i] = static_cast<std::uint8_t>(10 * i + c);
        // Cluster 0 holds (11, 0, 0) and (0, 0, 0); cluster 1 takes (0, 0, 0) over and holds (0, 0, 12).
        amv.clusters.resize(2);
        // The fourth number is the voxel's value. (0, 0, 0) stands in both clusters with different
        // values, 5 and 6, so an entry's value shows which cluster it came from.
        amv.clusters[0].voxels = {{11, 0, 0, 3.0f}, {0, 0, 0, 5.0f}};
        // A course has one value for each time point, so the movie has three.
        amv.clusters[0].course = {0.0f, 1.0f, 2.0f};
        amv.clusters[1].voxels = {{0, 0, 12, 8.0f}, {0, 0, 0, 6.0f}};
        amv.clusters[1].course = {4.0f, 4.0f, 10.0f};
        // The number is a time point counted from 1. Point 2 has two pictures on purpose, to see
        // which one a run shows.
        amv.labels = {{1, "a.bmp"}, {2, "b.bmp"}, {2, "c.bmp"}, {3, "d.bmp"}};
        projection.dimX = projection.dimY = projection.dimZ = 16;
        // Depths 0 to 2 are sampled in steps of one, so a vertex can reach up to three voxels and
        // get an entry for each.
        projection.depthFrom = 0.0f;
        projection.depthTo = 2.0f;
        projection.threshMin = 2.0f;
        projection.threshMax = 4.0f;
    }
    SurfaceMesh mesh;
    SurfaceColorTables colors;
    AmvMovie amv;
    SurfaceMovieProjection projection;
};

}  // namespace

TEST(SurfaceMovieColors, ValuesPickOneOfTenOverlayColours)
{
    // In the range 2 to 8 the value 3 lies a sixth of the way up and gives 1, and 6 lies two
    // thirds up and gives 6. Values outside are held at 0 or 9; an empty range and NaN give 0.
    const struct {
        float value, lo, hi;
        int index;
    } cases[] = {
        {2.0f, 2.0f, 8.0f, 0}, {3.0f, 2.0f, 8.0f, 1}, {6.0f, 2.0f, 8.0f, 6}, {8.0f, 2.0f, 8.0f, 9},
        {9.0f, 2.0f, 8.0f, 9}, {1.0f, 2.0f, 8.0f, 0}, {5.0f, 5.0f, 5.0f, 0}, {NAN, 0.0f, 1.0f, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MovieColorIndex(c.value, c.lo, c.hi), c.index) << c.value;
}

TEST_F(MovieMeshFixture, ClustersBecomeEntriesOfTheVerticesTheyReach)
{
    const SurfaceMovie movie = BuildSurfaceMovieFromAmv(amv, mesh, colors, projection);
    // The lower end is the projection's threshMin. The upper end is 8, the largest cluster value,
    // and not the threshMax of 4.
    EXPECT_EQ(movie.minValue, 2.0f);
    EXPECT_EQ(movie.maxValue, 8.0f);
    EXPECT_EQ(movie.timePoints, 3);
    // Vertex 0 reaches (0, 0, 0) at all three depths (cluster 1 won it), vertex 1
    // reaches (11, 0, 0) at depth 1, hidden vertex 2 nothing, vertex 3 (0, 0, 12) at depth 2.
    ASSERT_EQ(movie.entries.size(), 5u);
    // The three lists are read together, one column for an entry. Entries come in the order of the
    // vertices, and a vertex that meets a cluster at several depths has several of them.
    const int vertices[] = {0, 0, 0, 1, 3}, clusters[] = {1, 1, 1, 0, 1};
    const float values[] = {6, 6, 6, 3, 8};
    const int colourIndex[] = {6, 6, 6, 1, 9};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(movie.entries[i].vertex, vertices[i]) << i;
        EXPECT_EQ(movie.entries[i].cluster, clusters[i]) << i;
        EXPECT_EQ(movie.entries[i].value, values[i]) << i;
        // Channels 0 and 2 are checked, so swapped red and blue would show up as a difference of
        // 2.
        EXPECT_EQ(movie.entries[i].activation[0], 10 * colourIndex[i]) << i;
        EXPECT_EQ(movie.entries[i].activation[2], 10 * colourIndex[i] + 2) << i;
    }
    // Base colours: Color1 (0.1, 0.2, 0.3) and Color2 (0.4, 0.5, 0.6) of the mesh.
    EXPECT_EQ(movie.entries[0].base[0], 26);
    // Base colours are scaled by 255 and rounded: 0.2 gives 51, 0.3 gives 76.5 and so 77, 0.5
    // gives 127.5 and so 128.
    EXPECT_EQ(movie.entries[0].base[1], 51);
    EXPECT_EQ(movie.entries[0].base[2], 77);
    EXPECT_EQ(movie.entries[3].base[0], 102);
    EXPECT_EQ(movie.entries[3].base[1], 128);
    EXPECT_EQ(movie.entries[3].base[2], 153);
    // Each course has its own range, so a cluster blends from its own lowest to its own highest
    // value, whatever the others do.
    EXPECT_EQ(movie.courseMin, (std::vector<float>{0.0f, 4.0f}));
    EXPECT_EQ(movie.courseMax, (std::vector<float>{2.0f, 10.0f}));
}

TEST_F(MovieMeshFixture, ARisingTimeCourseBlendsFromZeroToOne)
{
    SurfaceMovie movie = BuildSurfaceMovieFromAmv(amv, mesh, colors, projection);
    EXPECT_FLOAT_EQ(MovieBlend(movie, 0, 0, 0.0f, false), 0.0f);
    // Halfway between the values 0 and 1 the course stands at 0.5, which is a quarter of its range
    // 0 to 2.
    EXPECT_FLOAT_EQ(MovieBlend(movie, 0, 0, 0.5f, false), 0.25f);
    EXPECT_FLOAT_EQ(MovieBlend(movie, 0, 1, 0.0f, false), 0.5f);
    EXPECT_FLOAT_EQ(MovieBlend(movie, 0, 1, 1.0f, false), 1.0f);
    // Starts below 0 so that the first blend, which is exactly 0, still counts as rising.
    float last = -1.0f;
    for (int f = 0; f < 2; ++f)
        for (int s = 0; s < 4; ++s) {
            const float a = MovieBlend(movie, 0, f, s / 4.0f, false);
            EXPECT_GT(a, last);
            last = a;
        }
    // Saliency: 1 / (1 + e^(-15 (a - 0.6))).
    EXPECT_FLOAT_EQ(MovieBlend(movie, 0, 1, 0.2f, true), 0.5f);
    // At a = 0 the exponent is 15 x 0.6 = 9, so even the lowest value keeps a small trace of the
    // activation colour.
    EXPECT_NEAR(MovieBlend(movie, 0, 0, 0.0f, true), 1.0 / (1.0 + std::exp(9.0)), 1e-7);
    // A flat course and indices outside the movie give 0.
    movie.courses.push_back({3.0f, 3.0f, 3.0f});
    // The ranges are stored beside the courses, so they have to be worked out again after a course
    // is added.
    ComputeMovieCourseRanges(movie);
    // Lowest and highest value are equal here, and a division by their difference has to be
    // avoided.
    EXPECT_EQ(MovieBlend(movie, 2, 0, 0.5f, false), 0.0f);
    EXPECT_EQ(MovieBlend(movie, 7, 0, 0.5f, false), 0.0f);
    // Time point 2 is the last one and has no following value to blend towards, so it counts as
    // outside.
    EXPECT_EQ(MovieBlend(movie, 0, 2, 0.5f, false), 0.0f);

    // The vertex colour of a step: trunc(a activation + (1 - a) base + 0.5), packed.
    std::vector<std::int32_t> codes = mesh.VertexColors;
    // The step works on a copy of the codes, so the mesh keeps its own colours.
    ApplyMovieStep(movie, 0, 0.5f, false, codes);
    const SurfaceMovieEntry& e = movie.entries[3];  // vertex 1, cluster 0: a = 0.25
    // With activation (10, 11, 12) and base (102, 128, 153) the blend is 79.5, 99.25 and 118.25
    // with the 0.5 already added, cut to 79, 99 and 118.
    EXPECT_EQ(codes[1], PackedRGBCode(static_cast<int>(0.25f * e.activation[0] + 0.75f * e.base[0] + 0.5f),
                                      static_cast<int>(0.25f * e.activation[1] + 0.75f * e.base[1] + 0.5f),
                                      static_cast<int>(0.25f * e.activation[2] + 0.75f * e.base[2] + 0.5f)));
    EXPECT_EQ(codes[2], -5);  // hidden: untouched
    // Restoring writes the base colours held in the entries, so no copy of the earlier codes is
    // needed.
    RestoreMovieBaseColors(movie, codes);
    EXPECT_EQ(codes[0], PackedRGBCode(26, 51, 77));
    EXPECT_EQ(codes[1], PackedRGBCode(102, 128, 153));
}

TEST_F(MovieMeshFixture, ARunStepsToTheLastTimePointAndShowsEachPictureOnce)
{
    const SurfaceMovie movie = BuildSurfaceMovieFromAmv(amv, mesh, colors, projection);
    std::vector<std::pair<int, float>> steps;
    std::vector<std::string> pictures;
    // Two steps for each of the two intervals between three time points make the four steps
    // expected. The callback's return value decides whether the run goes on.
    const int shown = PlaySurfaceMovie(
        movie, 2,
        [&](int f, float t) {
            steps.emplace_back(f, t);
            return true;
        },
        [&](const std::string& p) { pictures.push_back(p); });
    EXPECT_EQ(shown, 4);
    EXPECT_EQ(steps, (std::vector<std::pair<int, float>>{{0, 0.0f}, {0, 0.5f}, {1, 0.0f}, {1, 0.5f}}));
    // Of the two pictures at point 2 the first is shown. "d.bmp" belongs to point 3, where no
    // interval begins, so it does not appear.
    EXPECT_EQ(pictures, (std::vector<std::string>{"a.bmp", "b.bmp"}));
    // Escape after the first step ends the run.
    EXPECT_EQ(PlaySurfaceMovie(movie, 3, [n = 0](int, float) mutable { return ++n < 2; }, {}), 1);
}

TEST_F(MovieMeshFixture, SmvMoviesComeBackOnTheirMeshOnly)
{
    const SurfaceMovie built = BuildSurfaceMovieFromAmv(amv, mesh, colors, projection);
    // An .smv entry holds vertex, value and cluster but no colours. Reading it back therefore
    // needs the mesh and the colour tables again.
    const SmvMovie smv = SmvOfSurfaceMovie(built);
    SurfaceMovie back;
    std::string message;
    ASSERT_TRUE(SurfaceMovieFromSmv(smv, mesh, colors, back, message)) << message;
    ASSERT_EQ(back.entries.size(), built.entries.size());
    for (std::size_t i = 0; i < back.entries.size(); ++i) {
        EXPECT_EQ(back.entries[i].vertex, built.entries[i].vertex);
        // The activation colours are worked out anew from the stored values, and must match the
        // built movie byte for byte.
        EXPECT_EQ(std::memcmp(back.entries[i].activation, built.entries[i].activation, 3), 0);
        EXPECT_EQ(std::memcmp(back.entries[i].base, built.entries[i].base, 3), 0);
    }
    EXPECT_EQ(back.courseMax, built.courseMax);
    // The vertex of a larger mesh: refused, nothing kept.
    SmvMovie other = smv;
    // The tetrahedron's vertices are 0 to 3, so 4 is the first index beyond it.
    other.entries.push_back({4, 1.0f, 0});
    EXPECT_FALSE(SurfaceMovieFromSmv(other, mesh, colors, back, message));
    EXPECT_EQ(message, kSmvVertexTooBig);
    // The result still held the movie read before; a refusal empties it, so a caller must not
    // count on the old contents.
    EXPECT_TRUE(back.entries.empty());
    // Entries of hidden vertices are dropped.
    other = smv;
    // Vertex 2 exists but is hidden, so its entry is left out without an error and the count stays
    // that of the built movie.
    other.entries.push_back({2, 1.0f, 0});
    ASSERT_TRUE(SurfaceMovieFromSmv(other, mesh, colors, back, message));
    EXPECT_EQ(back.entries.size(), built.entries.size());
}

TEST(FrameBitmaps, ReadBackRowsBecomeA24BitBitmap)
{
    // A 5 x 2 read-back: GL_RGB rows of 15 bytes, padded to 16.
    std::vector<std::uint8_t> rows(32, 0xEE);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 5; ++x) {
            // Rows are 16 bytes apart although five pixels fill only 15. The last byte keeps its
            // 0xEE, so that the check of the padding can tell a cleared byte from a copied one.
            std::uint8_t* p = &rows[static_cast<std::size_t>(16 * y + 3 * x)];
            p[0] = static_cast<std::uint8_t>(10 * x);       // red
            p[1] = static_cast<std::uint8_t>(100 + y);      // green
            p[2] = static_cast<std::uint8_t>(200 + x + y);  // blue
        }
    const FrameBitmap f = FrameBitmapFromGlRows(5, 2, rows);
    EXPECT_EQ(FrameRowBytes(5), 16u);
    EXPECT_EQ(f.header.biSize, 40u);
    EXPECT_EQ(f.header.biBitCount, 24);
    // Two rows of 16 bytes, padding included.
    EXPECT_EQ(f.header.biSizeImage, 32u);
    EXPECT_EQ(f.header.biXPelsPerMeter, 2952);
    ASSERT_EQ(f.pixels.size(), 32u);
    // The bitmap stores blue, green, red, the reverse of the read-back, so the first byte is the
    // blue 200 of pixel (0, 0).
    EXPECT_EQ(f.pixels[0], 200);  // blue first
    EXPECT_EQ(f.pixels[2], 0);
    EXPECT_EQ(f.pixels[15], 0);  // the padding byte is zero
    // Second row, fifth pixel, third byte: the red of x = 4, which is 40. The rows themselves keep
    // their order.
    EXPECT_EQ(f.pixels[16 + 3 * 4 + 2], 40);

    std::random_device rd;
    // The random number keeps test runs at the same time out of each other's folder.
    const fs::path dir = fs::temp_directory_path() / ("gy-frame-bitmap-" + std::to_string(rd()));
    fs::create_directories(dir);
    const std::string path = (dir / "frame.bmp").string();
    ASSERT_EQ(WriteBitmapFile(path, f), 0);
    // 14 bytes of file header, 40 of bitmap header and 32 of pixels.
    EXPECT_EQ(fs::file_size(path), 86u);
    // The writer does not create the missing folder; it reports -1.
    EXPECT_EQ(WriteBitmapFile((dir / "no" / "frame.bmp").string(), f), -1);

    // Pillow reads the same pixels (top row first).
    if (!gytest::FindScientificPython().empty()) {
        // Bitmap rows are stored from the bottom up while Pillow counts from the top, so image
        // line y is read-back row 1 - y. Pixel (4, 0) has to be (40, 101, 205).
        const std::string script = R"(
import sys
from PIL import Image
im = Image.open(sys.argv[1])
assert im.size == (5, 2) and im.mode == 'RGB', (im.size, im.mode)
for y in range(2):
    for x in range(5):
        r, g, b = im.getpixel((x, y))
        row = 1 - y
        assert (r, g, b) == (10 * x, 100 + row, 200 + x + row), (x, y, r, g, b)
)";
        EXPECT_TRUE(gytest::RunPython(script, {path}));
    }

    // The texture reader takes the file back as packed RGB rows, bottom row first.
    CGLTexture texture;
    // The mode passed in is GL_REPLACE, yet the texture reports kGlDecal: the reader changes it,
    // while kGlModulate further down is kept.
    EXPECT_EQ(texture.LoadBitmap(path, 0x1E01 /* GL_REPLACE */), 1);
    EXPECT_EQ(texture.Mode(), kGlDecal);
    EXPECT_EQ(texture.Name(), path);
    ASSERT_TRUE(texture.Image());
    EXPECT_EQ(texture.Image()->mode, kGlDecal);
    // 5 x 2 pixels of three bytes, without the padding of the file's rows. Red stands first again,
    // 0, and the blue 200 third.
    EXPECT_EQ(texture.Image()->rgb.size(), 30u);
    EXPECT_EQ(texture.Image()->rgb[0], 0);
    EXPECT_EQ(texture.Image()->rgb[2], 200);
    EXPECT_EQ(texture.LoadBitmap(path, kGlModulate), 1);
    EXPECT_EQ(texture.Mode(), kGlModulate);
    // A missing file leaves no picture.
    EXPECT_EQ(texture.LoadBitmap((dir / "missing.bmp").string(), kGlDecal), 0);
    // The picture loaded before is dropped too, so the texture has to be tested for an image after
    // a failed load.
    EXPECT_FALSE(texture.Image());
    std::error_code ec;
    // With an error code passed in, a failed removal does not throw and cannot end the test.
    fs::remove_all(dir, ec);
}

TEST(FrameBitmaps, AddedSurfaceFramesStopAtOneHundred)
{
    // The lists belong to the whole program, so they are emptied first in case another test has
    // left frames there.
    ReleaseAddedFrames();
    for (int i = 0; i < kMaxAddedSurfaceFrames; ++i)
        ASSERT_TRUE(AddSurfaceFrame(FrameBitmapFromGlRows(2, 2, {})));
    EXPECT_FALSE(AddSurfaceFrame(FrameBitmapFromGlRows(2, 2, {})));
    CDIB view;
    ASSERT_EQ(view.CreateImage(7, 3), 1);
    view.SetPixel(1, 1, 42);
    // View frames have a list of their own: this one is taken although the surface frames are
    // already at their limit.
    AddViewFrame(view);
    ASSERT_EQ(ProgramAddedFrames().viewFrames.size(), 1u);
    EXPECT_EQ(*ProgramAddedFrames().viewFrames[0]->GetPixelAddress(1, 1), 42);
    EXPECT_EQ(ProgramAddedFrames().surfaceFrames.size(), 100u);
    // One release empties both lists, which also leaves nothing behind for later tests.
    ReleaseAddedFrames();
    EXPECT_TRUE(ProgramAddedFrames().viewFrames.empty());
    EXPECT_TRUE(ProgramAddedFrames().surfaceFrames.empty());
}

TEST_F(MovieMeshFixture, TheSliceMovieBlendsTheClusterVoxelsOfThePlane)
{
    // A 4 x 3 x 5 volume whose grey value is 5 + 10 x + z (x = 0: dark and clear).
    const int nx = 4, ny = 3, nz = 5;
    std::vector<std::uint8_t> volume(static_cast<std::size_t>(nx * ny * nz));
    // x runs fastest, then y, then z, the order in which the slice builder reads the volume.
    for (int z = 0; z < nz; ++z)
        for (int y = 0; y < ny; ++y)
            for (int x = 0; x < nx; ++x)
                volume[static_cast<std::size_t>(x + nx * (y + ny * z))] = static_cast<std::uint8_t>(5 + 10 * x + z);
    AmvMovie m;
    m.clusters.resize(1);
    m.clusters[0].voxels = {{2, 2, 3, 8.0f}, {1, 1, 1, 8.0f}};  // only the first lies in plane y = 2
    m.clusters[0].course = {0.0f, 2.0f};
    // Plane 7 is asked for in a volume with ny = 3, so the last plane, 2, is taken.
    const SliceMovie slice = BuildSliceMovie(m, volume.data(), nx, ny, nz, 7, 2.0f, 8.0f, colors);
    EXPECT_EQ(slice.position, 2);  // clamped into the volume
    ASSERT_EQ(slice.base.size(), 256u * 256u * 4u);
    // x selects the row of 256 texels and z the place in it, times four bytes of RGBA.
    const auto texel = [](int x, int z) { return 4 * (256 * static_cast<std::size_t>(x) + static_cast<std::size_t>(z)); };
    EXPECT_EQ(slice.base[texel(0, 4)], 0);  // grey 9: clear
    EXPECT_EQ(slice.base[texel(0, 4) + 3], 0);
    // Grey at x = 2, z = 3 is 5 + 20 + 3 = 28, bright enough to be opaque.
    EXPECT_EQ(slice.base[texel(2, 3)], 28);
    EXPECT_EQ(slice.base[texel(2, 3) + 3], 255);
    EXPECT_EQ(slice.base[texel(4, 0) + 3], 0);  // outside the volume
    ASSERT_EQ(slice.voxels.size(), 1u);
    // The place is counted in texels and not in bytes: 2 x 256 + 3 = 515, which is multiplied by
    // four for the RGBA data.
    EXPECT_EQ(slice.voxels[0].texel, 256u * 2u + 3u);
    // The value 8 is the top of the range 2 to 8 and so takes the last of the ten colours.
    EXPECT_EQ(slice.voxels[0].activation[0], 90);  // colour 9

    // The surface movie is built from the same clusters because the slice step takes its blend
    // from that movie's courses.
    SurfaceMovie movie = BuildSurfaceMovieFromAmv(m, mesh, colors, projection);
    std::vector<std::uint8_t> rgba;
    // Halfway from 0 to 2 the course stands at 1, half of its range, so the blend is 0.5.
    ApplySliceMovieStep(slice, movie, 0, 0.5f, false, rgba);
    // a = 0.5: trunc(0.5 x 90 + 0.5 x 28) = 59; the other texels keep the base.
    EXPECT_EQ(rgba[texel(2, 3)], 59);
    EXPECT_EQ(rgba[texel(2, 3) + 1], static_cast<std::uint8_t>(0.5f * 91 + 0.5f * 28));
    EXPECT_EQ(rgba[texel(3, 3)], slice.base[texel(3, 3)]);
    // Without a volume the result has no voxels instead of a read through the null pointer.
    EXPECT_EQ(BuildSliceMovie(m, nullptr, nx, ny, nz, 0, 2.0f, 8.0f, colors).voxels.size(), 0u);
}

TEST(FrameBitmaps, AFrameThatCannotBeReadBackEndsTheRecordingAndKeepsTheMovie)
{
    // Why: one failed read-back threw the whole movie away. The frames
    // recorded so far are kept, the recording stops, and the message says at
    // which frame.
    gytest::MeshTestFolder folder("recording-stop");
    // The row length includes the padding: 9 pixels need 27 bytes and take 28. Without it the rows
    // passed in would be too short.
    const auto frameOf = [](int w, int h, std::uint8_t v) {
        return FrameBitmapFromGlRows(w, h, std::vector<std::uint8_t>(FrameRowBytes(w) * std::size_t(h), v));
    };
    // Each case records some good frames and then one that fails, and gives the message expected
    // for that count.
    struct Case {
        const char* name;
        int framesBefore;
        bool readBack;  // false: the read-back of the next frame fails; true: it has another size
        const char* says;
    } cases[] = {
        {"read-back after three frames", 3, false,
         "Unable to get OpenGL bitmap from screen! Recording stopped at frame 4. The movie holds the 3 frames "
         "recorded before."},
        {"read-back of the first frame", 0, false,
         "Unable to get OpenGL bitmap from screen! Recording stopped at frame 1. No frame was recorded; the movie "
         "file was not written."},
        {"window resized after two frames", 2, true,
         "The surface window changed its size: recording stops. The movie holds the 2 frames recorded before."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.File(std::string(c.name) + ".avi");
        const FrameBitmap frame = frameOf(9, 6, 40);
        CAviWriter writer;
        std::string message;
        ASSERT_TRUE(writer.Open(path, AviFormatOf(frame, 25, 1), message)) << message;
        for (int i = 0; i < c.framesBefore; ++i)
            ASSERT_TRUE(RecordSurfaceFrame(writer, &frame, message)) << message;
        // One pixel wider than the frames before, which is enough to end the recording.
        const FrameBitmap other = frameOf(10, 6, 40);
        // A null frame stands for a failed read-back; a frame of another size takes the second way
        // to the same end.
        EXPECT_FALSE(RecordSurfaceFrame(writer, c.readBack ? &other : nullptr, message));
        EXPECT_EQ(message, c.says);
        // RecordSurfaceFrame closes the writer itself when it stops, so the caller must not go on
        // adding frames.
        EXPECT_FALSE(writer.IsOpen());
        // A movie without a frame leaves no file, while one good frame is enough to keep it.
        EXPECT_EQ(fs::exists(path), c.framesBefore > 0);
        if (c.framesBefore > 0 && gytest::HaveFfmpegTools()) {
            // Counting the frames in the file shows that it was finished properly and can be read,
            // not merely that it exists.
            EXPECT_NE(gytest::ProbeMovie(path).find("nb_read_frames=" + std::to_string(c.framesBefore) + "\n"),
                      std::string::npos)
                << gytest::ProbeMovie(path);
        }
    }
}
