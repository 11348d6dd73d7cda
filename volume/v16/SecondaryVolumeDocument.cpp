#include "volume/v16/SecondaryVolumeDocument.h"

#include <cstring>
#include <filesystem>

#include "app/FileDialogEx.h"
#include "document/DocumentFiles.h"
#include "document/DocumentView.h"
#include "document/GyroluxDoc.h"
#include "platform/MessageBox.h"
#include "volume/v16/SecondaryVolumeFile.h"

namespace {

const char* const kFilter = "3D data sets (*.vmr)|*.vmr||";

std::string SecondaryFileNameOf(const std::string& path)
{
    return std::filesystem::path(path).filename().string();
}

QWidget* ViewWidgetOf(CGyroluxDoc& doc)
{
    IDocumentView* view = doc.GetView();
    return view ? view->ViewWidget() : nullptr;
}

}  // namespace

bool LoadSecondaryVMR(CGyroluxDoc& doc, const std::string& path)
{
    gy::ReferenceVolume volume;
    std::string message;
    if (!gy::ReadSecondaryVolume(path, doc.m_nDimX, doc.m_nDimY, doc.m_nDimZ, volume, message)) {
        GyMessageBox(message, MB_OK | MB_ICONERROR);
        return false;
    }
    unsigned char* secondary = GyAlloc<unsigned char>(volume.voxels.size());
    if (secondary == nullptr) {
        GyMessageBox("ERROR: Insufficient memory!", MB_OK | MB_ICONERROR);
        return false;
    }
    std::memcpy(secondary, volume.voxels.data(), volume.voxels.size());
    GyFree(doc.m_pSecondaryVMR);
    doc.m_pSecondaryVMR = secondary;
    doc.m_nSecondaryDimZ = volume.dimZ;
    doc.m_strSecondaryVMRPath = path;
    doc.m_strSecondaryVMRName = SecondaryFileNameOf(path);
    doc.UpdateTitle();
    if (IDocumentView* view = doc.GetView())
        view->RenderAndDraw();
    return true;
}

bool SaveSecondaryVMR(CGyroluxDoc& doc, const std::string& path)
{
    if (!doc.m_pSecondaryVMR) {
        GyMessageBox("ERROR: No secondary VMR data set loaded!", MB_OK | MB_ICONERROR);
        return false;
    }
    // Not over a file the document reads or holds; over the volume it was
    // loaded from it may write.
    if (!OutputKeepsInputs(doc, path, "the secondary volume save", {}, kDocReferenceVolume))
        return false;
    const int slices = doc.m_nSecondaryDimZ > 0 ? doc.m_nSecondaryDimZ : doc.m_nDimZ;
    std::string message;
    if (!gy::SaveSecondaryVolume(path, doc.m_pSecondaryVMR, doc.m_nDimX, doc.m_nDimY, slices, message)) {
        GyMessageBox(message, MB_OK | MB_ICONERROR);
        return false;
    }
    doc.m_strSecondaryVMRPath = path;
    doc.m_strSecondaryVMRName = SecondaryFileNameOf(path);
    doc.UpdateTitle();
    return true;
}

void OnLoadSecondaryVMR(CGyroluxDoc& doc)
{
    CFileDialogEx dlg(true, "vmr", std::string(), OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, kFilter, ViewWidgetOf(doc));
    if (dlg.DoModal() == IDOK)
        LoadSecondaryVMR(doc, dlg.GetPathName());
}

void OnSaveSecondaryVMR(CGyroluxDoc& doc)
{
    if (!doc.m_pSecondaryVMR) {
        GyMessageBox("ERROR: No secondary VMR data set loaded!", MB_OK | MB_ICONERROR);
        return;
    }
    CFileDialogEx dlg(false, "vmr", std::string(), OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, kFilter,
                      ViewWidgetOf(doc));
    if (dlg.DoModal() == IDOK)
        SaveSecondaryVMR(doc, dlg.GetPathName());
}

bool CanLoadSecondaryVMR(const CGyroluxDoc& doc)
{
    return doc.IsVMR() && doc.m_pVMRData != nullptr;
}

bool CanSaveSecondaryVMR(const CGyroluxDoc& doc)
{
    return doc.IsVMR() && doc.m_pSecondaryVMR != nullptr;
}
