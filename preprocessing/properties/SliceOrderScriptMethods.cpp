#include "preprocessing/properties/SliceOrderScriptMethods.h"

#include "document/DocumentHooks.h"
#include "document/GyroluxDoc.h"
#include "platform/MessageBox.h"
#include "preprocessing/properties/EditFMRCommands.h"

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

bool SosReorder(CGyroluxDoc& doc, const char* method, std::string& message,
                bool (*reorder)(CGyroluxDoc&, const EditFMRValues&, const STCRenameFunction&),
                const STCRenameFunction& rename)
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
    return true;
}

}  // namespace

bool ReverseSliceOrder(CGyroluxDoc& doc, std::string& message, const STCRenameFunction& rename)
{
    return SosReorder(doc, "ReverseSliceOrder", message, ReverseSTCFiles, rename);
}

bool UninterleaveSliceOrder(CGyroluxDoc& doc, std::string& message, const STCRenameFunction& rename)
{
    return SosReorder(doc, "UninterleaveSliceOrder", message, UnInterleaveSTCFiles, rename);
}

}  // namespace gy
