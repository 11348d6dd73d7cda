/*
 * Carries out the edits of the FMR specifications on the document, its slice images in memory and
 * the project's files. A reorder or a prefix change checks the values first, renames the slice
 * files next and touches the document only once the renames are done. Rotating, flipping and
 * shifting edit the slice files before anything in memory. These file edits end in
 * ApplyEditFMRValues, which copies the fields into the document and the segment globals and saves
 * the project. The two verify routines take a shorter path: they store their own group of fields
 * and write just the header.
 */
#include "preprocessing/properties/EditFMRCommands.h"

#include "app/core/FileHelpers.h"
#include "document/DocumentGlobals.h"
#include "document/DocumentHooks.h"
#include "document/GyroluxDoc.h"
#include "platform/DIB.h"
#include "platform/MessageBox.h"
#include "platform/WaitCursor.h"
#include "preprocessing/properties/PropertyDialogControls.h"
#include "preprocessing/properties/STCRenaming.h"
#include "preprocessing/protocols/ProtocolEditing.h"
#include "preprocessing/protocols/StimulationProtocolDlg.h"

#include <algorithm>
#include <vector>

namespace {

// True means that there was a problem and the caller must stop. No parent window is passed,
// because these routines also run without the dialog.
bool EditFMRRefuse(const gy::FieldProblem& problem)
{
    return RefusePropertyField(nullptr, problem);
}

bool EditFMRNamesReference(const std::string& name)
{
    return !name.empty() && name != "<none>";
}

// The slice files renamed by the plan; false with a message when they were not.
bool EditFMRRename(CGyroluxDoc& doc, const std::string& newPrefix, const std::vector<int>& order, bool& changed,
                   const gy::STCRenameFunction& rename = {})
{
    GyWaitCursor wait;
    // A new prefix is named by the project's header, which goes in with the
    // renamed files as one change.
    gy::STCRenameHeader header;
    // A reorder passes the prefix already in use, so its header stays empty and only slice files
    // are renamed.
    if (newPrefix != doc.m_strPrefix && !doc.m_strFMRPath.empty()) {
        std::string error;
        // The header text is made before any slice file is renamed, so a failure here leaves the
        // files as they were.
        if (!doc.FMRHeaderText(newPrefix, header.bytes, error)) {
            GyErrorBox(error + "\n\n" + doc.m_strFMRPath);
            return false;
        }
        header.path = doc.m_strFMRPath;
    }
    const gy::STCRenameResult r =
        gy::RenameSTCSlices(doc.m_strProjectFolder, doc.m_strPrefix, newPrefix, order, rename, header);
    // A rename with nothing to do is Ok() without being Done: the function then returns true with
    // changed false, and the callers skip their remaining steps.
    changed = r.status == gy::STCRenameStatus::Done;
    if (!r.Ok()) {
        GyErrorBox(gy::STCRenameMessage(r));
        return false;
    }
    return true;
}

// After the slice files changed their numbers: the slice images in memory in
// the same order, the slice held in memory read again.
void EditFMRReorderInMemory(CGyroluxDoc& doc, const std::vector<int>& order)
{
    const int n = static_cast<int>(order.size());
    if (n <= 256) {
        // The pointers are copied out first, since the array is overwritten in the loop while the
        // old order is still needed. Only pointers move; the images themselves are not copied.
        CDIB* const* images = doc.m_apAMRSlices;
        std::vector<CDIB*> slices(images, images + n);
        const std::vector<CDIB*> reordered = gy::ReorderBySliceOrder(slices, order);
        for (int i = 0; i < n; ++i)
            doc.m_apAMRSlices[i] = reordered[static_cast<std::size_t>(i)];
    }
    // Slice numbers start at 1 here. With 20 slices, 1 to 20 are read again, because the file with
    // that number now holds another slice; 0 skips the reading.
    if (doc.m_nLoadedSlice > 0 && doc.m_nLoadedSlice <= doc.m_nSlices)
        doc.LoadSTCSlice(doc.m_nLoadedSlice);
}

// The fields are checked before any rename because the save at the end checks them too: a refusal
// there would come after the files had already changed. The images in memory must be reordered
// before the reference is written, as it is written from them.
bool EditFMRReorder(CGyroluxDoc& doc, const gy::EditFMRValues& v, const std::vector<int>& order,
                    const gy::STCRenameFunction& rename)
{
    if (EditFMRRefuse(gy::CheckEditFMRValues(v)))
        return false;
    bool changed = false;
    if (!EditFMRRename(doc, doc.m_strPrefix, order, changed, rename))
        return false;
    if (!changed)
        return true;
    EditFMRReorderInMemory(doc, order);
    SaveEditFMRReference(doc, v);
    return RefreshEditFMR(doc, v);
}

}  // namespace

gy::EditFMRValues MakeEditFMRValues(const EditFMRDialogValues& in)
{
    // The shift distance and the cyclic flag are not passed in; they keep the defaults of the
    // record.
    gy::EditFMRValues v;
    v.m_strAMRFile = in.strLoadAMRFile;
    v.m_nSegmentSize = g_nSegmentSize;
    v.m_nSegmentOffset = g_nSegmentOffset;
    v.m_strNewPrefix = in.strPrefix;
    v.m_nVolumes = in.nVolumes;
    v.m_nSlices = in.nSlices;
    v.m_nSkippedVolumes = in.nSkippedVolumes;
    v.m_nTR = in.nTR;
    v.m_nInterSliceTime = in.nInterSliceTime;
    v.m_bTimeVerified = in.bTimeResolutionVerified;
    v.m_fInplaneX = in.fInplaneResolutionX;
    v.m_fInplaneY = in.fInplaneResolutionY;
    v.m_fSliceThickness = in.fSliceThickness;
    v.m_fSliceGap = in.fSliceGap;
    v.m_bVoxelVerified = in.bVoxelResolutionVerified;
    v.m_strAngle = in.strAngle;
    return v;
}

std::string EditFMRReferencePath(const CGyroluxDoc& doc, const std::string& name)
{
    if (!EditFMRNamesReference(name))
        return std::string();
    // The folder is joined without a separator, so it has to end in one: "/data/run/" and
    // "ref.amr" give "/data/run/ref.amr". A name that starts with "/" is used as it is.
    return name[0] == '/' ? name : doc.m_strProjectFolder + name;
}

bool ApplyEditFMRValues(CGyroluxDoc& doc, const gy::EditFMRValues& v)
{
    if (EditFMRRefuse(gy::CheckEditFMRValues(v)))
        return false;
    if (!v.m_strAMRFile.empty()) {
        doc.m_strLoadAMRFile = v.m_strAMRFile;
        doc.m_bShowAMRFile = 1;
    } else {
        doc.m_strLoadAMRFile.clear();
        doc.m_bShowAMRFile = 0;
        // With no reference named, the slice images are built from the first volumes. The show
        // flag is 0 during the build and 1 afterwards, so both branches end with it set.
        doc.MakeAMRFromFirstVolumes();
        doc.m_bShowAMRFile = 1;
    }
    g_nSegmentSize = v.m_nSegmentSize;
    g_nSegmentOffset = v.m_nSegmentOffset;
    doc.m_fTR = static_cast<float>(v.m_nTR);
    doc.m_fInterSliceTime = static_cast<float>(v.m_nInterSliceTime);
    doc.m_fInplaneResolutionX = v.m_fInplaneX;
    doc.m_fInplaneResolutionY = v.m_fInplaneY;
    doc.m_fSliceThickness = v.m_fSliceThickness;
    doc.m_fSliceGap = v.m_fSliceGap;
    doc.m_bVoxelResolutionVerified = v.m_bVoxelVerified;
    // The modified flag is cleared only after a successful save. After a failed one the document
    // keeps the new values in memory.
    if (!doc.OnSaveDocument(doc.m_strFMRPath))
        return false;
    doc.SetModifiedFlag(false);
    return true;
}

bool RefreshEditFMR(CGyroluxDoc& doc, const gy::EditFMRValues& v)
{
    const bool ok = ApplyEditFMRValues(doc, v);
    // Drawn even when the values were refused or not saved, since the callers may already have
    // changed the images.
    doc.RenderAndDrawView();
    return ok;
}

bool VerifyFMRVoxelSize(CGyroluxDoc& doc, gy::EditFMRValues& v)
{
    // Only the voxel fields are checked, so a wrong TR does not stop the voxel size from being
    // verified.
    if (EditFMRRefuse(gy::CheckEditFMRVoxel(v))) {
        v.m_bVoxelVerified = 0;
        return false;
    }
    doc.m_fInplaneResolutionX = v.m_fInplaneX;
    doc.m_fInplaneResolutionY = v.m_fInplaneY;
    doc.m_fSliceThickness = v.m_fSliceThickness;
    doc.m_fSliceGap = v.m_fSliceGap;
    // Measured from slice to slice: a thickness of 3 and a gap of 0.5 give 3.5.
    doc.m_fSliceDistance = v.m_fSliceThickness + v.m_fSliceGap;
    doc.m_bVoxelResolutionVerified = 1;
    v.m_bVoxelVerified = 1;
    if (!doc.WriteFMRHeader()) {
        v.m_bVoxelVerified = 0;
        return false;
    }
    return true;
}

bool VerifyFMRTimeResolution(CGyroluxDoc& doc, gy::EditFMRValues& v)
{
    if (EditFMRRefuse(gy::CheckEditFMRTime(v))) {
        v.m_bTimeVerified = 0;
        return false;
    }
    doc.m_fTR = static_cast<float>(v.m_nTR);
    doc.m_fInterSliceTime = static_cast<float>(v.m_nInterSliceTime);
    doc.m_bTimeResolutionVerified = 1;
    // The dialog sets its tick box from this flag after the call, so it has to be cleared again
    // when the header is not written.
    v.m_bTimeVerified = 1;
    if (!doc.WriteFMRHeader()) {
        v.m_bTimeVerified = 0;
        return false;
    }
    return true;
}

bool UnInterleaveSTCFiles(CGyroluxDoc& doc, const gy::EditFMRValues& v, const gy::STCRenameFunction& rename)
{
    return EditFMRReorder(doc, v, gy::UnInterleaveSliceOrder(doc.m_nSlices), rename);
}

bool ReverseSTCFiles(CGyroluxDoc& doc, const gy::EditFMRValues& v, const gy::STCRenameFunction& rename)
{
    return EditFMRReorder(doc, v, gy::ReverseSliceOrder(doc.m_nSlices), rename);
}

// A separate overload rather than a default argument: the dialog passes this function by address,
// and its pointer type has exactly these two parameters.
bool UnInterleaveSTCFiles(CGyroluxDoc& doc, const gy::EditFMRValues& v)
{
    return UnInterleaveSTCFiles(doc, v, {});
}

bool ReverseSTCFiles(CGyroluxDoc& doc, const gy::EditFMRValues& v)
{
    return ReverseSTCFiles(doc, v, {});
}

bool ChangeSTCPrefix(CGyroluxDoc& doc, gy::EditFMRValues& v)
{
    if (EditFMRRefuse(gy::CheckEditFMRValues(v)))
        return false;
    bool changed = false;
    // The identity order keeps each slice's number, so only the prefix part of the names changes.
    if (!EditFMRRename(doc, v.m_strNewPrefix, gy::IdentitySliceOrder(doc.m_nSlices), changed))
        return false;
    if (!changed)
        return true;
    // Taken over only after the renames, so that the document does not name files that do not
    // exist yet.
    doc.m_strPrefix = v.m_strNewPrefix;
    return ApplyEditFMRValues(doc, v);
}

bool SaveEditFMRReference(CGyroluxDoc& doc, const gy::EditFMRValues& v)
{
    const std::string path = EditFMRReferencePath(doc, v.m_strAMRFile);
    if (path.empty())
        return true;
    // Every slice image the stack holds is written (a stack may hold more
    // slices than the run; they are kept, not cut off).
    int count = 0;
    while (count < 256 && doc.m_apAMRSlices[count])
        ++count;
    // The larger count wins: 25 images with a run of 20 slices write 25, and 10 images with 20
    // slices write 20. The count above stops at the first empty entry.
    return doc.WriteAMRSlices(path, std::max(count, doc.m_nSlices));
}

bool RotateFMRImages(CGyroluxDoc& doc, const gy::EditFMRValues& v)
{
    const int angle = gy::EditFMRAngle(v);
    if (!doc.RotateSTCImages(angle))
        return false;
    // The images in memory follow only when the slice files were rotated, so that both keep the
    // same orientation.
    doc.RotateAMRImages(angle);
    SaveEditFMRReference(doc, v);
    return RefreshEditFMR(doc, v);
}

bool FlipFMRImages(CGyroluxDoc& doc, const gy::EditFMRValues& v, bool bHorizontally)
{
    if (!(bHorizontally ? doc.FlipSTCImagesHorizontally() : doc.FlipSTCImagesVertically()))
        return false;
    if (bHorizontally)
        doc.FlipAMRImagesHorizontally();
    else
        doc.FlipAMRImagesVertically();
    SaveEditFMRReference(doc, v);
    return RefreshEditFMR(doc, v);
}

// Unlike rotating and flipping, a shift does not edit the reference images, so the run moves
// relative to a named reference. With the AMR field empty, the apply step builds the images anew
// from the shifted volumes.
bool ShiftFMRImages(CGyroluxDoc& doc, const gy::EditFMRValues& v, bool bAlongX)
{
    const bool cyclic = v.m_bCyclic != 0;
    if (!(bAlongX ? doc.ShiftSTCImagesX(v.m_nShiftPixels, cyclic) : doc.ShiftSTCImagesY(v.m_nShiftPixels, cyclic)))
        return false;
    return RefreshEditFMR(doc, v);
}

bool LoadEditFMRReference(CGyroluxDoc& doc, gy::EditFMRValues& v, const std::string& path)
{
    if (path.empty())
        return false;
    // (A named pipe is no file: it is not opened, which would wait for a writer.)
    if (!FileExists(path)) {
        GyErrorBox("Error loading .AMR reference file");
        return false;
    }
    const std::string name = gy::ProtocolLinkName(path, doc.m_strProjectFolder);
    // Kept so that a failed load can put the name back, whatever the reader left in the field.
    const std::string previous = doc.m_strLoadAMRFile;
    doc.SetModifiedFlag();
    if (!doc.LoadAMRSlices(path)) {
        // The reader said why; the reference in use stays.
        doc.m_strLoadAMRFile = previous;
        return false;
    }
    // The name enters the dialog's values and the document only after the load succeeded, so both
    // go on naming the same reference.
    v.m_strAMRFile = name;
    doc.m_strLoadAMRFile = name;
    doc.m_bShowAMRFile = 1;
    doc.m_nImageIndex = 0;
    doc.RefreshView(true);
    return true;
}

void EditFMRProtocol(CGyroluxDoc& doc)
{
    // A protocol window that is already open is left alone, so the document does not get a second
    // one.
    if (doc.IsFMR() && !doc.m_pProtocolWindow)
        OnStimulationProtocol(doc);
    doc.SetModifiedFlag();
}

void EditFMRLayout(CGyroluxDoc& doc)
{
    doc.OnOptionsLayout();
    doc.SetModifiedFlag();
}
