#include "volume/v16/SecondaryVolumeDocument.h"

#include <cstring>
#include <filesystem>

#include "app/FileDialogEx.h"
#include "document/DocumentFiles.h"
#include "document/DocumentView.h"
#include "document/GyroluxDoc.h"
#include "document/formats/SafeFile.h"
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
    // Edits of the secondary volume held now are not dropped without a question.
    if (!doc.MayReplaceSecondaryVolume())
        return false;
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
    doc.SecondaryVolumeReplaced(path);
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
    // Over the file it was read from only while that is still the file read.
    if (!doc.m_secondaryFile.MayReplace(path, "the secondary volume " + SecondaryFileNameOf(path)))
        return false;
    if (!WriteSecondaryVMRCopy(doc, path))
        return false;
    doc.m_strSecondaryVMRPath = path;
    doc.m_strSecondaryVMRName = SecondaryFileNameOf(path);
    doc.SecondaryVolumeReplaced(path);
    doc.UpdateTitle();
    return true;
}

bool WriteSecondaryVMRCopy(CGyroluxDoc& doc, const std::string& path)
{
    if (!doc.m_pSecondaryVMR)
        return false;
    const int slices = doc.m_nSecondaryDimZ > 0 ? doc.m_nSecondaryDimZ : doc.m_nDimZ;
    std::string message;
    if (!gy::SaveSecondaryVolume(path, doc.m_pSecondaryVMR, doc.m_nDimX, doc.m_nDimY, slices, message)) {
        GyMessageBox(message, MB_OK | MB_ICONERROR);
        return false;
    }
    return true;
}

void OnLoadSecondaryVMR(CGyroluxDoc& doc)
{
    if (!doc.MayReplaceSecondaryVolume())
        return;
    CFileDialogEx dlg(true, "vmr", std::string(), OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, kFilter, ViewWidgetOf(doc));
    if (dlg.DoModal() == IDOK)
        LoadSecondaryVMR(doc, dlg.GetPathName());
}

bool OnSaveSecondaryVMR(CGyroluxDoc& doc)
{
    if (!doc.m_pSecondaryVMR) {
        GyMessageBox("ERROR: No secondary VMR data set loaded!", MB_OK | MB_ICONERROR);
        return false;
    }
    CFileDialogEx dlg(false, "vmr", doc.m_strSecondaryVMRName, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, kFilter,
                      ViewWidgetOf(doc));
    return dlg.DoModal() == IDOK && SaveSecondaryVMR(doc, dlg.GetPathName());
}

void AddSecondaryVolumeWork(CGyroluxDoc& doc, std::vector<UnsavedWork>& work)
{
    if (!doc.IsSecondaryVolumeModified() || !doc.m_pSecondaryVMR)
        return;
    UnsavedWork w;
    w.kind = kUnsavedSecondaryVolume;
    w.file = doc.m_strSecondaryVMRPath;
    w.name = "the secondary volume " +
             (w.file.empty() ? doc.m_strSecondaryVMRName + " (not saved yet)" : w.file);
    w.extension = ".vmr";
    QPointer<CGyroluxDoc> d(&doc);
    // Saved where it came from (after the check that the file there is still
    // the one read); without a file, where the user chooses.
    w.save = [d] {
        if (!d)
            return false;
        if (d->m_strSecondaryVMRPath.empty() || !FileExistsPath(d->m_strSecondaryVMRPath) ||
            d->m_secondaryFile.Path().empty())
            return OnSaveSecondaryVMR(*d);
        return SaveSecondaryVMR(*d, d->m_strSecondaryVMRPath);
    };
    w.keep = [d](const std::string& path) { return d && WriteSecondaryVMRCopy(*d, path); };
    work.push_back(std::move(w));
}

bool CanLoadSecondaryVMR(const CGyroluxDoc& doc)
{
    return doc.IsVMR() && doc.m_pVMRData != nullptr;
}

bool CanSaveSecondaryVMR(const CGyroluxDoc& doc)
{
    return doc.IsVMR() && doc.m_pSecondaryVMR != nullptr;
}
