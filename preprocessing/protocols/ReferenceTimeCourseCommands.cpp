#include "preprocessing/protocols/ReferenceTimeCourseCommands.h"

#include "app/FileDialogEx.h"
#include "app/core/FileHelpers.h"
#include "document/DocumentFiles.h"
#include "document/GyroluxDoc.h"
#include "platform/MessageBox.h"
#include "preprocessing/protocols/RtcTransfer.h"
#include "view2d/timecourses/RtcFile.h"

namespace {

gy::IRtcReferenceHost* OpenReferenceHost(CGyroluxDoc& doc)
{
    return dynamic_cast<gy::IRtcReferenceHost*>(doc.m_pCorrelationDlg.data());
}

gy::IRtcDesignHost* OpenDesignHost(CGyroluxDoc& doc)
{
    return dynamic_cast<gy::IRtcDesignHost*>(doc.m_pGLMDlg.data());
}

void RtcError(const std::string& message)
{
    GyMessageBox(message, MB_OK | MB_ICONERROR);
}

}  // namespace

namespace {

// Reads the file into the reference host or, without one, the design host.
bool LoadRTCInto(CGyroluxDoc& doc, const std::string& path, gy::IRtcReferenceHost* reference,
                 gy::IRtcDesignHost* design)
{
    if (!FileExists(path)) {
        RtcError(gy::kRtcFileOpenError);
        return false;
    }
    if (!reference && !design)
        return false;
    const int points = reference ? reference->RtcTimePoints() : design->RtcTimePoints();
    gy::RtcFile file;
    std::string message;
    const gy::RtcReadStatus status = gy::ReadRtcFile(path, file, message, points);
    if (status != gy::RtcReadStatus::Ok) {
        RtcError(status == gy::RtcReadStatus::UnsupportedVersion ? std::string(gy::kRtcUnknownFormat) : message);
        return false;
    }
    const gy::RtcLoadResult result =
        reference ? gy::LoadRtcIntoReference(file, *reference) : gy::LoadRtcIntoDesign(file, *design);
    if (!result.loaded) {
        RtcError(result.message);
        return false;
    }
    if (result.setReferenceName)
        doc.m_strReferenceName = StripCurrentDirectory(path);
    return true;
}

bool SaveRTCFrom(CGyroluxDoc& doc, const std::string& path, gy::IRtcReferenceHost* reference,
                 gy::IRtcDesignHost* design)
{
    if (!reference && !design)
        return false;
    gy::RtcFile file;
    std::string message;
    if (!reference) {
        file = gy::RtcFileOfDesign(*design);
    } else if (!gy::RtcFileOfReference(*reference, file, message)) {
        RtcError(message);
        return false;
    }
    // A design may be saved over the design matrix file it was loaded from.
    if (!OutputKeepsInputs(doc, path, "the save of the time courses", {}, reference ? 0u : kDocDesignMatrix))
        return false;
    if (!gy::WriteRtcFile(path, file, message)) {
        RtcError(message);
        return false;
    }
    doc.m_strReferenceName = StripCurrentDirectory(path);
    return true;
}

}  // namespace

bool LoadRTCIntoOpenDialog(CGyroluxDoc& doc, const std::string& path)
{
    gy::IRtcReferenceHost* reference = OpenReferenceHost(doc);
    return LoadRTCInto(doc, path, reference, reference ? nullptr : OpenDesignHost(doc));
}

bool SaveRTCFromOpenDialog(CGyroluxDoc& doc, const std::string& path)
{
    gy::IRtcReferenceHost* reference = OpenReferenceHost(doc);
    return SaveRTCFrom(doc, path, reference, reference ? nullptr : OpenDesignHost(doc));
}

bool LoadRTCIntoReferenceHost(CGyroluxDoc& doc, const std::string& path, gy::IRtcReferenceHost& host)
{
    return LoadRTCInto(doc, path, &host, nullptr);
}

bool SaveRTCFromReferenceHost(CGyroluxDoc& doc, const std::string& path, gy::IRtcReferenceHost& host)
{
    return SaveRTCFrom(doc, path, &host, nullptr);
}

bool AskRTCPath(bool open, std::string& path, QWidget* pParent)
{
    const unsigned flags = OFN_HIDEREADONLY | (open ? OFN_FILEMUSTEXIST : OFN_OVERWRITEPROMPT);
    const char* filter = open ? "ROI / reference time course files (*.rtc)|*.rtc|All files (*.*)|*.*||"
                              : "ROI / reference time course files (*.rtc)|*.rtc||";
    CFileDialogEx dlg(open, "rtc", "", flags, filter, pParent);
    if (dlg.DoModal() != IDOK)
        return false;
    path = dlg.GetPathName();
    return true;
}

void OnLoadRTC(CGyroluxDoc& doc)
{
    std::string path;
    if (AskRTCPath(true, path))
        LoadRTCIntoOpenDialog(doc, path);
}

void OnSaveRTC(CGyroluxDoc& doc)
{
    std::string path;
    if (AskRTCPath(false, path))
        SaveRTCFromOpenDialog(doc, path);
}

std::string ReadRTCPredictorNames(const std::string& path)
{
    std::string message;
    const std::string names = gy::ReadRTCPredictorNames(path, message);
    if (!message.empty())
        RtcError(message);
    return names;
}
