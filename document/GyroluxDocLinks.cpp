// The document's calls into the task runner, the settings and the volume tools.
#include "document/GyroluxDocLinks.h"

#include "app/ComputingTask.h"
#include "app/core/Settings.h"
#include "document/GyroluxDoc.h"

#include <QWidget>

namespace doclinks {

void SetComputingDoc(CGyroluxDoc* pDoc)
{
    g_pComputingDoc = pDoc;
}

void SetDefaultOpenType(const std::string& type)
{
    g_strDefaultOpenType = type;
}

void CopySettingsIntoDocument(CGyroluxDoc& doc)
{
    doc.m_bInterpolateGLMVMPs = g_bInterpolationOfGLMVMPs;
    doc.m_bNegativeBetaContribs = g_bNegativeBetaContribsState;
    doc.m_bSetHighBitToZero = g_bSetHighBitToZero;
    doc.m_strDefaultVOIFile = g_strDefaultVOIFile;
    doc.m_nSavedSpreadX = g_nVolumeFuncSpreadX;
    doc.m_nSavedSpreadY = g_nVolumeFuncSpreadY;
    doc.m_nSavedSpreadZ = g_nVolumeFuncSpreadZ;
    doc.m_nSavedInterpolateGLMVMPs = g_bInterpolationOfGLMVMPs;
}

void RestoreSpreadSettings(const CGyroluxDoc& doc)
{
    g_nVolumeFuncSpreadX = doc.m_nSavedSpreadX;
    g_nVolumeFuncSpreadY = doc.m_nSavedSpreadY;
    g_nVolumeFuncSpreadZ = doc.m_nSavedSpreadZ;
}

void RestoreInterpolationSetting(const CGyroluxDoc& doc)
{
    g_bInterpolationOfGLMVMPs = doc.m_nSavedInterpolateGLMVMPs;
}

void Open3DVolumeTools(CGyroluxDoc& doc)
{
    // The volume tools window is made by the volume subsystem; until it is
    // there a volume document opens without it.
    (void)doc;
}

void Set3DToolsCaption(CGyroluxDoc& doc, const std::string& caption)
{
    if (doc.m_p3DToolsFrame)
        doc.m_p3DToolsFrame->setWindowTitle(QString::fromStdString(caption));
}

void ReleaseProgramWideFrames(CGyroluxDoc& doc)
{
    // The current bitmap of a bitmap document and the movie frames collected by
    // "Options > Add frame" belong to the view subsystem's bitmap code.
    (void)doc;
}

}  // namespace doclinks
