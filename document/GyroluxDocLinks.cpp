// The document's calls into the task runner, the settings and the volume
// tools. Parts of the program that are not in every build yet are reached
// through __has_include, so the document builds on its own.
#include "document/GyroluxDocLinks.h"

#include "app/ComputingTask.h"
#include "document/GyroluxDoc.h"

#include <QWidget>

#if __has_include("app/core/Settings.h")
#include "app/core/Settings.h"
#define GY_HAVE_SETTINGS 1
#endif

namespace doclinks {

void SetComputingDoc(CGyroluxDoc* pDoc)
{
    g_pComputingDoc = pDoc;
}

#ifndef GY_HAVE_SETTINGS
namespace {
std::string s_defaultOpenType = ".fmr";
}
#endif

void SetDefaultOpenType(const std::string& type)
{
#ifdef GY_HAVE_SETTINGS
    g_strDefaultOpenType = type;
#else
    s_defaultOpenType = type;
#endif
}

void CopySettingsIntoDocument(CGyroluxDoc& doc)
{
#ifdef GY_HAVE_SETTINGS
    doc.m_bInterpolateGLMVMPs = g_bInterpolationOfGLMVMPs;
    doc.m_bNegativeBetaContribs = g_bNegativeBetaContribsState;
    doc.m_bSetHighBitToZero = g_bSetHighBitToZero;
    doc.m_strDefaultVOIFile = g_strDefaultVOIFile;
    doc.m_nSavedSpreadX = g_nVolumeFuncSpreadX;
    doc.m_nSavedSpreadY = g_nVolumeFuncSpreadY;
    doc.m_nSavedSpreadZ = g_nVolumeFuncSpreadZ;
    doc.m_nSavedInterpolateGLMVMPs = g_bInterpolationOfGLMVMPs;
#else
    (void)doc;
#endif
}

void RestoreSpreadSettings(const CGyroluxDoc& doc)
{
#ifdef GY_HAVE_SETTINGS
    g_nVolumeFuncSpreadX = doc.m_nSavedSpreadX;
    g_nVolumeFuncSpreadY = doc.m_nSavedSpreadY;
    g_nVolumeFuncSpreadZ = doc.m_nSavedSpreadZ;
#else
    (void)doc;
#endif
}

void RestoreInterpolationSetting(const CGyroluxDoc& doc)
{
#ifdef GY_HAVE_SETTINGS
    g_bInterpolationOfGLMVMPs = doc.m_nSavedInterpolateGLMVMPs;
#else
    (void)doc;
#endif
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
