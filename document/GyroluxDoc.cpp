// CGyroluxDoc: construction, destruction, views, title and the look-up table.
#include "document/GyroluxDoc.h"

#include "app/ComputingTask.h"
#include "app/core/Settings.h"
#include "document/DocumentGlobals.h"
#include "document/DocumentHooks.h"
#include "document/DocumentView.h"
#include "document/maps/OverlayLut.h"
#include "platform/DIB.h"
#include "platform/DisplayPalette.h"
#include "platform/MessageBox.h"

#include <algorithm>
#include <cstdio>

CGyroluxDoc::CGyroluxDoc()
{
    m_nLayoutColumns = g_nDefaultLayoutColumns;
    m_nLayoutRows = g_nDefaultLayoutRows;
    m_nZoomLevel = g_nDefaultZoomLevel;
    g_DisplayZoom = static_cast<float>(g_nDefaultZoomLevel);

    // Sixteenth extra header value of a version-2 volume: 1.0 as a float.
    const float one = 1.0f;
    // The bytes are copied because the header array holds integers: an assignment would store the
    // number 1, not the bit pattern of 1.0f.
    std::memcpy(&m_aVMRHeader[15], &one, sizeof one);

    m_astrMapNames.assign(5, "<untitled>");

    FillDefaultMapColors(m_OverlayLUT);
    ComputeIntensityRamps();

    // Settings each document keeps a copy of, and puts back when it goes.
    m_bInterpolateGLMVMPs = g_bInterpolationOfGLMVMPs;
    m_bNegativeBetaContribs = g_bNegativeBetaContribsState;
    // The overlay options carry the same switch as a bool, so both copies start out equal.
    m_GLM.overlay.negativeBetas = m_bNegativeBetaContribs != 0;
    m_bSetHighBitToZero = g_bSetHighBitToZero;
    m_strDefaultVOIFile = g_strDefaultVOIFile;
    m_nSavedSpreadX = g_nVolumeFuncSpreadX;
    m_nSavedSpreadY = g_nVolumeFuncSpreadY;
    m_nSavedSpreadZ = g_nVolumeFuncSpreadZ;
    m_nSavedInterpolateGLMVMPs = g_bInterpolationOfGLMVMPs;
    // The document constructed last takes this pointer over; the destructor clears it only if it
    // still points to this document.
    g_pComputingDoc = this;

    m_aCursorPath.reserve(1000);
    m_aCursorPath.assign(1000, 0u);
    m_aWorkArrays.assign(100, std::vector<unsigned>(500, 0u));
    m_aWorkInts.assign(1000, 0);
}

// Teardown runs from the outside in: tools and windows that may use the document go first, then
// the buffers, and the views are detached last. The kind tests rely on m_strDataType, which
// nothing here clears.
CGyroluxDoc::~CGyroluxDoc()
{
    // 1. The volume tools go with a volume document; its spread settings go back.
    if (IsVMR()) {
        if (m_p3DToolsFrame) {
            // The member is null before the delete, so code that runs during the widget's
            // destruction finds no tools frame.
            QWidget* tools = m_p3DToolsFrame;
            m_p3DToolsFrame = nullptr;
            delete tools;
        }
        g_nVolumeFuncSpreadX = m_nSavedSpreadX;
        g_nVolumeFuncSpreadY = m_nSavedSpreadY;
        g_nVolumeFuncSpreadZ = m_nSavedSpreadZ;
    }
    // 2. Windows that work on this document lose it and close.
    if (IsFMR() || IsVMR())
        CloseRegisteredWindows();

    FreeAllBuffers();
    g_bInterpolationOfGLMVMPs = m_nSavedInterpolateGLMVMPs;
    if (g_pComputingDoc == this)
        g_pComputingDoc = nullptr;

    // The views hold the document weakly; they forget it now.
    for (QWidget* v : GetViews())
        if (auto* view = dynamic_cast<IDocumentView*>(v))
            view->DetachDocument();
}

void CGyroluxDoc::CloseRegisteredWindows()
{
    std::vector<QPointer<QWidget>> windows;
    // The list is moved to a local first, so a close that changes m_aDocWindows cannot disturb the
    // loop. The weak pointers turn null for windows that an earlier close deleted.
    windows.swap(m_aDocWindows);
    for (const QPointer<QWidget>& w : windows) {
        if (!w)
            continue;
        // Windows keep the document in a property they clear when it goes.
        w->setProperty("gyDocument", QVariant());
        w->close();
    }
    if (m_pProtocolWindow) {
        m_pProtocolWindow->setProperty("gyDocument", QVariant());
        m_pProtocolWindow->close();
    }
}

// Frees by kind of allocation: bitmaps with delete, C-heap buffers with GyFree. Pointers are
// nulled and counts zeroed along the way, so buffers that were never filled, or a second call, do
// no harm.
void CGyroluxDoc::FreeAllBuffers()
{
    // 3. Slice bitmaps.
    for (int i = 0; i < CAMRSliceSlots::kSlots; ++i) {
        // Bound by reference, so the null written after the delete lands in the slot itself.
        CDIB*& p = m_apAMRSlices.Take(i);
        if (p) {
            delete p;
            p = nullptr;
        }
    }
    // 4. The slice time course.
    FreeSliceTimeCourses();
    // 5. The 2D maps (every entry: none is left behind whatever the kind).
    Free2DMaps();
    // 6. Volumes and other buffers.
    GyFree(m_pSecondaryVolume);
    // The hook gets the document while the anatomy and the buffers below are still allocated.
    g_hookReleaseProgramWideFrames(*this);
    GyFree(m_pVMRData);
    GyFree(m_pSecondaryVMR);
    GyFree(m_pV16Data);
    GyFree(m_pByteMap);
    GyFree(m_pByteMap2);
    GyFree(m_pMap3D);
    GyFree(m_pByteMapLags);
    GyFree(m_pVTCData);
    m_pVTCFile.reset();
    m_bVTCLinked = 0;
    m_pAvgVTCFile.reset();
    m_aConditions.clear();
    GyFree(m_pCurrentImage);
    for (float*& p : m_apMapWork)
        GyFree(p);
    GyFree(m_pMapWorkFloat);
    // The images are objects but their table is a C-heap block, hence delete for the entries and
    // GyFree for the table. The entries must go first, while the table and its count still stand.
    if (m_ppSecondarySlices) {
        for (int i = 0; i < m_nSecondarySlicesCount; ++i)
            if (m_ppSecondarySlices[i])
                delete m_ppSecondarySlices[i];
        GyFree(m_ppSecondarySlices);
    }
    m_nSecondarySlicesCount = 0;
    if (m_ppMultiStudyVolumes) {
        for (int i = 0; i < m_nMultiStudyVolumesEntries; ++i)
            GyFree(m_ppMultiStudyVolumes[i]);
        GyFree(m_ppMultiStudyVolumes);
    }
    m_nMultiStudyVolumesEntries = 0;
    FreeFMRVolumes();
    FreeSecondaryFMRVolumes();
    GyFree(m_pGLMMaps);
    // The predictor and voxel counts describe the map stack just freed, so they go back to their
    // defaults with it.
    m_GLM = gy::GlmState();
}

// ---- look-up table ------------------------------------------------------------

void CGyroluxDoc::ComputeIntensityRamps()
{
    FillIntensityRamps(m_OverlayLUT, m_fGainR, m_fGainG, m_fGainB, m_nContrastAngle, m_nBrightnessOffset);
}

void CGyroluxDoc::SetDefaultMapColors()
{
    FillDefaultMapColors(m_OverlayLUT);
}

// ---- title ----------------------------------------------------------------------

std::string CGyroluxDoc::MakeTitle() const
{
    if (m_pSecondaryVMR == nullptr)
        return " " + m_strFileName;
    const char* arrow;
    // The link mode matters only for direction 1. With direction 1 and mode 2, "a.vmr" linked to
    // "b.vmr" gives " a.vmr  <=>  b.vmr"; direction 0 gives "<-" whatever the mode.
    if (m_nLinkDirection == 1) {
        if (m_nLinkMode == 1)
            arrow = "<->";
        else if (m_nLinkMode == 2)
            arrow = "<=>";
        else
            arrow = "->";
    } else if (m_nLinkDirection == 0) {
        arrow = "<-";
    } else {
        arrow = "->";
    }
    return " " + m_strFileName + "  " + arrow + "  " + m_strLinkedName;
}

void CGyroluxDoc::UpdateTitle()
{
    SetTitle(MakeTitle());
}

// The file name is not derived from the path here, so the title shows whatever m_strFileName holds
// at the call. A caller that changes the name afterwards has to call UpdateTitle itself.
void CGyroluxDoc::SetPathName(const std::string& path, bool bAddToMRU)
{
    CDocument::SetPathName(path, bAddToMRU);
    if (!m_strFileName.empty())
        UpdateTitle();
}

unsigned char* CGyroluxDoc::ShownVolumeData(int& dimZ)
{
    if (ShowsSecondaryVolume()) {
        // A secondary volume without a third size of its own (0) is taken to be as deep as the
        // anatomy.
        dimZ = m_nSecondaryDimZ > 0 ? m_nSecondaryDimZ : m_nDimZ;
        return m_pSecondaryVMR;
    }
    dimZ = m_nDimZ;
    return m_pVMRData;
}

// The volume is recognised by its address, so data must be the start of the buffer, as
// ShownVolumeData returns it. Null or another pointer marks the document itself as modified.
void CGyroluxDoc::VolumeDataEdited(const unsigned char* data)
{
    if (data != nullptr && data == m_pSecondaryVMR)
        SetSecondaryVolumeModified(true);
    else
        SetModifiedFlag(true);
}

void CGyroluxDoc::SetSecondaryVolumeModified(bool bModified)
{
    // Without a secondary volume the flag can only become 0.
    const int value = bModified && m_pSecondaryVMR ? 1 : 0;
    if (m_bSecondaryVMRModified == value)
        return;
    // Stored before the notification, so whoever is told reads the new state; an unchanged value
    // returned above without notifying.
    m_bSecondaryVMRModified = value;
    NotifyUnsavedWorkChanged();
}

void CGyroluxDoc::SetMapsUnsaved(bool unsaved)
{
    const int value = unsaved ? 1 : 0;
    if (m_bMapsUnsaved == value)
        return;
    m_bMapsUnsaved = value;
    NotifyUnsavedWorkChanged();
}

bool CGyroluxDoc::MayReplaceSecondaryVolume()
{
    // The prompt appears only when there are unsaved edits; otherwise the step may go on at once.
    return !IsSecondaryVolumeModified() || SaveModifiedWork(kUnsavedSecondaryVolume);
}

// Counterpart of MayReplaceSecondaryVolume, called once the new volume is in place. If the user
// chose not to save the old edits, their flag is dropped here.
void CGyroluxDoc::SecondaryVolumeReplaced(const std::string& fileRead)
{
    m_secondaryFile.Hold(fileRead);
    SetSecondaryVolumeModified(false);
}

IDocumentView* CGyroluxDoc::GetView() const
{
    // The views are stored as plain widgets; the cast skips those that do not implement the view
    // interface, and the first match wins.
    for (QWidget* v : GetViews())
        if (auto* view = dynamic_cast<IDocumentView*>(v))
            return view;
    return nullptr;
}

QWidget* CGyroluxDoc::GetViewWidget() const
{
    IDocumentView* pView = GetView();
    return pView ? pView->ViewWidget() : nullptr;
}

CGyroluxDoc* AsGyroluxDoc(CDocument* pDoc)
{
    // A null pointer or a document of another class both give null, so callers have to test the
    // result.
    return dynamic_cast<CGyroluxDoc*>(pDoc);
}

void CGyroluxDoc::FreeSliceTimeCourses()
{
    if (m_ppSliceTimeCourse) {
        // The entry count must still be that of the allocated table; it is zeroed only after the
        // table is gone.
        for (int i = 0; i < m_nSliceTimeCourseEntries; ++i)
            GyFree(m_ppSliceTimeCourse[i]);
        GyFree(m_ppSliceTimeCourse);
    }
    m_nSliceTimeCourseEntries = 0;
}

void CGyroluxDoc::Free2DMaps()
{
    // Runs over the full 256 slots rather than m_nMapSlices, so maps beyond the current slice
    // count are freed too; empty slots are null and cost nothing.
    for (int s = 0; s < 256; ++s) {
        GyFree(m_apMap2D1[s]);
        GyFree(m_apMap2D2[s]);
        GyFree(m_apMap2D3[s]);
        GyFree(m_apMap2D4[s]);
        GyFree(m_apClusterSizes[s]);
    }
}

#include "moc_GyroluxDoc.cpp"
