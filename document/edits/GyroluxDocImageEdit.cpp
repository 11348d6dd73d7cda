// Orientation edits of a functional project: rotations, mirror images and
// shifts of every image of every slice file (rewritten as one all-or-nothing
// change in the project's folder), and the same rotations and mirror images of
// the linked slice stack's bitmaps in memory.
#include "document/GyroluxDoc.h"

#include <QApplication>

#include <algorithm>
#include <memory>
#include <vector>

#include "app/core/ComputingStatus.h"
#include "document/edits/ImageEdit.h"
#include "document/edits/STCRunEdit.h"
#include "platform/DIB.h"
#include "platform/MessageBox.h"

namespace {

const char* const kOnlyQuarterTurns = "ERROR: Only rotations of 90, 180 and 270 are supported";

// Row y of an 8-bit bitmap and the step between rows (negative for bitmaps
// stored bottom row first).
std::ptrdiff_t RowStride(CDIB& dib)
{
    if (dib.GetHeight() < 2)
        return dib.GetWidth();
    return dib.GetPixelAddress(0, 1) - dib.GetPixelAddress(0, 0);
}

}  // namespace

bool CGyroluxDoc::EditSTCImages(const ImageEdit& edit, bool bWaitCursor)
{
    const ImageEditCheck check = CheckImageEdit(edit, m_nDimY, m_nDimX);
    if (check != ImageEditCheck::Ok) {
        GyMessageBox(ImageEditCheckMessage(check, edit), MB_OK | MB_ICONERROR);
        return false;
    }
    if (const std::string refusal = SharedSlicesRefusal(); !refusal.empty()) {
        GyMessageBox(refusal, MB_OK | MB_ICONERROR);
        return false;
    }
    if (bWaitCursor)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    std::function<void(int)> progress;
    if (edit.kind == ImageEditKind::ShiftRowsCyclic) {
        const int slices = m_nSlices;
        progress = [slices](int n) { g_ComputingPercent = static_cast<int>(static_cast<double>(n) / slices * 99.0); };
    }
    const STCRunEditResult r =
        EditSTCRun(m_strProjectFolder, m_strPrefix, m_nSlices, m_nDimY, m_nDimX, m_nVolumes, edit, progress);
    if (bWaitCursor)
        QApplication::restoreOverrideCursor();
    if (!r.Ok()) {
        GyMessageBox(STCRunEditMessage(r, edit), MB_OK | MB_ICONERROR);
        return false;
    }
    // The slice held in memory shows the files as they are now.
    if (m_nLoadedSlice > 0 && m_nLoadedSlice <= m_nSlices)
        LoadSTCSlice(m_nLoadedSlice);
    return true;
}

bool CGyroluxDoc::RotateSTCImages(int angle)
{
    ImageEdit edit;
    if (!ImageEdit::Rotation(angle, edit)) {
        GyMessageBox(kOnlyQuarterTurns, MB_OK | MB_ICONERROR);
        return false;
    }
    return EditSTCImages(edit, true);
}

bool CGyroluxDoc::FlipSTCImagesVertically()
{
    return EditSTCImages(ImageEdit{ImageEditKind::FlipVertically}, true);
}

bool CGyroluxDoc::FlipSTCImagesHorizontally()
{
    return EditSTCImages(ImageEdit{ImageEditKind::FlipHorizontally}, true);
}

bool CGyroluxDoc::ShiftSTCImagesX(int shift, bool cyclic)
{
    return EditSTCImages(ImageEdit{ImageEditKind::ShiftX, shift, cyclic}, true);
}

bool CGyroluxDoc::ShiftSTCImagesY(int shift, bool cyclic)
{
    return EditSTCImages(ImageEdit{ImageEditKind::ShiftY, shift, cyclic}, true);
}

bool CGyroluxDoc::ShiftSTCRowsCyclic()
{
    return EditSTCImages(ImageEdit{ImageEditKind::ShiftRowsCyclic}, false);
}

bool CGyroluxDoc::EditAMRImages(const ImageEdit& edit)
{
    if (!m_apAMRSlices[0]) {
        GyMessageBox("ERROR: No AMR images founc!", MB_OK | MB_ICONERROR);
        return false;
    }
    const int count = std::clamp(m_nSlices > 0 ? m_nSlices : m_nImageCount, 0, 256);
    // Every bitmap must take the edit before any is changed.
    for (int i = 0; i < count; ++i) {
        const CDIB* dib = m_apAMRSlices[i];
        if (!dib)
            continue;
        if (dib->GetWidth() != dib->GetHeight() || CheckImageEdit(edit, dib->GetHeight(), dib->GetWidth()) !=
                                                         ImageEditCheck::Ok) {
            GyMessageBox("This spatial transformation workd currently only with square images.",
                         MB_OK | MB_ICONERROR);
            return false;
        }
    }
    std::vector<std::unique_ptr<CDIB>> edited(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        CDIB* old = m_apAMRSlices[i];
        if (!old || !old->GetPixelAddress(0, 0))
            continue;
        auto dib = std::make_unique<CDIB>();
        if (!dib->CreateImage(old->GetWidth(), old->GetHeight())) {
            GyMessageBox("ERROR: Insufficient memory for the slice images!", MB_OK | MB_ICONERROR);
            return false;
        }
        EditImage(edit, old->GetPixelAddress(0, 0), RowStride(*old), dib->GetPixelAddress(0, 0), RowStride(*dib),
                  old->GetHeight(), old->GetWidth());
        edited[static_cast<std::size_t>(i)] = std::move(dib);
    }
    for (int i = 0; i < count; ++i)
        if (edited[static_cast<std::size_t>(i)])
            SetAMRSlice(i, edited[static_cast<std::size_t>(i)].release());
    return true;
}

bool CGyroluxDoc::RotateAMRImages(int angle)
{
    if (!m_apAMRSlices[0]) {
        GyMessageBox("ERROR: No AMR images founc!", MB_OK | MB_ICONERROR);
        return false;
    }
    if (m_apAMRSlices[0]->GetWidth() != m_apAMRSlices[0]->GetHeight()) {
        GyMessageBox("This spatial transformation workd currently only with square images.", MB_OK | MB_ICONERROR);
        return false;
    }
    ImageEdit edit;
    if (!ImageEdit::Rotation(angle, edit)) {
        GyMessageBox(kOnlyQuarterTurns, MB_OK | MB_ICONERROR);
        return false;
    }
    return EditAMRImages(edit);
}

bool CGyroluxDoc::FlipAMRImagesVertically()
{
    return EditAMRImages(ImageEdit{ImageEditKind::FlipVertically});
}

bool CGyroluxDoc::FlipAMRImagesHorizontally()
{
    return EditAMRImages(ImageEdit{ImageEditKind::FlipHorizontally});
}
