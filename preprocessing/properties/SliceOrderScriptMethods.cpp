#include "preprocessing/properties/SliceOrderScriptMethods.h"

#include "document/DocumentHooks.h"
#include "document/GyroluxDoc.h"
#include "platform/MessageBox.h"
#include "document/creation/SlicePositionFile.h"
#include "platform/ByteReader.h"
#include "platform/ReplacingFile.h"
#include "preprocessing/properties/EditFMRCommands.h"
#include "volume/transforms/SameSessionPosition.h"

#include <algorithm>
#include <filesystem>
#include <vector>

namespace gy {

namespace {

// The values of the FMR specifications as the project holds them.
EditFMRValues SosValuesOf(const CGyroluxDoc& doc)
{
    EditFMRDialogValues in;
    in.nVolumes = doc.m_nVolumes;
    in.nSlices = doc.m_nSlices;
    in.nSkippedVolumes = doc.m_nSkippedVolumes;
    in.nTR = static_cast<int>(doc.m_fTR);
    in.nInterSliceTime = static_cast<int>(doc.m_fInterSliceTime);
    in.bTimeResolutionVerified = doc.m_bTimeResolutionVerified;
    in.fInplaneResolutionX = doc.m_fInplaneResolutionX;
    in.fInplaneResolutionY = doc.m_fInplaneResolutionY;
    in.fSliceThickness = doc.m_fSliceThickness;
    in.fSliceGap = doc.m_fSliceGap;
    in.bVoxelResolutionVerified = doc.m_bVoxelResolutionVerified;
    in.strLoadAMRFile = doc.m_strLoadAMRFile;
    in.strPrefix = doc.m_strPrefix;
    return MakeEditFMRValues(in);
}

// The slice order the run's position file records follows the slices:
// slice k (from 1) is now the slice moved[k - 1] was. The run's own position
// file (its name and "_FMR.pos") takes it; a position file the run shares
// with the run it was made from is left to that run, and the run gets its own.
void SosMoveRecord(const CGyroluxDoc& doc, const std::vector<int>& moved)
{
    namespace fs = std::filesystem;
    const std::string pos = FindPositionFile(doc.m_strFMRPath, "FMR");
    if (pos.empty())
        return;
    std::string text, error;
    SliceOrderRecord record;
    if (!ReadWholeFile(pos, text, kPosMaxFileSize, error) ||
        !ParseSliceOrderRecord(text, static_cast<int>(moved.size()), record, error) || !record.present)
        return;  // a file that records no order has none to follow
    const fs::path project(doc.m_strFMRPath);
    const std::string own = (project.parent_path() / (project.stem().string() + "_FMR.pos")).string();
    ReplacingFileWriter writer;
    const std::string newText = WithSliceOrderRecord(text, MovedSliceOrderRecord(record, moved));
    if (!writer.Open(own) || !writer.Write(newText.data(), newText.size()) || !writer.Commit())
        GyMessageBox("WARNING: The slice position file > " + own + " < could not be written: the order of the "
                     "slices it records is the one before the slices were moved.",
                     MB_OK | MB_ICONWARNING);
}

bool SosReorder(CGyroluxDoc& doc, const char* method, std::string& message,
                bool (*reorder)(CGyroluxDoc&, const EditFMRValues&, const STCRenameFunction&),
                const STCRenameFunction& rename, const std::vector<int>& moved)
{
    if (!doc.IsFMR())
        return true;
    const std::string failed = "the slice order was not changed (see the message shown).";
    if (doc.m_strProjectFolder.empty() || doc.m_nSlices < 1) {
        message = std::string("ERROR: ") + method + " needs a saved project with slice files.";
        GyErrorBox(message);
        return false;
    }
    if (doc.m_nSlices > kScriptMaxSlices) {
        message = std::string("ERROR: ") + method + " works on projects of at most " +
                  std::to_string(kScriptMaxSlices) + " slices.";
        GyErrorBox(message);
        return false;
    }
    if (!reorder(doc, SosValuesOf(doc), rename)) {
        message = failed;
        return false;
    }
    SosMoveRecord(doc, moved);
    return true;
}

}  // namespace

bool ReverseSliceOrder(CGyroluxDoc& doc, std::string& message, const STCRenameFunction& rename)
{
    const int n = std::max(doc.m_nSlices, 0);
    std::vector<int> moved(static_cast<std::size_t>(n));
    for (int k = 1; k <= n; ++k)
        moved[static_cast<std::size_t>(k - 1)] = n + 1 - k;
    return SosReorder(doc, "ReverseSliceOrder", message, ReverseSTCFiles, rename, moved);
}

bool UninterleaveSliceOrder(CGyroluxDoc& doc, std::string& message, const STCRenameFunction& rename)
{
    // File j becomes slice 2j - 1 for j up to c = (n + 1) / 2, else 2 (j - c).
    const int n = std::max(doc.m_nSlices, 0), c = (n + 1) / 2;
    std::vector<int> moved(static_cast<std::size_t>(n));
    for (int j = 1; j <= n; ++j)
        moved[static_cast<std::size_t>((j <= c ? 2 * j - 1 : 2 * (j - c)) - 1)] = j;
    return SosReorder(doc, "UninterleaveSliceOrder", message, UnInterleaveSTCFiles, rename, moved);
}

}  // namespace gy
