// CGyroluxDoc: the Create Project wizard (File > New) and the task
// "CreateProject". The wizard takes the dialog's values into the creation
// settings, runs the task on a snapshot of them on the task's worker thread
// (document/creation/ProjectCreation.h does the work and touches nothing but its
// result), takes the result over on the user-interface thread and names the
// untitled project. What the task wrote becomes final only when the whole
// project is written; "Delete after reading" removes the sources after that.
#include "document/GyroluxDoc.h"
#include "document/edits/AMRRescale.h"

#include "app/ComputingDlg.h"
#include "app/ComputingTask.h"
#include "app/core/ReferencedFile.h"
#include "app/core/Settings.h"
#include "document/creation/CreateProjectDlg.h"
#include "document/creation/CreateProjectValues.h"
#include "document/DocumentGlobals.h"
#include "document/DocumentView.h"
#include "document/creation/ProjectCreation.h"
#include "document/formats/SafeFile.h"
#include "document/formats/STCImageStatistics.h"
#include "platform/DisplayPalette.h"
#include "platform/DIB.h"
#include "platform/MessageBox.h"
#include "platform/StatusText.h"

#include <QApplication>

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>

namespace fs = std::filesystem;

namespace {

std::string WithSlash(std::string folder)
{
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder;
}

// The wizard's presets of the dialog (the saved defaults).
void PresetValues(CreateProjectValues& v)
{
    std::error_code ec;
    const fs::path cwd = fs::current_path(ec);
    if (ec) {
        GyMessageBox("ERROR: Unable to get current working directory.", MB_OK | MB_ICONERROR);
        v.m_strTargetDirectory.clear();
    } else {
        v.m_strTargetDirectory = cwd.string();
    }
    v.m_strFileType = g_strDefaultCreateType;
    v.m_strDelimiter = g_strDefaultCreateDelimiter;
    v.m_bByteSwapping = g_bDefaultByteSwapping;
    v.m_bSchemaVolImgMN = v.m_bSchemaVolImgN = v.m_bSchemaFixVolImgMN = v.m_bAlphanumSorting = 0;
    switch (g_nDefaultCreateNamingScheme) {
    case 1: v.m_bSchemaVolImgMN = 1; break;
    case 2: v.m_bSchemaVolImgN = 1; break;
    case 3: v.m_bSchemaFixVolImgMN = 1; break;
    case 4: v.m_bAlphanumSorting = 1; break;
    default: break;
    }
    v.m_bAdjustAxes = g_bAdjustAnalyzeAxesFromSPM;
    v.m_nSkipVolumes = static_cast<unsigned>(std::max(0, g_nCreateProjectSkipNVolumes));
    v.m_nVolumes = v.m_nSkipVolumes + 1;
    v.m_bAnalyzeSliceFiles = v.m_bAnalyze4D = 0;
}

}  // namespace

CreateProjectSettings CGyroluxDoc::MakeCreationSettings() const
{
    CreateProjectSettings s;
    s.createFMR = m_bCreateFMR != 0;
    s.createVMR = m_bCreateVMR != 0;
    s.createAMR = m_bCreateAMR != 0;
    s.slices = m_nCreateSlices;
    s.volumes = m_nCreateVolumes;
    s.skipVolumes = m_nSkipVolumes;
    s.firstFile = m_nFirstFileNumber;
    s.firstVolume = m_nFirstVolumeNumber;
    s.sourceResX = m_nSourceResX;
    s.sourceResY = m_nSourceResY;
    s.mosaicSliceResX = m_nMosaicSliceResX;
    s.mosaicSliceResY = m_nMosaicSliceResY;
    s.mosaic = m_bMosaic != 0;
    s.volsInImage = m_nVolsInImage;
    s.bytesPerPixel = m_nBytesPerPixel;
    s.fileDigits = m_nFileNumberDigits;
    s.volumeDigits = m_nVolumeNumberDigits;
    s.prefix = m_strSourcePrefix;
    s.delimiter = m_strDelimiter;
    s.extension = m_strSourceExtension;
    s.stcPrefix = m_strSTCPrefix;
    s.sourceType = m_strSourceType;
    s.sourceFolder = m_strSourceFolder;
    s.targetFolder = WithSlash(m_strWizardFolder);
    s.firstSourceFile = m_strFirstSourceFile;
    s.swapBytes = m_bSwapBytes != 0;
    s.deleteSources = m_bDeleteSourceFiles != 0;
    s.continuousMode = m_bContinuousMode != 0;
    s.fixedVolumeNumber = m_bFixedVolumeNumber != 0;
    s.imageNumberPerVolume = m_bImageNumberPerVolume != 0;
    s.slicesTimesTime = m_bSlicesTimesTime != 0;
    s.adjustAxes = m_bAdjustAxes != 0;
    s.analyzeSliceFiles = m_bAnalyzeSliceFiles != 0;
    s.analyze4D = m_bAnalyze4D != 0;
    s.namingScheme = g_nDefaultCreateNamingScheme;
    s.firstVolumeProject = m_bFirstVolumeProject != 0;
    s.firstVolumeProjectVolumes = m_nFirstVolumeProjectVolumes;
    s.probeVoxelSizeX = g_fProbeVoxelSizeX;
    s.probeVoxelSizeY = g_fProbeVoxelSizeY;
    s.probeVoxelSizeZ = g_fProbeVoxelSizeZ;
    const bool anatomical = s.Kind() == ProjectKind::AMR || s.Kind() == ProjectKind::VMR;
    s.dicomOptions = DicomReadOptions::FromSettings(anatomical, 0);
    s.statistics = ScannerStatisticsFromSettings(anatomical);
    s.setHighBitToZero = m_bSetHighBitToZero != 0;
    s.convertBrightness = g_nConvert16To8BitBrightness;
    s.convertContrast = g_nConvert16To8BitContrast;
    s.anatDevScale = g_fAnatDevScale;
    s.specialBMPMode = g_bSpecialBMPMode != 0;
    s.firstVolumeStatistics = GetSTCStatisticsOptions();
    s.funcDevScale = g_fFuncDevScale;
    return s;
}

bool CGyroluxDoc::CreateProject()
{
    std::shared_ptr<ProjectCreationJob> job = m_pCreationJob;
    if (!job) {
        job = std::make_shared<ProjectCreationJob>(MakeCreationSettings());
        m_pCreationJob = job;
    }
    if (!job->Run()) {
        m_nCreateFailed = 1;
        return false;
    }
    return true;
}

bool CGyroluxDoc::RunCreateProjectTask()
{
    m_pCreationJob = std::make_shared<ProjectCreationJob>(MakeCreationSettings());
    g_pComputingDoc = this;
    m_nCreateFailed = 0;
    g_ComputingTask = QStringLiteral("CreateProject");
    {
        CComputingDlg dlg(QApplication::activeWindow());
        dlg.m_strCaption = QString::fromStdString(m_strCreateCaption);
        dlg.DoModal();
    }
    if (m_nCreateFailed || !m_pCreationJob || !m_pCreationJob->Succeeded()) {
        m_nCreateFailed = 1;
        m_strReaderFileType.clear();
        m_pCreationJob.reset();  // removes whatever the task wrote
        return false;
    }
    ApplyCreationResult(*m_pCreationJob);
    return true;
}

void CGyroluxDoc::ApplyCreationResult(ProjectCreationJob& job)
{
    CreateProjectResult& r = job.result;
    const CreateProjectSettings& s = job.Settings();
    const CreationGeometry& g = r.geometry;
    m_strTargetFolder = s.targetFolder;
    m_strProjectFolder = s.targetFolder;
    m_nCoordinateSystem = r.coordinateSystem;
    m_bPosValid = 0;
    m_nPosSlot = 0;
    std::copy(g.first, g.first + 3, m_dPosFirstSlice);
    std::copy(g.last, g.last + 3, m_dPosLastSlice);
    std::copy(g.rowDir, g.rowDir + 3, m_dPosRowDir);
    std::copy(g.colDir, g.colDir + 3, m_dPosColDir);
    std::copy(g.normal, g.normal + 3, m_dPosNormal);
    m_fPosFoVRows = g.fovRows;
    m_fPosFoVCols = g.fovColumns;
    m_dPosSliceThickness = g.posSliceThickness;
    m_dPosSliceGap = g.posSliceGap;
    m_cGEPlaneCode = g.gePlaneCode;
    m_bWriteImaHeader = 0;
    m_bRawMaxPerImage = 1;
    if (!r.lastImage.pixels.empty())
        TakeScannerImage(r.lastImage);
    m_nDimX = r.dimX;
    m_nDimY = r.dimY;

    if (r.kind == ProjectKind::FMR) {
        m_strDataType = ".fmr";
        m_strFileName = "untitled.fmr";
        m_strFMRPath = s.targetFolder + "untitled.fmr";
        m_nLayoutColumns = m_nLayoutRows = 1;
        m_fInplaneResolutionX = r.inplaneResolutionX;
        m_fInplaneResolutionY = r.inplaneResolutionY;
        m_fSliceThickness = r.sliceThickness;
        m_fSliceGap = r.sliceGap;
        m_fSliceDistance = m_fSliceThickness + m_fSliceGap;
        m_bVoxelResolutionVerified = r.voxelResolutionVerified;
        m_nVolumes = r.volumes;
        m_nSkippedVolumes = s.skipVolumes;
        m_nSlices = r.slices;
        m_nLegacyValue1 = s.firstVolume + s.skipVolumes;
        m_nLegacyValue2 = 1;
        m_strPrefix = s.stcPrefix;
        // The timing the source files give (the default where they give none).
        // With what the DICOM files' values were, where that needs saying.
        const std::string timing = CreationTimingText(g, r.slices, m_fTR, m_fInterSliceTime);
        const std::string values = CreationValuesText(r);
        if (values.empty())
            GySetStatusText(timing);
        else
            GySetStatusNote(values + "  " + timing);
        m_bFMRLoaded = 1;
        m_nImageCount = m_nVolumes * m_nSlices;
        m_nImageIndex = 0;
        m_nLoadedSlice = 0;
        if (m_ppSliceTimeCourse) {
            for (int i = 0; i < m_nSliceTimeCourseEntries; ++i)
                GyFree(m_ppSliceTimeCourse[i]);
            GyFree(m_ppSliceTimeCourse);
        }
        m_ppSliceTimeCourse = GyAlloc<uint16_t*>(static_cast<std::size_t>(m_nVolumes));
        m_nSliceTimeCourseEntries = m_ppSliceTimeCourse ? m_nVolumes : 0;
        gy::ChangeToDocumentFolder(s.targetFolder);
        if (IDocumentView* view = GetView())
            view->RebuildFromDocument(false);
        // The run made the first volume's slice stack while it had the
        // images; otherwise it is read back from the slice files.
        if (r.firstVolumeGrey.empty() || !MakeAMRFromFirstVolumeGrey(r.firstVolumeGrey))
            MakeAMRFromFirstVolumes();
        r.firstVolumeGrey.clear();
        m_bShowAMRFile = 1;
        m_nFileVersion = 2;
    } else if (r.kind == ProjectKind::AMR) {
        m_strDataType = ".amr";
        m_strFileName = "untitled.amr";
        m_strFMRPath = s.targetFolder + "untitled.amr";
        const CPalette* palette = GetView() ? GetView()->DisplayPalette() : nullptr;
        ClearAMRSlices();
        const int count = std::min(static_cast<int>(r.amrSlices.size()), 256);
        for (int i = 0; i < count; ++i) {
            auto* dib = new CDIB();
            if (!dib->CreateImage(m_nDimX, m_nDimY)) {
                delete dib;
                GyMessageBox("ERROR: Insufficient memory for the slice images!", MB_OK | MB_ICONERROR);
                break;
            }
            const std::vector<uint16_t>& pixels = r.amrSlices[static_cast<std::size_t>(i)];
            for (int y = 0; y < m_nDimY; ++y) {
                uint8_t* row = dib->GetPixelAddress(0, y);
                for (int x = 0; x < m_nDimX; ++x)
                    row[x] = STCGreyIndex(pixels[static_cast<std::size_t>(y) * m_nDimX + x], r.amrLow, r.amrHigh);
            }
            if (palette && !palette->IsEmpty())
                dib->SetColorTableFromPalette(palette);
            SetAMRSlice(i, dib);
        }
        m_nImageCount = count;
        m_nLayoutColumns = m_nLayoutRows = 1;
        m_nImageIndex = 0;
        m_bCreatingAMR = 0;
        m_bCreatingProject = 0;
        gy::ChangeToDocumentFolder(s.targetFolder);
    } else if (r.kind == ProjectKind::VMR) {
        m_strDataType = ".vmr";
        m_strFileName = "untitled.vmr";
        m_strFMRPath = s.targetFolder + "untitled.vmr";
        m_nDimZ = r.dimZ;
        GyFree(m_pV16Data);
        GyFree(m_pVMRData);
        m_pV16Data = GyAlloc<uint16_t>(r.volume16.size());
        m_pVMRData = GyAlloc<unsigned char>(r.volume8.size());
        if (m_pV16Data)
            std::copy(r.volume16.begin(), r.volume16.end(), m_pV16Data);
        if (m_pVMRData)
            std::copy(r.volume8.begin(), r.volume8.end(), m_pVMRData);
        m_nVMRVersion = 2;
        if (r.vmrHeaderFromPositions) {
            std::copy(r.vmrHeader, r.vmrHeader + 17, m_aVMRHeader);
            // The volume carries the version-2 values of its slice positions
            // and is saved with them.
            m_bVMRHeaderFromFile = 1;
        } else {
            m_aVMRHeader[0] = 0;
            m_aVMRHeader[1] = 0;
        }
        m_nVMRMinValue = r.vmrMin;
        m_nVMRMaxValue = r.vmrMax;
        m_nVMRMedianValue = r.vmrMedian;
        m_nLayoutColumns = m_nLayoutRows = 2;
        m_fCursorX = static_cast<float>(m_nDimX / 2);
        m_fCursorY = static_cast<float>(m_nDimY / 2);
        m_fCursorZ = static_cast<float>(m_nDimZ / 2);
        m_fAngleTraCor = m_fAngleTraSag = m_fAngleSagCor = 0.0f;
        m_bCreatingProject = 0;
        gy::ChangeToDocumentFolder(s.targetFolder);
    }
    if (r.kind != ProjectKind::FMR) {
        GySetStatusNote(CreationValuesText(r));
    }
    m_strReaderFileType.clear();
    RefreshView(r.kind == ProjectKind::FMR || r.kind == ProjectKind::AMR);
}

bool CGyroluxDoc::LinkAMRFile(const std::string& fileName)
{
    const std::string path = !fileName.empty() && fileName[0] == '/' ? fileName : m_strProjectFolder + fileName;
    if (!ReadAMRFile(path))
        return false;
    m_strLoadAMRFile = fileName;
    m_bShowAMRFile = 1;
    RefreshView(true);
    return true;
}

bool CGyroluxDoc::RunCreateProjectWizard()
{
    QWidget* parent = GetView() ? GetView()->ViewWidget() : QApplication::activeWindow();
    CCreateProjectDlg dlg(parent);
    PresetValues(dlg.m_values);
    if (dlg.DoModal() != IDOK) {
        m_nCreateFailed = 1;
        return false;
    }
    return CreateProjectFromValues(dlg.m_values);
}

bool CGyroluxDoc::CreateProjectFromValues(const CreateProjectValues& v)
{
    // 3. The dialog's values and the defaults they become.
    m_bAnalyzeSliceFiles = v.m_bAnalyzeSliceFiles;
    m_bAnalyze4D = v.m_bAnalyze4D;
    m_strReaderFileType = v.m_strFileType;
    m_strFirstSourceFile = v.m_strFirstSourceFile;
    g_strDefaultCreateType = v.m_strFileType;
    g_bDefaultByteSwapping = v.m_bByteSwapping;
    g_strDefaultCreateDelimiter = v.m_strDelimiter;
    if (const int scheme = v.NamingScheme(); scheme != 0)
        g_nDefaultCreateNamingScheme = scheme;
    g_bAdjustAnalyzeAxesFromSPM = v.m_bAdjustAxes;
    g_fProbeVoxelSizeX = v.m_fProbeVoxelSizeX;
    g_fProbeVoxelSizeY = v.m_fProbeVoxelSizeY;
    g_fProbeVoxelSizeZ = v.m_fProbeVoxelSizeZ;
    g_bSpecialBMPMode = v.m_bSpecialBMPMode;
    m_nCreateSlices = static_cast<int>(std::min<unsigned>(v.m_nSlices, 1u << 30));
    m_nSkipVolumes = static_cast<int>(std::min<unsigned>(v.m_nSkipVolumes, 1u << 30));
    m_nCreateVolumes = static_cast<int>(std::min<unsigned>(v.m_nVolumes, 1u << 30)) - m_nSkipVolumes;

    // 4. Volumes to read.
    if (v.m_bFMR && m_nCreateVolumes < 1) {
        GyMessageBox("ERROR: No volumes to process specified!", MB_OK | MB_ICONERROR);
        return false;
    }

    // 5. The remaining settings.
    g_nCreateProjectSkipNVolumes = m_nSkipVolumes;
    m_bCreateFMR = v.m_bFMR;
    m_bCreateVMR = v.m_bVMR;
    m_bCreateAMR = v.m_bAMR;
    m_nFirstFileNumber = static_cast<int>(std::min<unsigned>(v.m_nFirstFile, 1u << 30));
    m_nFirstVolumeNumber = static_cast<int>(std::min<unsigned>(v.m_nFirstVol, 1u << 30));
    m_nSourceResX = v.m_nResX;
    m_nSourceResY = v.m_nResY;
    m_nMosaicSliceResX = v.m_nSliceResX;
    m_nMosaicSliceResY = v.m_nSliceResY;
    m_bMosaic = v.m_bMosaic;
    m_nVolsInImage = CreateProjectValues::VolsInImageFromText(v.m_strVolsInIma);
    m_nBytesPerPixel = v.m_nBytesPerPixel;
    m_nFileNumberDigits = v.m_nFileNumberDigits;
    m_nVolumeNumberDigits = v.m_nVolumeNumberDigits;
    m_strSourcePrefix = v.m_strPrefix;
    m_strDelimiter = v.m_strDelimiter;
    m_strSourceExtension = v.m_strExtension;
    m_strSTCPrefix = v.m_strSTCPrefix;
    m_strSourceType = v.m_strFileType;
    m_strSourceFolder = v.m_strSourceFolder;
    // A relative target (typed into the dialog) is taken in the current
    // folder now, once: the files are written and read back by this name.
    m_strWizardFolder = WithSlash(gy::AbsolutePath(v.m_strTargetDirectory));
    m_bSwapBytes = v.m_bByteSwapping;
    m_bDeleteSourceFiles = v.m_bDeleteAfterReading;
    m_bContinuousMode = v.m_bContinuousMode;
    m_bFixedVolumeNumber = v.m_bSchemaFixVolImgMN;
    m_bImageNumberPerVolume = v.m_bSchemaVolImgN;
    m_bSlicesTimesTime = v.m_bSlicesXTime;
    m_bAdjustAxes = v.m_bAdjustAxes;
    m_bCreatePseudoAMR = v.m_bCreatePseudoAMR;
    m_strFirstSourceFile = v.m_strFirstSourceFile;

    // 6. The first-volume project: one volume of the run, its slice stack as
    // the pseudo-anatomy of the project. It and the run's task read the same
    // first files: a file that fails both reports its message once.
    const MessageRepeatFilter reportOnce;
    std::shared_ptr<ProjectCreationJob> firstVolumeJob;
    std::vector<std::string> firstVolumeSources;
    std::vector<FileStamp> firstVolumeStamps;
    const bool pseudoAMR = m_bCreateFMR && m_bCreatePseudoAMR;
    bool linkPseudoAMR = false;
    if (pseudoAMR) {
        CGyroluxDoc first;
        first.m_bFirstVolumeProject = 1;
        first.m_strCreateCaption = m_strCreateCaption;
        first.m_bSlicesTimesTime = m_bSlicesTimesTime;
        // Every slice's run holds the skipped volumes too.
        first.m_nFirstVolumeProjectVolumes = m_nCreateVolumes + m_nSkipVolumes;
        first.m_bCreateFMR = 1;
        first.m_nCreateSlices = m_nCreateSlices;
        first.m_nCreateVolumes = 1;
        first.m_nSkipVolumes = 0;
        first.m_nFirstFileNumber = m_nFirstFileNumber;
        first.m_nFirstVolumeNumber = m_nFirstVolumeNumber;
        first.m_nSourceResX = m_nSourceResX;
        first.m_nSourceResY = m_nSourceResY;
        first.m_nMosaicSliceResX = m_nMosaicSliceResX;
        first.m_nMosaicSliceResY = m_nMosaicSliceResY;
        first.m_bMosaic = m_bMosaic;
        first.m_nVolsInImage = m_nVolsInImage;
        first.m_nBytesPerPixel = m_nBytesPerPixel;
        first.m_nFileNumberDigits = m_nFileNumberDigits;
        first.m_nVolumeNumberDigits = m_nVolumeNumberDigits;
        first.m_strSourcePrefix = m_strSourcePrefix;
        first.m_strDelimiter = m_strDelimiter;
        first.m_strSourceExtension = m_strSourceExtension;
        first.m_strSTCPrefix = "untitled_firstvol-";
        first.m_strSourceType = m_strSourceType;
        first.m_strSourceFolder = m_strSourceFolder;
        first.m_strWizardFolder = m_strWizardFolder;
        first.m_bSwapBytes = m_bSwapBytes;
        first.m_bFixedVolumeNumber = m_bFixedVolumeNumber;
        first.m_bImageNumberPerVolume = m_bImageNumberPerVolume;
        first.m_bAdjustAxes = m_bAdjustAxes;
        first.m_strFirstSourceFile = m_strFirstSourceFile;
        first.m_bAnalyzeSliceFiles = m_bAnalyzeSliceFiles;
        first.m_bAnalyze4D = m_bAnalyze4D;
        first.m_strReaderFileType = m_strReaderFileType;
        if (first.RunCreateProjectTask()) {
            firstVolumeJob = first.m_pCreationJob;
            const std::string amr = m_strWizardFolder + "untitled_firstvol_as_anat.amr";
            const std::string header = m_strWizardFolder + "untitled_firstvol.fmr";
            firstVolumeJob->TrackNewFile(amr);
            firstVolumeJob->TrackNewFile(header);
            first.m_strFMRPath = header;
            first.m_strFileName = "untitled_firstvol.fmr";
            AMRRescaleOptions pseudoAnatomy;  // 256 x 256, bilinear, threshold 40
            if (first.ConvertFuncToAMR(amr, pseudoAnatomy) && first.WriteFMRHeader()) {
                firstVolumeSources = firstVolumeJob->result.sourcesRead;
                firstVolumeStamps = firstVolumeJob->result.sourceStamps;
                linkPseudoAMR = true;
            } else {
                firstVolumeJob->Discard();
                firstVolumeJob.reset();
            }
            first.m_pCreationJob.reset();
        }
        m_strFirstSourceFile = v.m_strFirstSourceFile;
        m_strReaderFileType = v.m_strFileType;
    }

    // 7, 8. The task.
    if (!RunCreateProjectTask()) {
        if (firstVolumeJob)
            firstVolumeJob->Discard();
        return false;
    }
    std::shared_ptr<ProjectCreationJob> job = m_pCreationJob;

    // 9. The untitled project in the target folder.
    std::string name;
    if (m_bCreateFMR)
        name = "untitled.fmr";
    if (m_bCreateVMR)
        name = "untitled.vmr";
    if (m_bCreateAMR)
        name = "untitled.amr";
    m_strFileName = name;
    m_strFMRPath = m_strWizardFolder + name;
    m_strProjectFolder = m_strWizardFolder;

    // 10. The first volume's slice stack is the project's anatomy.
    if (linkPseudoAMR)
        LinkAMRFile("untitled_firstvol_as_anat.amr");

    // The project is whole when its header is written; until then everything
    // made for it can still go.
    bool complete = true;
    if (m_bFMRLoaded) {
        job->TrackNewFile(m_strFMRPath);
        complete = WriteFMRHeader();
    } else if (m_bDeleteSourceFiles) {
        // A volume or a slice stack exists only in memory: the sources are
        // deleted once it has been saved beside them.
        job->TrackNewFile(m_strFMRPath);
        complete = SaveDocumentFile(m_strFMRPath);
    }
    // The first volume's project goes in before the project that links its
    // slice stack: an interruption between the two commits leaves that
    // project whole and the linking one undone, never a header that links a
    // stack that is not there.
    if (complete && firstVolumeJob && !firstVolumeJob->Commit()) {
        GyMessageBox("ERROR: The files of the new project could not be recorded as complete in > " +
                         m_strWizardFolder + " <; nothing was changed there.",
                     MB_OK | MB_ICONERROR);
        complete = false;
    }
    if (complete && !job->Commit()) {
        GyMessageBox("ERROR: The files of the new project could not be recorded as complete in > " +
                         m_strWizardFolder + " <; they were removed again.",
                     MB_OK | MB_ICONERROR);
        complete = false;
    }
    if (!complete) {
        job->Discard();
        if (firstVolumeJob)
            firstVolumeJob->Discard();
        m_pCreationJob.reset();
        m_bFMRLoaded = 0;
        m_nCreateFailed = 1;
        return false;
    }
    if (m_bDeleteSourceFiles) {
        std::vector<std::string> sources = job->result.sourcesRead;
        std::vector<FileStamp> stamps = job->result.sourceStamps;
        std::set<std::string> seen(sources.begin(), sources.end());
        for (std::size_t i = 0; i < firstVolumeSources.size(); ++i)
            if (seen.insert(firstVolumeSources[i]).second) {
                sources.push_back(firstVolumeSources[i]);
                stamps.push_back(i < firstVolumeStamps.size() ? firstVolumeStamps[i] : FileStamp());
            }
        DeleteSourcesRead(sources, stamps);
    }
    m_pCreationJob.reset();
    // A project whose file was written (a run's header, a volume saved before
    // its sources went) is that file; a volume or a slice stack held only in
    // memory has none yet: its first save asks for a name.
    if (m_bFMRLoaded || m_bDeleteSourceFiles)
        SetPathName(m_strFMRPath, false);
    if (IDocumentView* view = GetView())
        view->FitToImageAndFocus();

    // 11. The probe's voxel sizes are used up.
    g_fProbeVoxelSizeX = g_fProbeVoxelSizeY = g_fProbeVoxelSizeZ = -1.0f;
    return true;
}
