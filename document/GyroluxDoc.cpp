// CGyroluxDoc: construction, destruction, views, title and the look-up table.
#include "document/GyroluxDoc.h"

#include "app/DocManagerEx.h"
#include "app/DocTemplate.h"
#include "document/DocumentGlobals.h"
#include "document/GyroluxDocLinks.h"
#include "document/OverlayLut.h"
#include "platform/MessageBox.h"

#include <QMdiSubWindow>
#include <QMetaObject>

#include <algorithm>
#include <cstdio>

CGyroluxDoc::CGyroluxDoc()
{
    m_nLayoutColumns = g_nDefaultLayoutColumns;
    m_nLayoutRows = g_nDefaultLayoutRows;
    m_nZoomLevel = g_nDefaultZoomLevel;
    doclinks::SetDisplayZoom(static_cast<float>(g_nDefaultZoomLevel));

    // Sixteenth extra header value of a version-2 volume: 1.0 as a float.
    const float one = 1.0f;
    std::memcpy(&m_aVMRHeader[15], &one, sizeof one);

    m_astrMapNames.assign(5, "<untitled>");

    FillDefaultMapColors(m_OverlayLUT);
    ComputeIntensityRamps();

    doclinks::CopySettingsIntoDocument(*this);
    doclinks::SetComputingDoc(this);

    m_aCursorPath.reserve(1000);
    m_aCursorPath.assign(1000, 0u);
    m_aWorkArrays.assign(100, std::vector<unsigned>(500, 0u));
    m_aWorkInts.assign(1000, 0);

    // File commands of a data set (ids of the framework's File menu).
    enum { kFileClose = 57602, kFileSave = 57603, kFileSaveAs = 57604 };
    OnCommand(kFileClose, [this] { OnFileClose(); });
    OnCommand(kFileSave, [this] { OnFileSave(); });
    OnCommand(kFileSaveAs, [this] { OnFileSaveAs(); });
}

CGyroluxDoc::~CGyroluxDoc()
{
    // 1. The volume tools go with a volume document; its spread settings go back.
    if (IsVMR()) {
        if (m_p3DToolsFrame) {
            QWidget* tools = m_p3DToolsFrame;
            m_p3DToolsFrame = nullptr;
            delete tools;
        }
        doclinks::RestoreSpreadSettings(*this);
    }
    // 2. Windows that work on this document lose it and close.
    if (IsFMR() || IsVMR())
        CloseRegisteredWindows();

    FreeAllBuffers();
    doclinks::RestoreInterpolationSetting(*this);
    doclinks::SetComputingDoc(nullptr);

    for (const QPointer<QWidget>& v : m_viewList) {
        if (v) {
            disconnect(v, nullptr, this, nullptr);
            doclinks::DetachView(v.data());
        }
    }
    if (m_pDocTemplate)
        m_pDocTemplate->RemoveDocument(this);
}

void CGyroluxDoc::CloseRegisteredWindows()
{
    std::vector<QPointer<QWidget>> windows;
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

void CGyroluxDoc::FreeAllBuffers()
{
    // 3. Slice bitmaps.
    for (CDIB*& p : m_apAMRSlices) {
        if (p) {
            doclinks::DeleteDIB(p);
            p = nullptr;
        }
    }
    // 4. The slice time course.
    FreeSliceTimeCourses();
    // 5. The 2D maps (every entry: none is left behind whatever the kind).
    Free2DMaps();
    // 6. Volumes and other buffers.
    GyFree(m_pSecondaryVolume);
    doclinks::ReleaseProgramWideFrames(*this);
    GyFree(m_pVMRData);
    GyFree(m_pSecondaryVMR);
    GyFree(m_pV16Data);
    GyFree(m_pByteMap);
    GyFree(m_pByteMap2);
    GyFree(m_pMap3D);
    GyFree(m_pByteMapLags);
    GyFree(m_pVTCData);
    if (m_pVTCFile) {
        std::fclose(m_pVTCFile);
        m_pVTCFile = nullptr;
    }
    m_bVTCLinked = 0;
    if (m_pAvgVTCFile) {
        std::fclose(m_pAvgVTCFile);
        m_pAvgVTCFile = nullptr;
    }
    m_aConditions.clear();
    GyFree(m_pCurrentImage);
    for (float*& p : m_apMapWork)
        GyFree(p);
    GyFree(m_pMapWorkFloat);
    if (m_ppSecondarySlices) {
        for (int i = 0; i < m_nSecondarySlicesCount; ++i)
            if (m_ppSecondarySlices[i])
                doclinks::DeleteDIB(m_ppSecondarySlices[i]);
        GyFree(m_ppSecondarySlices);
    }
    m_nSecondarySlicesCount = 0;
    if (m_ppMultiStudyVolumes) {
        for (int i = 0; i < m_nMultiStudyVolumesEntries; ++i)
            GyFree(m_ppMultiStudyVolumes[i]);
        GyFree(m_ppMultiStudyVolumes);
    }
    m_nMultiStudyVolumesEntries = 0;
    if (m_ppFMRVolumes) {
        for (int i = 0; i < m_nFMRVolumesEntries; ++i)
            GyFree(m_ppFMRVolumes[i]);
        GyFree(m_ppFMRVolumes);
    }
    m_nFMRVolumesEntries = 0;
    if (m_ppSecondaryFMRVolumes) {
        for (int i = 0; i < m_nSecondaryFMRVolumesEntries; ++i)
            GyFree(m_ppSecondaryFMRVolumes[i]);
        GyFree(m_ppSecondaryFMRVolumes);
    }
    m_nSecondaryFMRVolumesEntries = 0;
    GyFree(m_pGLMMaps);
    m_afGLM.clear();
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

void CGyroluxDoc::SetTitle(const std::string& title)
{
    m_strTitle = title;
    emit TitleChanged(QString::fromStdString(title));
}

void CGyroluxDoc::SetPathName(const std::string& path, bool bAddToMRU)
{
    m_strPathName = path;
    if (m_strFileName.empty())
        SetTitle(path);
    else
        UpdateTitle();
    if (bAddToMRU)
        CDocManagerEx::AddToRecentFileList(path);
}

void CGyroluxDoc::SetModifiedFlag(bool bModified)
{
    if (m_bModified == bModified)
        return;
    m_bModified = bModified;
    emit ModifiedChanged(bModified);
}

// ---- views ------------------------------------------------------------------------

void CGyroluxDoc::AddView(QWidget* pView)
{
    if (pView == nullptr)
        return;
    for (const QPointer<QWidget>& v : m_viewList)
        if (v == pView)
            return;
    m_viewList.emplace_back(pView);
    connect(pView, &QObject::destroyed, this, [this, pView] { RemoveView(pView); });
}

void CGyroluxDoc::RemoveView(QWidget* pView)
{
    const std::size_t before = m_viewList.size();
    m_viewList.erase(std::remove_if(m_viewList.begin(), m_viewList.end(),
                                    [pView](const QPointer<QWidget>& v) { return v.isNull() || v == pView; }),
                     m_viewList.end());
    if (before != m_viewList.size() && m_viewList.empty() && m_bAutoDelete && !m_bClosing) {
        // The last view went: the document closes once the current event is done.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (m_viewList.empty() && !m_bClosing) {
                    m_bClosing = true;
                    if (m_pDocTemplate)
                        m_pDocTemplate->RemoveDocument(this);
                    deleteLater();
                }
            },
            Qt::QueuedConnection);
    }
}

std::vector<QWidget*> CGyroluxDoc::GetViews() const
{
    std::vector<QWidget*> views;
    for (const QPointer<QWidget>& v : m_viewList)
        if (v)
            views.push_back(v.data());
    return views;
}

CGyroluxView* CGyroluxDoc::GetView() const
{
    for (const QPointer<QWidget>& v : m_viewList) {
        if (!v)
            continue;
        if (CGyroluxView* view = doclinks::AsGyroluxView(v.data()))
            return view;
    }
    return nullptr;
}

namespace {
// The child frame that holds a view: the nearest MDI sub-window above it, else
// its top-level window.
QWidget* FrameOf(QWidget* view)
{
    for (QWidget* w = view; w; w = w->parentWidget())
        if (qobject_cast<QMdiSubWindow*>(w))
            return w;
    return view->window();
}
}  // namespace

bool CGyroluxDoc::CanCloseFrame(QWidget* pFrame)
{
    // Another frame still shows the document: this one may go without a question.
    for (QWidget* v : GetViews())
        if (FrameOf(v) != pFrame)
            return true;
    return SaveModified();
}

bool CGyroluxDoc::SaveModified()
{
    if (!IsModified())
        return true;
    std::string name = m_strPathName.empty() ? m_strTitle : m_strPathName;
    const auto b = name.find_first_not_of(' ');
    name = b == std::string::npos ? std::string("untitled") : name.substr(b);
    const int answer = GyMessageBox("Save changes to " + name + "?", MB_YESNOCANCEL | MB_ICONEXCLAMATION);
    if (answer == IDCANCEL)
        return false;
    if (answer == IDNO)
        return true;
    return OnFileSave();
}

void CGyroluxDoc::OnCloseDocument()
{
    if (m_bClosing)
        return;
    m_bClosing = true;
    std::vector<QWidget*> frames;
    for (QWidget* v : GetViews()) {
        QWidget* f = FrameOf(v);
        if (std::find(frames.begin(), frames.end(), f) == frames.end())
            frames.push_back(f);
    }
    for (QWidget* f : frames)
        delete f;
    if (m_pDocTemplate)
        m_pDocTemplate->RemoveDocument(this);
    delete this;
}

void CGyroluxDoc::OnFileClose()
{
    if (!SaveModified())
        return;
    OnCloseDocument();
}

void CGyroluxDoc::FreeSliceTimeCourses()
{
    if (m_ppSliceTimeCourse) {
        for (int i = 0; i < m_nSliceTimeCourseEntries; ++i)
            GyFree(m_ppSliceTimeCourse[i]);
        GyFree(m_ppSliceTimeCourse);
    }
    m_nSliceTimeCourseEntries = 0;
}

void CGyroluxDoc::Free2DMaps()
{
    for (int s = 0; s < 256; ++s) {
        GyFree(m_apMap2D1[s]);
        GyFree(m_apMap2D2[s]);
        GyFree(m_apMap2D3[s]);
        GyFree(m_apMap2D4[s]);
        GyFree(m_apClusterSizes[s]);
    }
}
