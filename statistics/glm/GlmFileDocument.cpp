#include "statistics/glm/GlmFileDocument.h"

#include "app/FileDialogEx.h"
#include "app/core/ReferencedFile.h"
#include "document/DocumentFiles.h"
#include "document/GyroluxDoc.h"
#include "platform/MessageBox.h"
#include "platform/WaitCursor.h"
#include "statistics/glm/GlmDesign.h"
#include "statistics/glm/GlmDocument.h"
#include "statistics/glm/GlmMapEngine.h"
#include "statistics/glm/GlmMatrix.h"

#include <Eigen/Dense>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <utility>

namespace gy {

namespace {

// The document's VTC grid is its own while it holds a VTC.
bool DocumentHoldsVTC(const CGyroluxDoc& doc)
{
    return doc.m_nVTCVolumes > 0 || doc.m_pVTCData || doc.HasLinkedVTC();
}

// (X'X)^-1 of the design, for a file that carries none.
std::vector<float> GlmInverseOfDesign(const GlmState& glm)
{
    const int n = glm.predictors;
    const Eigen::MatrixXd C = GlmPseudoInverseXtX(GlmDesignInDouble(glm));
    std::vector<float> inverse(static_cast<std::size_t>(n) * n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            inverse[static_cast<std::size_t>(i) * n + j] = static_cast<float>(C(i, j));
    return inverse;
}

}  // namespace

bool GlmFileContentOfDocument(const CGyroluxDoc& doc, int version, GlmFileContent& content)
{
    if (!doc.m_pGLMMaps || doc.m_GLM.predictors <= 0) {
        GyErrorBox("ERROR: The document holds no GLM to save.");
        return false;
    }
    GlmFileContent c;
    c.version = version;
    c.kind = doc.IsFMR() ? GlmKindFMR : GlmKindVTC;
    c.resolution = doc.m_nVTCResolution;
    if (c.kind == GlmKindFMR)
        c.dims = {doc.m_nDimX, doc.m_nDimY, doc.m_nSlices, 0, 0, 0};
    else
        c.dims = {doc.m_nVTCXStart, doc.m_nVTCXEnd, doc.m_nVTCYStart, doc.m_nVTCYEnd, doc.m_nVTCZStart, doc.m_nVTCZEnd};
    c.useCortexMask = doc.m_bUseCortexMask;
    c.maskFile = doc.m_bUseCortexMask ? doc.m_strCortexMaskFile : std::string();
    c.glm = doc.m_GLM;
    c.glm.fileVersion = version;
    // The stack must hold the maps of the file's size: a GLM of other data
    // than the document's, or a component stack written as a fit, is refused.
    if (c.Voxels() == 0 || c.Voxels() != doc.m_GLM.voxels ||
        c.MapCount() > static_cast<std::size_t>(std::max(0, doc.m_GLM.MapCount()))) {
        GyErrorBox("ERROR: The GLM was computed for data of another size than the document's.");
        return false;
    }
    content = std::move(c);
    return true;
}

bool WriteDocumentGlmFile(CGyroluxDoc& doc, const std::string& path, int version, std::string& written)
{
    std::string target = path;
    if (target.empty()) {
        const bool ica = version == 1;
        CFileDialogEx prompt(false, ica ? "ica" : "glm", "", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                             ica ? kIcaFileFilter : kGlmFileFilter, doc.GetViewWidget());
        if (prompt.DoModal() != IDOK)
            return false;
        target = prompt.GetPathName();
    }
    // The file must not replace one the GLM was fitted from (the document's
    // list holds its studies, design files and cortex mask) or another file
    // the document holds; the GLM file it was loaded from it may replace.
    if (!OutputKeepsInputs(doc, target, version == 1 ? "the ICA save" : "the GLM save", {}, kDocGLM))
        return false;
    GlmFileContent content;
    if (!GlmFileContentOfDocument(doc, version, content))
        return false;
    std::string message;
    {
        GyWaitCursor wait;
        if (!WriteGlmFile(target, content, doc.m_pGLMMaps, message)) {
            GyErrorBox(message);
            return false;
        }
    }
    doc.m_GLM.fileVersion = version;
    doc.m_strGLMFile = target;
    doc.m_bGLMUnsaved = 0;
    doc.NotifyUnsavedWorkChanged();
    written = target;
    return true;
}

bool SaveGLMFile(CGyroluxDoc& doc, const std::string& path)
{
    if (doc.m_GLM.fileVersion == 1) {
        GyErrorBox("ERROR: The document holds ICA components, not a fitted GLM; save them as an ICA file.");
        return false;
    }
    std::string written;
    return WriteDocumentGlmFile(doc, path, 2, written);
}

bool ReadGLMFile(CGyroluxDoc& doc, const std::string& path, bool* studyVTCLinked)
{
    // A GLM fitted here and not saved is not replaced without a question.
    if (doc.m_bGLMUnsaved && !doc.SaveModifiedWork(kUnsavedGLM))
        return false;
    if (studyVTCLinked)
        *studyVTCLinked = true;
    GlmFileTarget target;
    target.isFMR = doc.IsFMR();
    target.isVMR = doc.IsVMR();
    target.dimX = doc.m_nDimX;
    target.dimY = doc.m_nDimY;
    target.slices = doc.m_nSlices;
    GlmFileContent content;
    GlmStackBuffer stack;
    std::string message;
    {
        GyWaitCursor wait;
        if (!ReadGlmFile(path, target, content, stack, message)) {
            GyErrorBox(message);
            return false;
        }
    }

    // The whole file was read: it replaces the document's GLM. The overlay
    // options and the colour values are the document's own.
    ClearGLM(doc, true);
    GlmState& glm = doc.m_GLM;
    GlmOverlayOptions overlay = glm.overlay;
    std::vector<float> colours = std::move(glm.colorValues);
    glm = std::move(content.glm);
    glm.overlay = overlay;
    glm.overlay.twoSetContribution = false;
    glm.colorValues = std::move(colours);
    if (glm.fileVersion == 1)
        glm.inverse = GlmInverseOfDesign(glm);
    doc.m_pGLMMaps = stack.release();
    doc.m_bUseCortexMask = content.useCortexMask;
    doc.m_strCortexMaskFile = content.maskFile;
    // The file's grid becomes the document's unless it holds a VTC, whose
    // grid is its own (a box over other data would misplace its voxels).
    if (!DocumentHoldsVTC(doc))
        doc.m_nVTCResolution = content.resolution;
    if (content.kind == GlmKindVTC && !DocumentHoldsVTC(doc)) {
        doc.m_nVTCXStart = content.dims[0], doc.m_nVTCXEnd = content.dims[1];
        doc.m_nVTCYStart = content.dims[2], doc.m_nVTCYEnd = content.dims[3];
        doc.m_nVTCZStart = content.dims[4], doc.m_nVTCZEnd = content.dims[5];
    }
    doc.m_strGLMFile = AbsolutePath(path);
    doc.NotifyUnsavedWorkChanged();

    // The first study's VTC, as this file names it (app/core/ReferencedFile.h):
    // a study folder moved or copied with its GLM reads its own VTC.
    if (doc.IsVMR() && glm.studies >= 1 && !glm.studyFiles.empty() && !glm.studyFiles[0].empty()) {
        // The name as the file stores it: resolved by the rule, and named as stored.
        const std::string& stored =
            content.storedStudyFiles.empty() ? glm.studyFiles[0] : content.storedStudyFiles[0];
        const bool linked = doc.LoadVTC(stored, doc.m_strGLMFile);
        if (studyVTCLinked)
            *studyVTCLinked = linked;
    }
    // The file keeps no residual sums of squares: where R in single
    // precision no longer fixes them, the maps cannot be exact, and the user
    // is told so.
    const GlmResidualPrecision precision = GlmStackResidualPrecision(glm, doc.m_pGLMMaps, kGlmResidualTolerance);
    if (precision.imprecise > 0) {
        char text[640];
        std::snprintf(text, sizeof text,
                      "WARNING: The GLM file keeps each voxel's multiple correlation R in single precision. In %zu "
                      "of its %zu fitted voxels the model explains so nearly all of the signal's variance (as a "
                      "model of studies at far apart signal levels without z-transformation does) that R fixes "
                      "their residual variance, and with it their t and F values, only to within up to %.3g %%.\n\n"
                      "Fit the GLM again to have exact maps of these voxels.",
                      precision.imprecise, precision.fitted, 100.0 * std::min(1.0, precision.worst));
        GyMessageBox(text, MB_OK | MB_ICONWARNING);
    }
    return true;
}

void OnLoadGLM(CGyroluxDoc& doc)
{
    CFileDialogEx prompt(true, "glm", "", OFN_FILEMUSTEXIST | OFN_HIDEREADONLY, kGlmFileFilter, doc.GetViewWidget());
    if (prompt.DoModal() != IDOK)
        return;
    if (ReadGLMFile(doc, prompt.GetPathName()))
        doc.m_bICALoaded = 0;
}

std::string GLMFileTitle(const CGyroluxDoc& doc)
{
    return std::filesystem::path(doc.m_strGLMFile).filename().string();
}

}  // namespace gy
