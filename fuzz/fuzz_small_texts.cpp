// The small text files: transformation parameters (.trf), Talairach landmarks
// (.tal), user file format descriptions (.uff, with "Try reading" of a test
// file), slice positions (.pos), plot values (.dat), the help master list and
// the Siemens protocol text of DICOM mosaics. The first byte of an input
// chooses the format (0 .trf, 1 .tal, 2 .uff, 3 .pos, 4 .dat, 5 master list,
// 6 protocol); the rest is the file (for .uff the description, then
// "\n--8<--\n" and the test file). A refused file gives its message; an
// accepted one writes and reads back where the program writes the format,
// and nothing of a size a file names is had before the file holds it.
#include "fuzz/FuzzEntry.h"
#include "app/core/HelpUpdate.h"
#include "document/creation/CreateProjectValues.h"
#include "document/scanner/RegisterFileFormatValues.h"
#include "document/scanner/SiemensImage.h"
#include "document/scanner/UserFileFormat.h"
#include "fuzz/FuzzSupport.h"
#include "view2d/plots/PlotValuesFile.h"
#include "volume/talairach/TalFile.h"
#include "volume/transforms/SameSessionPosition.h"
#include "volume/transforms/TrfFile.h"

namespace {

void CheckTrf(const std::string& text)
{
    gy::TrfRecord record;
    std::string message;
    if (!gy::ParseTrf(text, record, "fuzz.trf", message)) {
        gyfuzz::Note("trf refused");
        GYFUZZ_CHECK(message.rfind("ERROR:", 0) == 0);
        return;
    }
    gyfuzz::Note("trf read");
    gy::TrfRecord back;
    GYFUZZ_CHECK(gy::ParseTrf(gy::FormatTrf(record), back, "back.trf", message));
    GYFUZZ_CHECK(back.slices == record.slices && back.coordinateSystem == record.coordinateSystem);
}

void CheckTal(const std::string& text)
{
    gy::TalLandmarks landmarks;
    const gy::TalLandmarks start = landmarks;
    std::string message;
    if (!gy::ParseTalFile(text, landmarks, "fuzz.tal", message)) {
        gyfuzz::Note("tal refused");
        GYFUZZ_CHECK(message.rfind("ERROR:", 0) == 0);
        GYFUZZ_CHECK(landmarks == start);
        return;
    }
    gyfuzz::Note("tal read");
    gy::TalLandmarks back;
    GYFUZZ_CHECK(gy::ParseTalFile(gy::FormatTalFile("head.vmr", landmarks), back, "back.tal", message));
    GYFUZZ_CHECK(back == landmarks);
}

void CheckUff(const std::string& text)
{
    const std::size_t cut = text.find(gyfuzz::kPackSeparator);
    const std::string description = text.substr(0, cut);
    UserFileFormat format;
    std::string error;
    if (!ParseUserFileFormat(description, "fuzz.uff", format, error)) {
        gyfuzz::Note("uff refused");
        GYFUZZ_CHECK(!error.empty());
        return;
    }
    gyfuzz::Note("uff read");
    UserFileFormat back;
    GYFUZZ_CHECK(ParseUserFileFormat(FormatUserFileFormat(format), "back.uff", back, error));
    GYFUZZ_CHECK(back.nRows == format.nRows && back.nColumns == format.nColumns &&
                 back.nPixelFormat == format.nPixelFormat && back.nHeaderSize == format.nHeaderSize);
    // "Try reading" of the test file after the separator.
    gyfuzz::EmptyWorkFolder();
    const std::string test =
        cut == std::string::npos ? std::string() : text.substr(cut + gyfuzz::kPackSeparator.size());
    RegisterFileFormatValues values;
    values.FromFormat(format);
    values.m_strTestFile = gyfuzz::WriteWorkFile("test.raw", test.data(), test.size());
    std::vector<std::uint8_t> preview;
    std::string message;
    if (values.TryReading(values.NeedsVolumeCount() ? 1 + static_cast<int>(test.size() % 5) : 0, preview, message)) {
        gyfuzz::Note("test file read");
        GYFUZZ_CHECK(preview.size() == 256u * 256u);
    } else {
        GYFUZZ_CHECK(!message.empty());
    }
}

void CheckPos(const std::string& text, bool functional)
{
    gy::PosFileValues values;
    values.nSlices = 77;
    std::string message;
    if (!gy::ParsePosText(text, functional, values, "fuzz.pos", message)) {
        gyfuzz::Note("pos refused");
        GYFUZZ_CHECK(message.rfind("ERROR:", 0) == 0);
        GYFUZZ_CHECK(values.nSlices == 77);
        return;
    }
    gyfuzz::Note("pos read");
}

void CheckDat(const std::string& text)
{
    std::vector<gy::PlotCurveRecord> curves;
    std::string message;
    if (!gy::ParsePlotValues(text, "fuzz.dat", 8, curves, message)) {
        gyfuzz::Note("dat refused");
        GYFUZZ_CHECK(!message.empty());
        GYFUZZ_CHECK(curves.empty());
        return;
    }
    gyfuzz::Note("dat read");
    GYFUZZ_CHECK(curves.size() <= 8);
    for (const gy::PlotCurveRecord& c : curves)
        GYFUZZ_CHECK(c.errors.size() == c.values.size() && c.segments.size() <= gy::kMaxPlotSegments);
    std::vector<gy::PlotCurveRecord> back;
    GYFUZZ_CHECK(gy::ParsePlotValues(gy::FormatPlotValues(curves), "back.dat", 8, back, message));
    GYFUZZ_CHECK(back.size() == curves.size());
}

void CheckMasterList(const std::string& text)
{
    CHelpMasterList list;
    std::string error;
    if (!ParseHelpMasterList(text, DefaultHelpFileExtensions(), list, error)) {
        gyfuzz::Note("master list refused");
        GYFUZZ_CHECK(!error.empty());
        return;
    }
    gyfuzz::Note("master list read");
    for (const CHelpListEntry& e : list.entries) {
        GYFUZZ_CHECK(HelpFileNameProblem(e.name, DefaultHelpFileExtensions()).empty());
        GYFUZZ_CHECK(e.size >= 0 && e.size <= kMaxHelpFileBytes);
        GYFUZZ_CHECK(e.version <= list.maxVersion);
    }
}

void CheckProtocol(const std::string& text)
{
    const SiemensProtocolValues values = ParseSiemensProtocol(text);
    GYFUZZ_CHECK(values.slices >= 0 && values.slices <= static_cast<int>(text.size()));
    const SiemensSlicePositions positions = ParseSiemensSlicePositions(text);
    for (int n : positions.occurrences)
        GYFUZZ_CHECK(n >= 0 && n <= static_cast<int>(text.size()));
    gyfuzz::Note("protocol read");
}

}  // namespace

GY_FUZZ_TARGET(fuzz_small_texts)
{
    if (size < 1)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] % 8) {
    case 0: CheckTrf(text); break;
    case 1: CheckTal(text); break;
    case 2: CheckUff(text); break;
    case 3: CheckPos(text, false); break;
    case 7: CheckPos(text, true); break;
    case 4: CheckDat(text); break;
    case 5: CheckMasterList(text); break;
    default: CheckProtocol(text); break;
    }
    return 0;
}
