// The orientation edits of images and the rewriting of a run's slice files:
// every edit against numpy on the same files, the shifts' directions, the
// refusals, a run that fails part-way leaving every file as it was, and one
// killed part-way put back when it is next opened.
#include "document/edits/ImageEdit.h"
#include "document/formats/FmrHeader.h"
#include "document/formats/STCFile.h"
#include "document/edits/STCRunEdit.h"
#include "platform/ReplacingFile.h"
#include "platform/StatusText.h"
#include "tests/document/CoreTestSupport.h"

#include "common/KilledChange.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using coretest::ReadBytes;

// Distinct values so that every misplaced pixel shows.
std::vector<uint16_t> Image(int rows, int columns, int seed)
{
    std::vector<uint16_t> v(static_cast<std::size_t>(rows) * columns);
    for (std::size_t i = 0; i < v.size(); ++i)
        v[i] = static_cast<uint16_t>(1 + i + 1000 * seed);
    return v;
}

// A run of `slices` files run-<n>.stc of `volumes` images each.
void WriteRun(const std::string& folder, int slices, int rows, int columns, int volumes)
{
    for (int n = 1; n <= slices; ++n) {
        std::vector<std::vector<uint16_t>> images;
        std::vector<const uint16_t*> pointers;
        for (int v = 0; v < volumes; ++v)
            images.push_back(Image(rows, columns, 10 * n + v));
        for (const auto& im : images)
            pointers.push_back(im.data());
        ASSERT_EQ(WriteSTCFile(STCSliceFileName(folder, "run-", n), rows, columns, volumes, pointers.data()),
                  STCError::None);
    }
}

std::vector<std::string> Snapshot(const std::string& folder, int slices)
{
    std::vector<std::string> bytes;
    for (int n = 1; n <= slices; ++n)
        bytes.push_back(ReadBytes(STCSliceFileName(folder, "run-", n)));
    return bytes;
}

std::vector<std::string> FolderEntries(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

struct EditCase {
    const char* name;  // numpy's name of the edit (stc_edit_reference.py)
    ImageEdit edit;
    int rows, columns;
};

}  // namespace

TEST(STCRunEdit, EveryEditEqualsNumpyOnTheSameFiles)
{
    // Why: the edits must move every pixel as numpy's rot90, flip and roll do, in every image of every slice file.
    const EditCase cases[] = {
        {"rot90", {ImageEditKind::Rotate90}, 16, 16},
        {"rot180", {ImageEditKind::Rotate180}, 12, 10},
        {"rot270", {ImageEditKind::Rotate270}, 19, 19},
        {"flipud", {ImageEditKind::FlipVertically}, 12, 10},
        {"fliplr", {ImageEditKind::FlipHorizontally}, 12, 10},
        {"shiftx", {ImageEditKind::ShiftX, 3, false}, 12, 10},
        {"shiftx", {ImageEditKind::ShiftX, 3, true}, 12, 10},
        {"shiftx", {ImageEditKind::ShiftX, -4, false}, 12, 10},
        {"shiftx", {ImageEditKind::ShiftX, -4, true}, 12, 10},
        {"shiftx", {ImageEditKind::ShiftX, 0, false}, 12, 10},
        {"shifty", {ImageEditKind::ShiftY, 5, false}, 12, 10},
        {"shifty", {ImageEditKind::ShiftY, 5, true}, 12, 10},
        {"shifty", {ImageEditKind::ShiftY, -11, true}, 12, 10},
        {"shifty", {ImageEditKind::ShiftY, -2, false}, 12, 10},
        {"rows50", {ImageEditKind::ShiftRowsCyclic}, 64, 8},
        {"rows50", {ImageEditKind::ShiftRowsCyclic}, 30, 8},
    };
    // Each case edits a run of its own; one run of the numpy script checks every file.
    coretest::TempFolder dir;
    std::string manifest;
    int index = 0;
    for (const EditCase& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " shift " + std::to_string(c.edit.shift) +
                     (c.edit.cyclic ? " cyclic" : ""));
        const std::string folder = dir.Path() + "/case" + std::to_string(index) + "/";
        const std::string saved = dir.Path() + "/original" + std::to_string(index++) + "/";
        std::filesystem::create_directory(folder);
        std::filesystem::create_directory(saved);
        WriteRun(folder, 3, c.rows, c.columns, 4);
        for (int n = 1; n <= 3; ++n)
            std::filesystem::copy_file(STCSliceFileName(folder, "run-", n), STCSliceFileName(saved, "run-", n));
        const STCRunEditResult r = EditSTCRun(folder, "run-", 3, c.rows, c.columns, 4, c.edit);
        ASSERT_TRUE(r.Ok()) << STCRunEditMessage(r, c.edit);
        for (int n = 1; n <= 3; ++n)
            manifest += STCSliceFileName(saved, "run-", n) + "\t" + STCSliceFileName(folder, "run-", n) + "\t4\t" +
                        c.name + "\t" + std::to_string(c.edit.shift) + "\t" + (c.edit.cyclic ? "1" : "0") + "\n";
    }
    coretest::WriteBytes(dir.Path() + "/manifest.txt", manifest);
    std::string error;
    EXPECT_TRUE(coretest::RunReferenceScript("stc_edit_reference.py", {dir.Path() + "/manifest.txt"}, error))
        << error;
}

TEST(ImageEdit, ShiftsMoveBySInBothDirections)
{
    // Why: a positive shift once moved by s + 1; -3 and +3 must move the content by three columns each way.
    const int n = 64;
    std::vector<uint8_t> row(n), out(n);
    for (int x = 0; x < n; ++x)
        row[static_cast<std::size_t>(x)] = static_cast<uint8_t>(x + 1);

    EditImage(ImageEdit{ImageEditKind::ShiftX, -3, false}, row.data(), n, out.data(), n, 1, n);
    EXPECT_EQ(out[0], row[3]);
    for (int x = 61; x < 64; ++x)
        EXPECT_EQ(out[static_cast<std::size_t>(x)], 0) << x;

    EditImage(ImageEdit{ImageEditKind::ShiftX, 3, true}, row.data(), n, out.data(), n, 1, n);
    EXPECT_EQ(out[3], row[0]);
    EXPECT_EQ(out[0], row[61]);
}

TEST(ImageEdit, RotatingHalfATurnTwiceRestoresAndQuarterTurnsCompose)
{
    // Why: two half turns and four quarter turns must give the image back pixel for pixel.
    const int n = 23;
    std::vector<uint16_t> image = Image(n, n, 3), a(image.size()), b(image.size());
    EditImage(ImageEdit{ImageEditKind::Rotate180}, image.data(), n, a.data(), n, n, n);
    EditImage(ImageEdit{ImageEditKind::Rotate180}, a.data(), n, b.data(), n, n, n);
    EXPECT_EQ(b, image);
    EditImage(ImageEdit{ImageEditKind::Rotate90}, image.data(), n, a.data(), n, n, n);
    EditImage(ImageEdit{ImageEditKind::Rotate90}, a.data(), n, b.data(), n, n, n);
    EditImage(ImageEdit{ImageEditKind::Rotate90}, b.data(), n, a.data(), n, n, n);
    EditImage(ImageEdit{ImageEditKind::Rotate90}, a.data(), n, b.data(), n, n, n);
    EXPECT_EQ(b, image);
    EditImage(ImageEdit{ImageEditKind::Rotate90}, image.data(), n, a.data(), n, n, n);
    EditImage(ImageEdit{ImageEditKind::Rotate270}, a.data(), n, b.data(), n, n, n);
    EXPECT_EQ(b, image);
}

TEST(ImageEdit, BottomUpRowsGiveTheSameResult)
{
    // Why: slice bitmaps store their rows bottom first; a negative row stride must address the same pixels.
    const int rows = 5, columns = 7;
    std::vector<uint8_t> topDown(rows * columns), bottomUp(rows * columns), a(rows * columns), b(rows * columns);
    for (int i = 0; i < rows * columns; ++i)
        topDown[static_cast<std::size_t>(i)] = static_cast<uint8_t>(i);
    for (int y = 0; y < rows; ++y)
        std::copy_n(topDown.data() + y * columns, columns, bottomUp.data() + (rows - 1 - y) * columns);
    const ImageEdit edit{ImageEditKind::FlipHorizontally};
    EditImage(edit, topDown.data(), columns, a.data(), columns, rows, columns);
    EditImage(edit, bottomUp.data() + (rows - 1) * columns, -columns, b.data() + (rows - 1) * columns, -columns, rows,
              columns);
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x)
            EXPECT_EQ(a[static_cast<std::size_t>(y * columns + x)],
                      b[static_cast<std::size_t>((rows - 1 - y) * columns + x)]);
}

TEST(ImageEdit, EditsThatDoNotFitAreRefused)
{
    // Why: a quarter turn of a non-square image or a shift of the image size would address pixels outside it.
    const struct {
        ImageEdit edit;
        int rows, columns;
        ImageEditCheck expected;
    } cases[] = {
        {{ImageEditKind::Rotate90}, 10, 12, ImageEditCheck::NotSquare},
        {{ImageEditKind::Rotate270}, 12, 10, ImageEditCheck::NotSquare},
        {{ImageEditKind::Rotate180}, 12, 10, ImageEditCheck::Ok},
        {{ImageEditKind::ShiftX, 10, true}, 12, 10, ImageEditCheck::ShiftTooLarge},
        {{ImageEditKind::ShiftX, -10, false}, 12, 10, ImageEditCheck::ShiftTooLarge},
        {{ImageEditKind::ShiftX, 9, true}, 12, 10, ImageEditCheck::Ok},
        {{ImageEditKind::ShiftY, 12, false}, 12, 10, ImageEditCheck::ShiftTooLarge},
        {{ImageEditKind::ShiftY, -2147483647 - 1, false}, 12, 10, ImageEditCheck::ShiftTooLarge},
        {{ImageEditKind::FlipVertically}, 0, 10, ImageEditCheck::BadSize},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CheckImageEdit(c.edit, c.rows, c.columns), c.expected)
            << static_cast<int>(c.edit.kind) << " " << c.edit.shift;
    ImageEdit e;
    EXPECT_FALSE(ImageEdit::Rotation(45, e));
    EXPECT_TRUE(ImageEdit::Rotation(270, e));
    EXPECT_EQ(e.kind, ImageEditKind::Rotate270);

    coretest::TempFolder dir;
    WriteRun(dir.Path() + "/", 2, 10, 12, 2);
    const auto before = Snapshot(dir.Path() + "/", 2);
    const STCRunEditResult r = EditSTCRun(dir.Path() + "/", "run-", 2, 10, 12, 2, ImageEdit{ImageEditKind::Rotate90});
    EXPECT_EQ(r.status, STCRunEditStatus::InvalidEdit);
    EXPECT_EQ(STCRunEditMessage(r, ImageEdit{ImageEditKind::Rotate90}),
              "This spatial transformation workd currently only with square images.");
    EXPECT_EQ(Snapshot(dir.Path() + "/", 2), before);
}

TEST(STCRunEdit, ReadOnlyFileInTheMiddleLeavesEveryFileAsItWas)
{
    // Why: a run must never end with some slices edited and others not; a file that turns read-only while the
    // edit runs stops it after earlier files were replaced, and those must come back.
    coretest::TempFolder dir;
    const std::string folder = dir.Path() + "/";
    WriteRun(folder, 5, 8, 8, 3);
    const auto before = Snapshot(folder, 5);
    const auto entries = FolderEntries(dir.Path());
    const std::string fourth = STCSliceFileName(folder, "run-", 4);
    const STCRunEditResult r =
        EditSTCRun(folder, "run-", 5, 8, 8, 3, ImageEdit{ImageEditKind::Rotate90}, [&](int n) {
            if (n == 3)
                ::chmod(fourth.c_str(), 0444);
        });
    EXPECT_EQ(r.status, STCRunEditStatus::ReadOnlyFile);
    EXPECT_EQ(r.slice, 4);
    EXPECT_EQ(r.path, fourth);
    EXPECT_NE(STCRunEditMessage(r, ImageEdit{}).find("No slice file was changed."), std::string::npos);
    EXPECT_EQ(Snapshot(folder, 5), before);
    EXPECT_EQ(FolderEntries(dir.Path()), entries);  // no temporary or backup file left

    // A file that is read-only from the start stops the edit before anything is written.
    const STCRunEditResult again = EditSTCRun(folder, "run-", 5, 8, 8, 3, ImageEdit{ImageEditKind::FlipVertically});
    EXPECT_EQ(again.status, STCRunEditStatus::ReadOnlyFile);
    EXPECT_EQ(Snapshot(folder, 5), before);
    EXPECT_EQ(FolderEntries(dir.Path()), entries);
}

TEST(STCRunEdit, ReadOnlyFolderIsRefusedBeforeAnythingIsWritten)
{
    // Why: a folder without write permission takes no new file, also for the superuser: the edit is refused
    // with a message and every file stays as it was.
    coretest::TempFolder dir;
    const std::string folder = dir.Path() + "/";
    WriteRun(folder, 3, 6, 6, 2);
    const auto before = Snapshot(folder, 3);
    ::chmod(dir.Path().c_str(), 0555);
    const STCRunEditResult r = EditSTCRun(folder, "run-", 3, 6, 6, 2, ImageEdit{ImageEditKind::Rotate180});
    ::chmod(dir.Path().c_str(), 0755);
    EXPECT_EQ(r.status, STCRunEditStatus::ReadOnlyFolder);
    EXPECT_EQ(r.path, STCSliceFileName(folder, "run-", 1));
    EXPECT_NE(STCRunEditMessage(r, ImageEdit{}).find("is read-only"), std::string::npos);
    EXPECT_EQ(Snapshot(folder, 3), before);
    EXPECT_FALSE(IsWritableFolder(folder + "none"));
    EXPECT_TRUE(IsWritableFolder(folder));
}

TEST(STCRunEdit, BadSliceFilesAreReportedAndNothingChanges)
{
    // Why: every slice file is checked before the first is touched; damaged files give a message, not a crash.
    const struct {
        const char* name;
        std::function<void(const std::string& third)> damage;
        STCRunEditStatus status;
    } cases[] = {
        {"missing", [](const std::string& p) { std::filesystem::remove(p); }, STCRunEditStatus::FileCheck},
        {"empty", [](const std::string& p) { coretest::WriteBytes(p, ""); }, STCRunEditStatus::FileCheck},
        {"truncated inside an image",
         [](const std::string& p) { std::filesystem::resize_file(p, 4 + 2 * 64 * 2 + 7); },
         STCRunEditStatus::FileCheck},
        {"other sizes",
         [](const std::string& p) {
             std::string b = ReadBytes(p);
             b[0] = 9;
             coretest::WriteBytes(p, b);
         },
         STCRunEditStatus::FileCheck},
        {"hostile sizes",
         [](const std::string& p) {
             std::string b = ReadBytes(p);
             b[0] = b[1] = b[2] = b[3] = static_cast<char>(0xFF);
             coretest::WriteBytes(p, b);
         },
         STCRunEditStatus::FileCheck},
        {"a folder in its place",
         [](const std::string& p) {
             std::filesystem::remove(p);
             std::filesystem::create_directory(p);
         },
         STCRunEditStatus::FileCheck},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        coretest::TempFolder dir;
        const std::string folder = dir.Path() + "/";
        WriteRun(folder, 4, 8, 8, 3);
        c.damage(STCSliceFileName(folder, "run-", 3));
        const std::string first = ReadBytes(STCSliceFileName(folder, "run-", 1));
        const auto entries = FolderEntries(dir.Path());
        const STCRunEditResult r = EditSTCRun(folder, "run-", 4, 8, 8, 3, ImageEdit{ImageEditKind::Rotate180});
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.slice, 3);
        EXPECT_FALSE(STCRunEditMessage(r, ImageEdit{}).empty());
        EXPECT_EQ(ReadBytes(STCSliceFileName(folder, "run-", 1)), first);
        EXPECT_EQ(FolderEntries(dir.Path()), entries);
    }
}

TEST(STCRunEdit, PermissionsAndExtraBytesOfTheFiles)
{
    // Why: a rewritten file keeps its permissions and holds exactly the run's images (the project's count).
    coretest::TempFolder dir;
    const std::string folder = dir.Path() + "/";
    WriteRun(folder, 2, 6, 6, 2);
    const std::string second = STCSliceFileName(folder, "run-", 2);
    ::chmod(second.c_str(), 0640);
    ASSERT_TRUE(EditSTCRun(folder, "run-", 2, 6, 6, 1, ImageEdit{ImageEditKind::FlipHorizontally}).Ok());
    struct stat st {};
    ASSERT_EQ(::stat(second.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(std::filesystem::file_size(second), 4u + 2u * 36u);
    EXPECT_FALSE(IsReplaceableFile(folder + "none.stc"));
    EXPECT_TRUE(IsReplaceableFile(second));
}

TEST(STCRunEdit, AnEditKilledAfterKOfNFilesIsUndoneWhenTheRunIsNextOpened)
{
    // Why: a run killed while its new slice files replace the old ones one by one must not open part edited and
    // part raw: the next open of the run puts every old file back, and says so; killed after the swap was
    // recorded as done, the edited run stays and nothing is left beside it.
    constexpr int kSlices = 5, kSize = 8, kVolumes = 3;
    const ImageEdit edit{ImageEditKind::Rotate90};
    coretest::TempFolder reference;
    WriteRun(reference.Path() + "/", kSlices, kSize, kSize, kVolumes);
    ASSERT_TRUE(EditSTCRun(reference.Path() + "/", "run-", kSlices, kSize, kSize, kVolumes, edit).Ok());
    const auto edited = Snapshot(reference.Path() + "/", kSlices);

    // Killed after k new files were put in place: before the first (when the journal records the set's steps),
    // after 1, 2 or 4, after all 5 (before the swap is marked done), and (6) right after the mark.
    for (std::size_t k : {0u, 1u, 2u, 4u, 5u, 6u}) {
        SCOPED_TRACE("killed after " + std::to_string(k) + " of 5 files");
        coretest::TempFolder dir;
        const std::string folder = dir.Path() + "/";
        WriteRun(folder, kSlices, kSize, kSize, kVolumes);
        FmrHeader h;
        h.nVolumes = kVolumes;
        h.nSlices = kSlices;
        h.nDimX = h.nDimY = kSize;
        h.strPrefix = "run-";
        std::string error;
        ASSERT_TRUE(WriteFileReplacing(folder + "run.fmr", FormatFmrHeader(h, 2), error)) << error;
        const auto before = Snapshot(folder, kSlices);
        const auto entries = FolderEntries(dir.Path());
        const auto change = [&] { EditSTCRun(folder, "run-", kSlices, kSize, kSize, kVolumes, edit); };
        // (The journal records two steps per file: its old file kept, its new one made.)
        ASSERT_TRUE(k >= 1 && k < kSlices ? gytest::RunKilledAfterFilesPlaced(k, change)
                                          : gytest::RunKilledAtStep(k == 0 ? 0 : k + kSlices, change));
        // The kill left the run part edited.
        const auto killed = Snapshot(folder, kSlices);
        for (std::size_t n = 0; n < std::min<std::size_t>(k, kSlices); ++n)
            EXPECT_EQ(killed[n], edited[n]) << "slice " << n + 1;
        for (std::size_t n = k; n < kSlices; ++n)
            EXPECT_EQ(killed[n], before[n]) << "slice " << n + 1;

        std::vector<std::string> status;
        const StatusTextHandler previous =
            SetStatusTextHandler([&status](const std::string& t) { status.push_back(t); });
        FmrHeader opened;
        const FmrReadResult r = ReadFmrHeaderFile(folder + "run.fmr", opened);
        SetStatusTextHandler(previous);
        EXPECT_EQ(r.status, FmrReadStatus::Ok) << r.message;
        EXPECT_EQ(Snapshot(folder, kSlices), k <= 5 ? before : edited);
        EXPECT_EQ(FolderEntries(dir.Path()), entries);  // no journal, backup or temporary file left
        if (k >= 1 && k <= 5) {
            ASSERT_EQ(status.size(), 1u);
            EXPECT_NE(status[0].find("put back as they were before an interrupted change"), std::string::npos)
                << status[0];
            EXPECT_NE(status[0].find("run-1.stc"), std::string::npos) << status[0];
        }
    }
}

TEST(STCRunEdit, AnInterruptedEditOverWhichAnotherFileStandsKeepsItAndTheOldCopyAndNamesThem)
{
    // Why: the undo of an interrupted edit removed or replaced whatever stood at a slice file's name; a file
    // that is not the one the edit made (here a folder the user put there) is kept, the old slice file stays
    // under its backup name, both are named, and every other slice file is put back. The run is not opened
    // while the old copy lies beside it: the message says how to take it back.
    coretest::TempFolder dir;
    const std::string folder = dir.Path() + "/";
    WriteRun(folder, 3, 6, 6, 2);
    const auto before = Snapshot(folder, 3);
    FmrHeader h;
    h.nVolumes = 2;
    h.nSlices = 3;
    h.nDimX = h.nDimY = 6;
    h.strPrefix = "run-";
    std::string error;
    ASSERT_TRUE(WriteFileReplacing(folder + "run.fmr", FormatFmrHeader(h, 2), error)) << error;
    ASSERT_TRUE(gytest::RunKilledAfterFilesPlaced(2, [&] {
        EditSTCRun(folder, "run-", 3, 6, 6, 2, ImageEdit{ImageEditKind::Rotate180});
    }));
    // Something stands where the first old file must go back.
    const std::string first = STCSliceFileName(folder, "run-", 1);
    std::filesystem::remove(first);
    std::filesystem::create_directories(first + "/inside");
    std::vector<std::string> status;
    const StatusTextHandler previous = SetStatusTextHandler([&status](const std::string& t) { status.push_back(t); });
    FmrHeader opened;
    const FmrReadResult r = ReadFmrHeaderFile(folder + "run.fmr", opened);
    SetStatusTextHandler(previous);
    EXPECT_TRUE(std::filesystem::exists(first + "/inside"));
    std::string backup, journal;
    for (const std::string& name : FolderEntries(dir.Path())) {
        if (name.rfind("run-1.stc.gyrolux~bak-", 0) == 0)
            backup = name;
        if (name.rfind(".gyrolux~journal-", 0) == 0)
            journal = name;
    }
    ASSERT_FALSE(backup.empty());
    ASSERT_FALSE(journal.empty());
    EXPECT_EQ(r.status, FmrReadStatus::InterruptedChange);
    EXPECT_NE(r.message.find(backup + " to run-1.stc"), std::string::npos) << r.message;
    ASSERT_EQ(status.size(), 1u);
    EXPECT_NE(status[0].find(backup), std::string::npos) << status[0];
    EXPECT_NE(status[0].find("run-1.stc is a file the change did not make"), std::string::npos) << status[0];
    // Nothing is undone unless all of it can be: the other slice files are as the interrupted edit left them.
    const std::vector<std::string> entries = FolderEntries(dir.Path());
    EXPECT_EQ(std::count_if(entries.begin(), entries.end(),
                            [](const std::string& n) { return n.find(".stc.gyrolux~bak-") != std::string::npos; }),
              3);
    // With the file out of the way, the next open undoes the whole edit: the run is whole again and opens.
    std::filesystem::remove_all(first);
    EXPECT_EQ(ReadFmrHeaderFile(folder + "run.fmr", opened).status, FmrReadStatus::Ok);
    EXPECT_EQ(Snapshot(folder, 3), before);
    EXPECT_EQ(ReadFmrHeaderFile(folder + "run.fmr", opened).status, FmrReadStatus::Ok);
    EXPECT_EQ(FolderEntries(dir.Path()), (std::vector<std::string>{"run-1.stc", "run-2.stc", "run-3.stc", "run.fmr"}));
}

namespace {

// While it lives, one limit of the process is lowered to `value` (and the
// signal of the file-size limit ignored, as the program does, so that a write
// beyond it fails instead of ending the process).
class LoweredLimit {
public:
    LoweredLimit(int resource, rlim_t value) : m_resource(resource)
    {
        m_oldSignal = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(resource, &m_old);
        rlimit lowered = m_old;
        lowered.rlim_cur = std::min(value, m_old.rlim_max);
        m_set = ::setrlimit(resource, &lowered) == 0;
    }
    ~LoweredLimit()
    {
        if (m_set)
            ::setrlimit(m_resource, &m_old);
        std::signal(SIGXFSZ, m_oldSignal);
    }
    bool Set() const { return m_set; }

private:
    int m_resource;
    rlimit m_old{};
    bool m_set = false;
    void (*m_oldSignal)(int) = nullptr;
};

// The descriptors the process holds open now, and the one that lists them.
rlim_t OpenDescriptors()
{
    rlim_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        (void)entry;
        ++count;
    }
    return count;
}

}  // namespace

TEST(STCRunEdit, ALimitOfTheProcessIsNamedInItsMessage)
{
    // Why: a rewrite of a run that met the file-size limit of the process said "(is the disk full?)", and one
    // that met the limit of open files "Can not create the new .stc file" without a reason, so the user looked
    // for a full disk or a broken folder. Now the message names the limit; no slice file changes either way.
    struct Case {
        const char* what;
        int resource;
        std::function<rlim_t()> value;
        STCRunEditStatus status;  // Done: any failure
        const char* named;
    } cases[] = {
        {"the file-size limit", RLIMIT_FSIZE, [] { return rlim_t(200); }, STCRunEditStatus::WriteFailed,
         "file-size limit of the process (ulimit -f)"},
        // (Whichever file the edit opens first meets it: a slice file read or a new one made.)
        {"the limit of open files", RLIMIT_NOFILE, [] { return OpenDescriptors() - 1; }, STCRunEditStatus::Done,
         "as many files open as its limit allows (ulimit -n)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        coretest::TempFolder dir;
        const std::string folder = dir.Path() + "/";
        WriteRun(folder, 3, 8, 8, 3);  // 388 bytes a file
        const auto before = Snapshot(folder, 3);
        STCRunEditResult r;
        {
            const LoweredLimit limit(c.resource, c.value());
            ASSERT_TRUE(limit.Set());
            r = EditSTCRun(folder, "run-", 3, 8, 8, 3, ImageEdit{ImageEditKind::Rotate90});
        }
        if (c.status != STCRunEditStatus::Done) {
            EXPECT_EQ(r.status, c.status);
        }
        EXPECT_FALSE(r.Ok());
        const std::string message = STCRunEditMessage(r, ImageEdit{});
        EXPECT_NE(message.find(c.named), std::string::npos) << message;
        EXPECT_EQ(message.find("is the disk full"), std::string::npos) << message;
        EXPECT_NE(message.find("No slice file was changed."), std::string::npos) << message;
        EXPECT_EQ(Snapshot(folder, 3), before);
    }
}
