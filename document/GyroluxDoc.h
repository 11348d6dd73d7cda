#pragma once
// CGyroluxDoc: one open data set (functional project, anatomical volume,
// anatomical slice stack or single image) with its buffers and display state.
//
// The members below are the program's shared data model: every subsystem reads
// and writes them directly. Buffers are allocated on the C heap (GyAlloc /
// GyFree below) by the routine that fills them, freed by the next routine that
// refills them, and freed by the destructor; objects (bitmaps) with new/delete.
//
// The framework part (views, title, path name, modified flag, template, the
// close protocol and File > Save, Save As, Close) is its base CDocument
// (app/Document.h). The document reaches its 2D view only through the view
// interface it declares (document/DocumentView.h) and the rest of the program
// through the hooks of document/DocumentHooks.h.

#include "document/formats/AMRSliceSlots.h"
#include "app/Document.h"

#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/core/HeldFileStamp.h"
#include "document/GlmState.h"
#include "document/ReferenceCourse.h"
#include "document/StimulationProtocol.h"
#include "document/formats/STCImageStatistics.h"
#include "document/formats/VtcFile.h"
#include "platform/Sprite.h"

class CDIB;
class IDocumentView;
struct AMRRescaleOptions;
struct AlignSlicesValues;
struct DocumentLayoutValues;
struct ImageEdit;
struct MoveRotateSlicesValues;
class COpenGLView;
struct OverlayMapsValues;
struct LoadingStatisticalMapValues;
struct ExportMapValuesValues;
struct VTCFilesValues;
struct ScannerImage;
struct ScannerSliceGeometry;
struct CreateProjectSettings;
struct CreateProjectValues;
class ProjectCreationJob;

// C-heap buffers of the document: zeroed, null for n == 0 or when memory runs out.
template <class T>
T* GyAlloc(std::size_t n)
{
    if (n == 0)
        return nullptr;
    return static_cast<T*>(std::calloc(n, sizeof(T)));
}

template <class T>
void GyFree(T*& p)
{
    std::free(p);
    p = nullptr;
}

// The stimulation protocol members (document/StimulationProtocol.h) are the
// document's own: it derives from the protocol record.
class CGyroluxDoc : public CDocument, public GyStimulationProtocol {
    Q_OBJECT

public:
    CGyroluxDoc();
    ~CGyroluxDoc() override;
    CGyroluxDoc(const CGyroluxDoc&) = delete;
    CGyroluxDoc& operator=(const CGyroluxDoc&) = delete;

    // ---- kind -------------------------------------------------------------
    bool IsFMR() const { return m_strDataType == ".fmr"; }
    bool IsVMR() const { return m_strDataType == ".vmr"; }
    bool IsAMR() const { return m_strDataType == ".amr"; }

    // ---- view and title ---------------------------------------------------------
    // The document's 2D view, or null (headless, or shown only in a surface window).
    IDocumentView* GetView() const;
    // The 2D view's widget, the parent of the document's dialogs; null
    // without a view.
    QWidget* GetViewWidget() const;
    // Sets the title from the file name and the linked secondary volume.
    void UpdateTitle();
    // The title that UpdateTitle would set (no side effects).
    std::string MakeTitle() const;
    // Whether the planes of the 2D view show the secondary volume (alone, as
    // the ground the anatomy is laid over, or mixed with it): F7, F8 and F9
    // switch it through m_nLinkDirection. The tools of "the volume shown"
    // (the border marking, Clear for rec., the boundary preparation and
    // reconstruction, the slice textures) then work on the secondary volume.
    bool ShowsSecondaryVolume() const { return m_pSecondaryVMR != nullptr && m_nLinkDirection != 0; }
    // The bytes of the volume the planes show, which edits by hand go to:
    // the secondary volume while they show it (its third size in dimZ),
    // else the anatomy (null without a volume).
    unsigned char* ShownVolumeData(int& dimZ);
    // After an edit of the volume whose bytes are `data` (the anatomy or the
    // secondary volume): that volume has unsaved changes (the document is
    // modified, or the secondary volume is).
    void VolumeDataEdited(const unsigned char* data);
    // The secondary volume's unsaved changes: set by edits of it, cleared
    // when it is loaded, saved or replaced. A close asks to save them (File >
    // Save secondary VMR...), apart from the anatomy's.
    bool IsSecondaryVolumeModified() const { return m_bSecondaryVMRModified != 0; }
    void SetSecondaryVolumeModified(bool bModified);
    // Before a step puts another volume in place of the secondary volume (or
    // drops it): asks to save its unsaved changes; false on Cancel.
    bool MayReplaceSecondaryVolume();
    // After a step put a new secondary volume in place: it has no unsaved
    // changes, and fileRead (when it was read from a file) is the file a
    // save over it checks.
    void SecondaryVolumeReplaced(const std::string& fileRead = std::string());
    // The path name, and the title made from the file name once there is one.
    void SetPathName(const std::string& path, bool bAddToMRU = true) override;

    // ---- opening, saving, new documents -----------------------------------
    // Loads the file; false (and nothing shown) when it cannot be loaded.
    bool OnOpenDocument(const std::string& path) override;
    // Loads (bStoring false) or writes (bStoring true) the data set by its kind.
    virtual bool Serialize(bool bStoring, const std::string& path);
    // Save (path given) or Save As (empty path: prompts). False on cancel or failure;
    // a failed save leaves the document modified.
    bool DoSave(const std::string& path, bool bReplace = true) override;
    virtual bool OnSaveDocument(const std::string& path);
    bool OnNewDocument() override;
    // What File > New does with the project the wizard made: a functional
    // project gets its header written into the wizard's folder and its title;
    // it stays modified when the header could not be written.
    void TakeNewProject();
    // Saves to a path through Serialize only (no renaming, no path change).
    bool SaveDocumentFile(const std::string& path);
    // The kept copy of the document's own data (SaveDocumentFile).
    bool SaveCopyTo(const std::string& path, const std::string& protocolCopy = std::string()) override;
    // Moves an untitled project's companion files to the new name; false (with a
    // message, every moved file put back) when a move fails.
    bool RenameUntitledFMRProject(const std::string& newPath);
    bool RenameUntitledVMRFiles(const std::string& newPath);
    // A run saved under another name is a run of its own: its slice files are
    // copied beside the new header under the prefix "<new name>-" and put in
    // place with that header as one change. Slice files that stand there
    // already (or that another header names) are replaced only when the user
    // says so; false, with the reason in m_strSaveRefusal and shown, when the
    // copy is refused or fails (nothing changed then).
    bool SaveRunCopy(const std::string& path);
    // Before a step rewrites the run's slice files in place: "" when no other
    // header in the project folder names them, or the user agreed to change
    // those projects too; else the refusal ("ERROR: ...", nothing changed).
    std::string SharedSlicesRefusal();

    // ---- FMR header (file format in FmrHeader.h) -----------------------------
    // Reads the .fmr header at m_strFMRPath into the members; false with a message.
    bool ReadFMRHeader();
    // Writes the header to m_strFMRPath (replacing the file); false with a message.
    [[nodiscard]] bool WriteFMRHeader();
    // The text WriteFMRHeader writes, with another Prefix (a new project made
    // from this one); false with an "ERROR:" reason when a value is out of range.
    // For a header written to another file (at), the slice stack and protocol
    // it links are named as that file's folder finds them.
    bool FMRHeaderText(const std::string& prefix, std::string& text, std::string& error,
                       const std::string& at = std::string()) const;
    // The header of a new project made from this one, with that Prefix, written
    // to path (replacing the file) as FMRHeaderText gives it; false with a
    // message. The document stays on its own file.
    [[nodiscard]] bool WriteNewFMRHeader(const std::string& path, const std::string& prefix) const;
    // Writes the secondary project's header to m_strSecondaryFMRPath.
    bool WriteSecondaryFMRHeader();
    // A .trf file into the slab record (the cursor, the angles, the fields of
    // view, the slab and the coordinate system) through the volume tools'
    // reader (g_hookReadTrfFile); a file that is missing or malformed shows
    // its message and changes nothing. False then, or when no reader is there.
    bool ReadTrfFile(const std::string& path);

    // ---- VMR volume (file format in VmrFile.h) --------------------------------
    bool ReadVMRFile(const std::string& path);
    bool WriteVMRFile(const std::string& path);
    // Reverses the volume along its third axis.
    void ConvertVMRToSAG();

    // ---- readers and writers of the other kinds ----------------------------------
    // Slice stacks, bitmaps, single images, protocols and the Create Project
    // wizard (document/GyroluxDocPending.cpp until their subsystems provide them).
    bool ReadAMRFile(const std::string& path);
    bool WriteAMRFile(const std::string& path);
    // The first nSlices slice images as an .amr (through a temporary file
    // renamed over the target, so a failed write keeps the old file); false
    // with a message.
    bool WriteAMRSlices(const std::string& path, int nSlices);
    bool ReadBitmapDocument(const std::string& path);
    bool WriteBitmapDocument(const std::string& path);
    bool ReadSLCFile(const std::string& path);
    int ReadIMAImage();
    // Slice images from volume 0 of every slice file (the pseudo-anatomy of a
    // functional project); false, with a message, when a slice file is missing,
    // has other sizes or is shorter than the project's volume count.
    bool MakeAMRFromFirstVolumes();
    // The slice images of the first volume from its grey indexes (m_nDimY x
    // m_nDimX per slice, at most 256 slices), as MakeAMRFromFirstVolumes makes
    // them; false, with a message, when memory for them is lacking.
    bool MakeAMRFromFirstVolumeGrey(const std::vector<std::vector<std::uint8_t>>& grey);
    // Sets m_strProtocolFile to path and reads that .prt into the protocol
    // members (through g_hookReadProtocolFile); false, with a message, when it
    // could not (the protocol and the name then stay as they were).
    bool ReadProtocolFile(const std::string& path);
    // The file whose folder a relative protocol name is relative to: the
    // project of a functional document, else the linked VTC, else the
    // document's own file.
    const std::string& ProtocolReferrer() const
    {
        return IsFMR() || m_strVTCFile.empty() ? m_strFMRPath : m_strVTCFile;
    }
    // The protocol's unit conversions with the document's TR.
    void ConvertProtocolToVolumes() { GyStimulationProtocol::ConvertProtocolToVolumes(m_fTR); }
    void ConvertProtocolToMsec() { GyStimulationProtocol::ConvertProtocolToMsec(m_fTR); }
    bool RunCreateProjectWizard();
    // The .slc image: uint16 rows, uint16 columns, then the 16-bit values.
    bool WriteSLCFile(const std::string& path);

    // ---- project creation (GyroluxDocCreateProject.cpp) ---------------------------
    // File > New: the Create Project dialog, then CreateProjectFromValues.
    // CreateProjectFromValues: the dialog's values become the creation
    // settings (and the saved defaults), the first-volume project is made when
    // asked for, the task "CreateProject" runs, and the document becomes the
    // untitled project in the target folder. False (m_nCreateFailed set where
    // the task failed) when no project was made; nothing is left behind then.
    bool CreateProjectFromValues(const CreateProjectValues& values);
    // Runs the task "CreateProject" on the creation settings and takes its
    // result over; false when it failed (m_nCreateFailed = 1).
    bool RunCreateProjectTask();
    // The routine of the task "CreateProject" (on the task's worker thread):
    // works on the snapshot of the creation settings, touches no window.
    bool CreateProject();
    // The snapshot of the creation settings and the options the task uses.
    CreateProjectSettings MakeCreationSettings() const;
    // Links an .amr (a name relative to the project folder, or a full path) as
    // the functional project's anatomical slices and shows them.
    bool LinkAMRFile(const std::string& fileName);

    // ---- project creation by scripts (GyroluxDocScriptCreation.cpp) ----------------
    // A new project from a series of scanner images on this new, empty
    // document, through CreateProjectFromValues with the file-name scheme of
    // alphanumeric sorting. 1 when the project was made, 0 after a message.
    // A functional project is refused when its files would replace a project
    // already in the target folder.
    int CreateProjectVMR(const std::string& fileType, const std::string& firstFile, int slices, int swapBytes,
                         int resX, int resY, int bytesPerPixel);
    int CreateProjectAMR(const std::string& fileType, const std::string& firstFile, int slices, int swapBytes,
                         int resX, int resY, int bytesPerPixel);
    int CreateProjectFMR(const std::string& fileType, const std::string& firstFile, int volumes, int slices,
                         const std::string& stcPrefix, int swapBytes, int resX, int resY, int bytesPerPixel,
                         const std::string& targetFolder, int mosaic, int mosaicResX, int mosaicResY);
    int CreateProjectFMR2(const std::string& fileType, const std::string& firstFile, int volumes, int skipVolumes,
                          int createPseudoAMR, int slices, const std::string& stcPrefix, int swapBytes, int resX,
                          int resY, int bytesPerPixel, const std::string& targetFolder, int mosaic,
                          int volumesInImage, int mosaicResX, int mosaicResY);

    // ---- files of a removed document (GyroluxDocRemovedFiles.cpp) -------------------
    // Remembers this document's main file and, for a functional project, its
    // slice files (the prefix and slice count), all with their full paths in
    // the project's folder; DeleteRemovedDocumentFiles deletes them once the
    // document is closed and forgets them. Missing files are passed over.
    void RememberFilesForRemoval() const;
    static int DeleteRemovedDocumentFiles();

    // ---- single scanner images (GyroluxDocScannerImages.cpp) ----------------------
    // ReadIMAImage: the Siemens image at m_strFMRPath into the current image
    // (1, or 0 after a message); with m_nPosSlot 1 or 2 its slice geometry is
    // kept, with m_bWriteImaHeader its header is dumped into "HDR_<name>.txt".
    // ReadSLCFile / LoadSLCImage: a single-slice image into the current image
    // with its size; false after a message.
    bool LoadSLCImage(const std::string& path);
    // The current image (and its size) from a reader's image.
    void TakeScannerImage(ScannerImage& image);
    // The slice geometry of an image read for slot m_nPosSlot (1 first image,
    // 2 last image; 0 keeps nothing).
    void TakeSliceGeometry(const ScannerSliceGeometry& geometry);

    // ---- STC slice files (GyroluxDocSTC.cpp) --------------------------------------
    // Every reader reports a missing, mismatched or short file with a message
    // and returns false, leaving the data it would have replaced as it was.
    // The file of slice n (from 1): project folder + Prefix + n + ".stc".
    std::string GetSTCFileName(int slice) const;
    // The statistics settings of functional images (AutoThresholding,
    // DefaultFuncIntensityThreshold, GlobalFuncBrightnessScale).
    static STCStatisticsOptions GetSTCStatisticsOptions();
    // One volume's image (from 0) into m_pCurrentImage with its statistics.
    bool ReadSTCImage(const std::string& path, int volume);
    // All m_nVolumes images of slice n (from 1) into m_ppSliceTimeCourse.
    bool LoadSTCSlice(int slice);
    int GetLoadedSTCSlice() const { return m_nLoadedSlice; }
    // Volumes 0 .. count - 1 of prefix + n + ".stc" into m_ppMultiStudyVolumes[first ..].
    bool LoadSTCSliceVolumes(const std::string& prefix, int slice, int first, int count);
    // All m_nVolumes images of slice n (from 1) of the run whose slice files
    // are project folder + prefix + n + ".stc" into m_ppSliceTimeCourse; the
    // slice becomes the loaded slice.
    bool LoadSTCSliceWithPrefix(int slice, const std::string& prefix);
    // Volume v of every slice of the secondary project into m_pSecondaryVolume.
    bool LoadSecondaryFMRVolume(int volume);
    // Checks that every slice file exists, has the project's sizes and holds
    // m_nVolumes images; false with a message naming the file.
    bool VerifySTCFiles();
    // The whole-run buffers (64-bit sizes); out of memory ends the program.
    bool AllocateFMRVolumes();
    void FreeFMRVolumes();
    bool AllocateSecondaryFMRVolumes();
    void FreeSecondaryFMRVolumes();

    // ---- slice stacks (GyroluxDocAMR.cpp) ----------------------------------------
    // An .amr into m_apAMRSlices (the functional project's linked stack, or the
    // document's own); stacks of more than 256 slices are refused.
    bool LoadAMRSlices(const std::string& path);
    // The linked stack of a functional project, checked now and decoded slice
    // by slice when the slots are first read; false with the message of
    // ReadAMRFile.
    bool ReadLinkedAMRFile(const std::string& path);
    // Reference slices for the 3D volume tools; sets m_nReferenceAMRSlices.
    bool LoadReferenceAMR(const std::string& path);
    // Rescaled slice images from volume 0 of every slice file, written as an
    // .amr to fileName (or, with an empty name, kept as reference slices of a
    // volume document's functional project).
    bool ConvertFuncToAMR(const std::string& fileName, const AMRRescaleOptions& options);
    bool RunConvertFuncToAMRDialog(const std::string& fileName);
    void OnConvertFuncToAMR();  // "Options > Convert func to AMR" (32854)
    void OnRescaleAMR();        // "Options > Rescale/Transform AMR..." (32840)
    // The rescaled copy of the stack written to path (the document is not changed).
    bool RescaleAMRToFile(const std::string& path, const AMRRescaleOptions& options);
    bool SaveAMRFlippedHorizontally(const std::string& path);
    bool SaveAMRFlippedVertically(const std::string& path);
    // Puts a slice bitmap into slot index (0..255), deleting the one it replaces.
    void SetAMRSlice(int index, CDIB* pSlice);
    void ClearAMRSlices();

    // ---- document commands: layout, thresholds, dialogs (GyroluxDocCommands.cpp) ----
    // Each runs from its menu entry or tool-bar button (DocumentRegistration.cpp,
    // which also holds the enabling rules). Dialogs of other subsystems are
    // reached through the hooks of DocumentHooks.h.
    void OnOptionsLayout();  // "Options > Layout..."
    // Stores the layout (a volume shows at least 2 x 2) and applies it.
    void SetLayout(const DocumentLayoutValues& values);
    // g_DisplayZoom 1; the view's buffer rebuilt for the layout (from the colours
    // of slice image 0 for a project shown over its stack with fewer than two
    // 2D maps), fitted unless its frame is maximised, redisplayed and focused.
    void ApplyLayout();
    // The tool-bar layout steps; with Shift held each opens the layout dialog.
    void OnZoomIn();
    void OnZoomOut();
    void OnIncreaseColumns();
    void OnIncreaseRows();
    void OnDecreaseColumns();
    void OnDecreaseRows();
    void OnToggleBorder();
    void OnToggleAddLabels();
    // Shift: the overlay dialog; Ctrl: the GLM (or ICA) overlay; else the lower
    // threshold one step up (down) by the map type (t 0.4, F 1.0, else 0.02).
    void OnMapThresholdUp();
    void OnMapThresholdDown();
    void OnContrastBrightness();
    void OnChangeOverlayLUT();
    void OnChangeMultiMapLUT();
    void OnEditFMRInfos();
    void OnEditVTCInfos();
    // Reverses the VTC along its third box axis (in memory; loads a linked VTC
    // first). False, with a message, when there is no VTC or no memory.
    bool MirrorVTC();
    void On2DMovie();
    void On3DMovie();
    void OnDocumentInformation();
    void OnV16Tools();
    void OnExportAsBitmap();
    void OnLoadMesh();
    // A bitmap chosen with a file prompt (or the named one) as a sprite over
    // the view; only 8-bit bitmaps. True when one was added.
    bool OnLoadAdditionalBitmap(const std::string& path = std::string());

    // ---- slice stack tools (GyroluxDocSliceTools.cpp) ---------------------------------
    void OnMoveRotateSlices();  // dialog 207, then MoveRotateSlices
    void OnAlignSlices();       // dialog 210, then AlignSlices
    // Replaces the 256 x 256 slices by the moved and rotated ones; false (with
    // "Too many .amr slices!" above 100 slices) when nothing was changed.
    bool MoveRotateSlices(const MoveRotateSlicesValues& values);
    // Aligns the first slice of the named .amr to the first slice of this stack;
    // writes "realign_movie_params.log" and "AlignMovie.amr" into the project's
    // folder. The document is not changed. False when it did not run.
    bool AlignSlices(const AlignSlicesValues& values);
    static void TransformSlice2D(const uint8_t* source, uint8_t* target, float angle, float tx, float ty, int height,
                                 int width);

    // ---- image edits of a functional project (GyroluxDocImageEdit.cpp) ------------------
    // The STC edits rewrite every slice file of the project's folder as one
    // change: a failure (reported) leaves every file as it was. The AMR edits
    // change the slice bitmaps in memory only. Each returns whether it was done.
    bool RotateSTCImages(int angle);  // 90, 180 or 270
    bool FlipSTCImagesVertically();
    bool FlipSTCImagesHorizontally();
    bool ShiftSTCImagesX(int shift, bool cyclic);  // by shift columns (positive: towards higher x)
    bool ShiftSTCImagesY(int shift, bool cyclic);
    bool ShiftSTCRowsCyclic();  // rows move by 50 towards row 0
    bool RotateAMRImages(int angle);
    bool FlipAMRImagesVertically();
    bool FlipAMRImagesHorizontally();

    // ---- refresh of the 2D view -----------------------------------------------
    // Rebuilds the view's display buffer from the palette (bFromDIB false) or the
    // colours of slice image 0, fits the frame, renders and draws. No view: nothing.
    // False when the view refused the picture (too large to show; it said so).
    bool RefreshView(bool bFromDIB = false);
    // Renders the view's buffer and draws it.
    void RenderAndDrawView();

    // ---- statistical maps (GyroluxDocMaps.cpp) ---------------------------------
    // Makes the 3D map over the VTC box from a map at VTC resolution
    // (m_nVTCResolution voxels per map voxel), nearest-neighbour or trilinear.
    // False (after "Insufficient memory for creating 3D map!") when the map
    // could not be had; the previous 3D map then stays.
    bool CreateNew3DMap(const float* pMap, int interpolate, int interpolateLags, const std::string& name);
    // Clamps the thresholds by the map type, sets the map selection, counts the
    // cluster sizes of every slice of the 2D maps and repaints; 3D maps of a
    // volume are handed to the volume tools.
    void ApplyMapThresholds(float fLower, float fUpper);
    // Stores the overlay dialog's values and applies its thresholds.
    void ApplyOverlayMapsValues(const OverlayMapsValues& values);
    // The map loaders' refresh of the open overlay dialog (its thresholds
    // copied from the document with bCopyThresholds); map nMap is shown.
    void RefreshOverlayMapsDialog(bool bCopyThresholds, int nMap = 1);
    // The display of the maps after a change: with bRebuild the view's buffer is
    // rebuilt and, unless bFitUnlessMaximised and its frame is maximised, fitted.
    void RepaintMaps(bool bRebuild, bool bFitUnlessMaximised);
    // The display of a volume's 3D maps after a selection change.
    void HandOverMapsToVolumeTools();
    // The 2D view forgets the map's cluster sizes (map or anatomy changed in place).
    void InvalidateMapClusterSizes();

    // ---- map files (GyroluxDoc2DMapFiles.cpp, GyroluxDoc3DMapFiles.cpp) ----------
    // Each loader reads and checks the whole file before it changes the
    // document: a refused file leaves the maps and their settings as they were
    // (a message says why). A loaded map refreshes the open overlay dialog and
    // ends with ApplyMapThresholds. The On... handlers ask for the file (and
    // the import options) and call the routine below them.
    bool Load2DMap(const std::string& path);  // "Load 2D map..." (32794)
    void OnLoad2DMap();
    bool Save2DMap(const std::string& path);  // "Save 2D map..." (32795)
    bool OnSave2DMap();  // false on Cancel or failure
    bool Add2DMap(const std::string& path);   // "Add 2D map..." (32853): maps 2 to 4
    void OnAdd2DMap();
    // "Load ANALYZE 2D map..." (32933) and "Load no-header 2D map..." (32934):
    // with the options of dialog 278.
    bool LoadAnalyze2DMap(const std::string& hdrPath, const LoadingStatisticalMapValues& options);
    void OnLoadAnalyze2DMap();
    bool LoadNoHeader2DMap(const std::string& path, const LoadingStatisticalMapValues& options);
    void OnLoadNoHeader2DMap();
    // The map values of map 1 as text (dialog 153; 32817) into path ("test2.mvl").
    bool ExportMapValues(const ExportMapValuesValues& options, const std::string& path = "test2.mvl");
    void OnExportMapValues();
    bool HasMapValuesToExport() const;  // a functional project with a slice of map 1
    // A .vmp or an old byte-map .vmr by its extension; an empty path asks.
    bool Load3DMap(const std::string& path);
    // "Save 3D map..." (32875): .vmp, or .vmr in the old byte format.
    bool Save3DMap(const std::string& path);
    bool OnSave3DMap();  // false on Cancel or failure
    // "Load SPM ANALYZE 3D map..." (32961): with the byte order of dialog 278.
    bool LoadSPMAnalyze3DMap(const std::string& hdrPath, const LoadingStatisticalMapValues& options);
    void OnLoadSPMAnalyze3DMap();

    // ---- VTC files (GyroluxDocVTC.cpp) --------------------------------------------
    // Writes the document's VTC in version 2 through a temporary file renamed
    // over the target; a linked VTC is copied from its open file. False with a
    // message.
    bool SaveVTC(const std::string& path);
    // Links the VTC (header read, file kept open); the document's VTC changes
    // only when the file was accepted. path is a name stored in
    // referringFile (a GLM or VOI file), resolved from that file
    // (app/core/ReferencedFile.h), or, without one, a name given now, read as
    // given.
    bool LoadVTC(const std::string& path, const std::string& referringFile = std::string());
    // A linked VTC into memory (nothing when none is linked).
    bool LoadDataOfReferencedVTC();
    // "Analysis > Link time course (VTC) file..." (32874): dialog 219, then LinkVTC.
    void OnLinkVTC();
    // Links, loads into memory or detaches as the dialog's values say.
    bool LinkVTC(const VTCFilesValues& values);
    // The protocol name of a version-2 VTC ("" for version 1 and on failure).
    std::string ReadVTCProtocolName(const std::string& path);
    // Opens the averaging VTC (its header only); 1 on success.
    int LoadVTCForAVG(const std::string& path);
    // The linked VTC's state as the document information shows it.
    bool HasLinkedVTC() const { return m_bVTCLinked && m_pVTCFile && m_pVTCFile->IsOpen(); }

    // Overlay look-up table: refills the three intensity ramps (and their copy)
    // from the gains, the contrast angle and the brightness offset.
    void ComputeIntensityRamps();
    // Sets the 20 map colours to their defaults.
    void SetDefaultMapColors();

    // Called by the destructor for every window the view registered; a window
    // clears its reference to the document when asked.
    std::vector<QPointer<QWidget>> m_aDocWindows;  // group 12

    // =======================================================================
    // 1. Identity and paths
    std::string m_strFMRPath;
    std::string m_strFileName;
    std::string m_strProjectFolder;  // with the trailing '/'; empty when none
    std::string m_strDataType;       // ".fmr", ".vmr", ".amr", ".bmp", ".slc", ".ima"; "" none
    std::string m_strWizardFolder;
    std::string m_strLinkedName;

    // 2. FMR project header
    int m_nFileVersion = -1;
    int m_nVolumes = 0;
    int m_nSlices = 0;
    int m_nSkippedVolumes = 0;
    int m_nLegacyValue1 = 0;
    int m_nLegacyValue2 = 0;
    std::string m_strPrefix;
    float m_fTR = 3000.0f;
    float m_fInterSliceTime = 100.0f;
    int m_bTimeResolutionVerified = 0;
    int m_nDimX = 0;
    int m_nDimY = 0;
    int m_nDimZ = 0;
    std::string m_strLoadAMRFile;
    int m_bShowAMRFile = 0;
    int m_nImageIndex = 0;
    // The 2D movie tool's display state: the automatic intensity window of
    // each image (off: the 2D view keeps the window it had), and the lags of
    // a cross-correlation map shown while a lag movie runs (none while
    // m_nLagWindowTo < m_nLagWindowFrom: the overlay's lag range holds).
    int m_bAutoImageScaling = 1;
    int m_nLagWindowFrom = 0;
    int m_nLagWindowTo = -1;
    // The lags of a lag map the 2D view shows: the movie's lag window while
    // one is set, else the overlay's range.
    int ShownLagMin() const { return m_nLagWindowTo >= m_nLagWindowFrom ? m_nLagWindowFrom : m_nLagRangeMin; }
    int ShownLagMax() const { return m_nLagWindowTo >= m_nLagWindowFrom ? m_nLagWindowTo : m_nLagRangeMax; }
    // The 3D path movie's marks: half-length of their crosses at zoom 1.
    int m_nCursorSize = 10;
    int m_nLayoutColumns = 1;
    int m_nLayoutRows = 1;
    int m_nZoomLevel = 1;
    int m_nLayoutStep = 1;
    int m_nLayoutStepShown = 1;
    int m_bShowBorder = 1;
    int m_bShowColorBar = 1;
    int m_nProtocolVersion = 2;
    float m_fInplaneResolutionX = 3.0f;
    float m_fInplaneResolutionY = 3.0f;
    float m_fSliceThickness = 5.0f;
    float m_fSliceGap = 0.0f;
    float m_fSliceDistance = 5.0f;
    int m_bVoxelResolutionVerified = 0;
    int m_bFMRLoaded = 0;
    int m_bFirstVolumeProject = 0;  // the wizard's first-volume project

    // 2a. Secondary FMR project
    int m_nSecondaryFMRFileVersion = -1;
    int m_nSecondaryFMRVolumes = 0;
    int m_nSecondaryFMRSlices = 0;
    int m_nSecondaryFMRSkippedVolumes = 0;
    int m_nSecondaryFMRDimX = 0;
    int m_nSecondaryFMRDimY = 0;
    int m_bSecondaryFMRShowAMRFile = 0;
    int m_nSecondaryFMRLayoutColumns = 0;
    int m_nSecondaryFMRLayoutRows = 0;
    int m_nSecondaryFMRZoomLevel = 0;
    int m_nSecondaryFMRProtocolVersion = 0;
    int m_bSecondaryFMRTimeResolutionVerified = 0;
    int m_bSecondaryFMRVoxelResolutionVerified = 0;
    float m_fSecondaryFMRTR = 0.0f;
    float m_fSecondaryFMRInterSliceTime = 0.0f;
    float m_fSecondaryFMRInplaneResolutionX = 0.0f;
    float m_fSecondaryFMRInplaneResolutionY = 0.0f;
    float m_fSecondaryFMRSliceThickness = 0.0f;
    float m_fSecondaryFMRSliceGap = 0.0f;
    std::string m_strSecondaryFMRPrefix;
    std::string m_strSecondaryFMRLoadAMRFile;
    std::string m_strSecondaryFMRProtocol;
    std::string m_strSecondaryFMRPath;
    std::string m_strSecondaryFolder;  // folder of the secondary STC files
    std::string& m_strSecondaryFMRFolder = m_strSecondaryFolder;
    CDIB** m_ppSecondarySlices = nullptr;  // table of m_nSecondaryFMRSlices images
    int m_nSecondarySlicesCount = 0;

    // 3. Images and functional slice data (16-bit, m_nDimY rows of m_nDimX values)
    uint16_t* m_pCurrentImage = nullptr;
    uint16_t m_nImageMin = 0;
    uint16_t m_nImageMax = 0;
    double m_dImageMean = 0.0;
    double m_dImageSD = 0.0;
    double m_dImageSumSq = 0.0;
    int m_bUpdateImageStatistics = 1;
    int m_nImageCount = 0;
    uint16_t** m_ppSliceTimeCourse = nullptr;  // m_nSliceTimeCourseEntries images
    int m_nSliceTimeCourseEntries = 0;
    int m_nLoadedSlice = 0;
    uint16_t** m_ppMultiStudyVolumes = nullptr;
    int m_nMultiStudyVolumesEntries = 0;
    // The whole-run tables: every volume lies in one block of the bytes given
    // (AllocateFMRVolumes); free them with FreeFMRVolumes.
    uint16_t** m_ppFMRVolumes = nullptr;
    int m_nFMRVolumesEntries = 0;
    std::size_t m_nFMRVolumesBytes = 0;
    uint16_t** m_ppSecondaryFMRVolumes = nullptr;
    int m_nSecondaryFMRVolumesEntries = 0;
    std::size_t m_nSecondaryFMRVolumesBytes = 0;
    uint16_t* m_pSecondaryVolume = nullptr;
    CAMRSliceSlots m_apAMRSlices;  // a linked stack is decoded slot by slot when first read
    int m_nReferenceAMRSlices = 0;
    float* m_apMap2D1[256] = {};
    float* m_apMap2D2[256] = {};
    float* m_apMap2D3[256] = {};
    float* m_apMap2D4[256] = {};
    int32_t* m_apClusterSizes[256] = {};
    int m_bWriteImaHeader = 0;
    // Project creation of a slice stack: set while it shows the scanner images
    // one by one, with its table of 16-bit slice images for CopySliceToDIB.
    int m_bCreatingProject = 0;
    uint16_t** m_ppCreationSliceImages = nullptr;
    int m_nCreationSliceImages = 0;
    // The functional project referenced by a volume document (set by the 3D
    // volume tools): its slice count and Prefix (its columns and rows are
    // m_nMapSliceDimX and m_nMapSliceDimY of the map record).
    int m_nRefFMRSlices = 0;
    std::string m_strRefFMRPrefix;

    // 4. Anatomical volume
    unsigned char* m_pVMRData = nullptr;  // X x Y x Z, x fastest
    int m_nVMRVersion = 2;
    uint32_t m_aVMRHeader[17] = {};       // raw four-byte values of a version-2 file
    int m_bVMRHeaderFromFile = 0;         // 1: m_aVMRHeader holds version-2 values (read from a version-2 file, or made from slice positions)
    unsigned char* m_pByteMapLags = nullptr;
    int m_nByteMapMode = 0;
    int m_nLags = 1;
    unsigned char* m_pByteMap = nullptr;
    unsigned char* m_pByteMap2 = nullptr;  // second byte map of the old map format
    unsigned char* m_pSecondaryVMR = nullptr;
    int m_nLinkDirection = 0;
    int m_nLinkMode = 0;
    uint16_t* m_pV16Data = nullptr;
    std::string m_strV16File;  // the .v16 file m_pV16Data was loaded from or saved to (absolute; "" none)
    float m_fCursorX = 0.0f;
    float m_fCursorY = 0.0f;
    float m_fCursorZ = 0.0f;
    // Slice angles (degrees), fields of view and slicing mode (0 orthogonal,
    // 1 oblique 2D, 2 oblique 3D) set by the 3D volume tools.
    float m_fAngleTraCor = 0.0f;
    float m_fAngleTraSag = 0.0f;
    float m_fAngleSagCor = 0.0f;
    int m_nSlicingMode = 0;
    float m_fFOVX = 256.0f;
    float m_fFOVY = 256.0f;
    float m_fFOVZ = 256.0f;
    // The functional slice slab drawn into the volume (thickness and gap in mm).
    float m_fSlabThickness = 3.0f;
    float m_fSlabGap = 0.0f;
    int m_nSlabSlices = 1;
    int m_nSlabShownSlice = 1;  // 1-based
    int m_bShowFMRSlice = 0;
    // The cursor cross (pixels) and the slice lines of the volume view.
    int m_bShowCross = 1;
    int m_bShowSliceLines = 1;
    int m_bShowRefLabels = 1;  // orientation titles and letters
    int m_nCrossLength = 256;
    int m_nCrossGap = 10;
    int m_nCrossThickness = 1;
    int m_nLineThickness = 1;
    QPointer<QWidget> m_p3DToolsFrame;
    int m_aLandmarks[8][3] = {{128, 128, 128}, {151, 128, 128}, {58, 128, 128},  {230, 128, 128},
                              {128, 54, 128},  {128, 170, 128}, {128, 128, 196}, {128, 128, 60}};

    // 4a. What the 3D volume tools set (C3DPropertySheet::ApplyToDocument copies
    // its pages into these; the 2D view and its renderers read them).
    // Cleared by ApplyToDocument before it repaints, set by every draw of the
    // 2D view: while set, a draw shows the cursor and angles in the tools.
    int m_bRefreshToolsOnDraw = 1;
    int m_bTrilinearInterpolation = 1;  // samplers of the oblique reslicing
    int m_bSincInterpolation = 0;
    int m_nSincRadius = 3;
    int m_bAverageSlabThickness = 0;
    int m_bShowSliceBorder = 1;
    int m_bShowFullTalGrid = 0;
    int m_bShowPartialTalGrid = 0;
    // The volume renderers: look-at point (voxels), extra rotation, smoothing.
    int m_nLookAtX = 0, m_nLookAtY = 0, m_nLookAtZ = 0;
    float m_fRenderRotation = 0.0f;
    int m_bSmoothGradients = 1;
    // The plane of the oblique reslicing and of the realignment display.
    int m_bShowSag = 1, m_bShowTra = 0, m_bShowCor = 0;
    int m_bTalLandmarksSet = 0;      // m_aLandmarks were set by the user
    int m_nCoordinateSystem = 0;     // slice positions: 1 DICOM convention, 2 Numaris 3 (Siemens images)
    int m_nRefFMRVolumes = 0;        // volumes of the referenced functional project
    // The reference volume of the 3D-3D alignment in m_pSecondaryVMR (its name
    // is m_strLinkedName): its own third size (the buffer holds at least
    // m_nDimZ slices) and its file.
    int m_nSecondaryDimZ = 0;
    std::string m_strSecondaryVMRPath;
    int m_bSecondaryVMRModified = 0;   // the secondary volume has unsaved edits
    gy::HeldFileStamp m_secondaryFile;  // the file the secondary volume was read from or saved to
    // The document's own file as it was read or last saved (device, inode,
    // size, time): a save over it checks that it is still that file.
    gy::HeldFileStamp m_heldFile;
    // Why the last save was refused ("" when it was not): for a script's caller.
    std::string m_strSaveRefusal;
    // Requests of the tools' Spatial Transf page, carried out by the next
    // render of the 2D view in the "Oblique 2D" slicing mode or by the
    // transformation they name; whoever carries a request out clears its flag.
    std::string m_strExportFile;
    int m_bTransformVMRRequest = 0;
    int m_bReplaceVMR = 0;
    int m_bTransformVMPRequest = 0;
    int m_bInverseTransform = 0;
    int m_bExportAMRRequest = 0;
    int m_bExportDICOMRequest = 0;
    int m_bBuildFromSlicesRequest = 0;
    int m_bCreate3DMapRequest = 0;
    std::string m_strCreate3DMapFile;
    int m_bAMRToVMRRequest = 0;
    std::string m_strAMRToVMRFile;

    // 5. Volume time course
    uint16_t* m_pVTCData = nullptr;
    std::string m_strVTCFile;
    std::string m_strVTCSourceFMR;
    int m_bVTCLinked = 0;
    std::unique_ptr<gy::VtcLinkedFile> m_pVTCFile;     // the linked file, held open
    std::unique_ptr<gy::VtcLinkedFile> m_pAvgVTCFile;  // the averaging VTC, held open
    int m_nVTCVersion = 2;
    int m_nVTCHeaderSize = 0;  // the offset of the data block of the VTC read
    int m_bVTCInTalSpace = 0;
    std::string m_strGLMFile;  // the GLM file loaded (the names of its studies are resolved from it)
    std::string m_strROIGLMDesignFile;  // the design file of the ROI GLM fit (the ROI window's Options)
    // The interval lists of the t-test ("from - to"): groups 1 and 2 of tests 1 and 2.
    std::vector<std::string> m_aTTestIntervals[4];
    int m_nAvgVTCVolumes = 0, m_nAvgVTCResolution = 0, m_nAvgVTCHeaderSize = 0, m_nAvgVTCVersion = 0;
    int m_nAvgVTCXStart = 0, m_nAvgVTCXEnd = 0, m_nAvgVTCYStart = 0, m_nAvgVTCYEnd = 0, m_nAvgVTCZStart = 0,
        m_nAvgVTCZEnd = 0;
    float m_fAvgVTCTR = 0.0f;
    std::string m_strAvgVTCProtocol;
    int m_nVTCVolumes = 0;
    int m_nVTCResolution = 0;
    int m_nVTCXStart = 57, m_nVTCXEnd = 231, m_nVTCYStart = 52, m_nVTCYEnd = 172, m_nVTCZStart = 59,
        m_nVTCZEnd = 197;
    int m_nTalXStart = 57, m_nTalXEnd = 231, m_nTalYStart = 52, m_nTalYEnd = 172, m_nTalZStart = 59,
        m_nTalZEnd = 197;

    // 6. Statistical maps (the map record)
    float* m_pMap3D = nullptr;
    int m_nMapXStart = 4096, m_nMapXEnd = 0, m_nMapYStart = 4096, m_nMapYEnd = 0, m_nMapZStart = 4096,
        m_nMapZEnd = 0;
    int m_nMaps = 0;
    int m_nMapType = 1;
    int m_nMapResolution = 0;
    int m_nMapDF1 = 0;
    int m_nMapDF2 = 0;
    // The number of voxels the computed 3D map tested, for the Bonferroni-
    // corrected p of its legend (0: none; map files do not hold it).
    int m_nMapComparisons = 0;
    float m_fMapThresholdMin = 0.4f;
    float m_fMapThresholdMax = 0.8f;
    int m_nClusterSize = 6;
    int m_nMaxClusterSize = 100;
    int m_nLagRangeMin = 0;
    int m_nLagRangeMax = 0;
    std::vector<std::string> m_astrMapNames;
    std::string m_strMap3DFile;
    std::string m_strByteMapFile;
    int m_nSavedMapDimX = 0, m_nSavedMapDimY = 0, m_nSavedMapDimZ = 0;
    int m_nClusters = 0;
    int m_nMapSlices = 0;
    int m_nLoaded2DMaps = 0;
    std::string m_strMap2DFile1 = "<untitled>", m_strMap2DFile2 = "<untitled>",
                m_strMap2DFile3 = "<untitled>", m_strMap2DFile4 = "<untitled>";
    std::string m_strMap2DName1 = "<untitled>", m_strMap2DName2, m_strMap2DName3, m_strMap2DName4;
    // The files the 2D maps 1 to 4 were read from or map 1 saved to (absolute; "" none).
    std::string m_astrMap2DRead[4];
    std::string m_strLegendMapName;
    int m_bShowMap1 = 0, m_bShowMap2 = 0, m_bShowMap3 = 0, m_bShowMap4 = 0;
    QPointer<QWidget> m_pOverlayMapsDlg;
    int m_nMaps3DPresent = 0;
    // Overlay state (Analysis > Overlay maps...).
    int m_bShowPositive = 1;
    int m_bShowNegative = 1;
    int m_bShowClusterBorders3D = 0;
    int m_bLagShowCorrelation = 0;  // lag maps coloured by their correlation values
    int m_nMaps2DSelected = 0;
    int m_nMaps3DSelected = 0;
    int m_nMapSliceDimX = 0;  // image size of the functional project a volume's slice maps come from
    int m_nMapSliceDimY = 0;
    // Map display of a volume (the volume tools set these).
    int m_bShow3DMap = 0;     // the map shown as the volume
    int m_bShow3DRef = 0;
    int m_bOverlay3DMap = 0;  // the map drawn over the anatomy
    int m_bByteMapsByMinimum = 0;
    int m_bMapIntersection = 0;  // two byte maps: only their overlap
    int m_bColorClustersByIndex = 0;
    int m_nFourthQuadrantMode = 0;  // 0 none, 1 reslicing, 2 secondary or oblique slice
    int m_bShowSecondarySliceZ = 0, m_bShowSecondarySliceY = 0, m_bShowSecondarySliceX = 0;
    // The 3D clusters held for drawing (m_nClusters slots of x, y, z, byte quadruples).
    std::vector<std::vector<uint32_t>> m_aClusterVoxels;
    std::vector<int> m_anClusterSize;
    int m_nCurrentCluster = 0;
    int m_bClusterAppend = 0, m_bClusterAppendLimited = 0, m_bROIAddToWindow = 0;
    float* m_apMapWork[4] = {};       // float work buffers of the map routines
    float* m_pMapWorkFloat = nullptr;

    // 7. Look-up tables
    unsigned char m_OverlayLUT[1416] = {};
    float m_fGainR = 1.0f;
    float m_fGainG = 1.0f;
    float m_fGainB = 1.0f;
    int m_nContrastAngle = 45;
    int m_nBrightnessOffset = 0;

    // 8. Stimulation protocol: the members of GyStimulationProtocol, and
    // its window.
    QPointer<QWidget> m_pProtocolWindow;
    // The protocol as its .prt file holds it (a digest of the file's text,
    // taken when it was read or saved; 0 with no file): a protocol that
    // differs from it has unsaved changes. The file's identity then.
    std::uint64_t m_nProtocolSavedDigest = 0;
    int m_bProtocolDigestSet = 0;
    gy::HeldFileStamp m_protocolHeld;
    // The open correlation and single-study GLM dialogs (null when closed),
    // whose time courses the .rtc load and save commands move, and the name
    // of the reference time course.
    QPointer<QWidget> m_pCorrelationDlg;
    QPointer<QWidget> m_pGLMDlg;
    QPointer<QWidget> m_pTTestDlg;  // the open t-test dialog (null when closed)
    std::string m_strReferenceName = "<untitled>";
    // The correlation and t-test maps (statistics/maps/): the command's kind,
    // the lag search, the intensity rule, the reference accepted last and the
    // name of the reference of the last map.
    int m_bRankOrder = 0;
    int m_bCrossCorrelation = 0;
    int m_nIntensityThreshold = 100;
    gy::ReferenceCourse m_pReferenceTC;  // a value per volume, or none (left out)
    std::string m_strLastReferenceName = "<untitled>";
    int m_bKSTest = 0;
    float m_fTTestThreshold1 = 0.0f;
    float m_fTTestThreshold2 = 0.1f;

    // 9. Display state of the data set
    // Text labels: m_nTextLabels labels, each with its text and 7 ints at 7 x i
    // (slice, text point x and y, a volume label's position along the first
    // index, seed point x, y and z). Colours are 0x00BBGGRR.
    int m_nTextLabels = 0;
    std::vector<std::string> m_astrTextLabels;
    std::vector<int> m_anTextLabelPoints;
    std::string m_strLabelFontName = "Arial";
    uint32_t m_crLabelFontColor = 0xFFFFFF;  // white; also the colour of the map legend
    int m_nLabelFontHeight = 14;
    int m_nLabelFontWeight = 700;
    uint32_t m_crLabelPenColor = 0x00FFFF;  // yellow
    int m_nLabelPenWidth = 1;
    int m_bDragLabelText = 0;  // the dragged label moves its text point (else its seed point)
    // The 2D view's mouse tools: painting into the volume (set by the volume
    // tools' segmentation page), the text-label tool (its document command),
    // the label being dragged, the ROI pixels that passed the map test, the
    // modes of the ROI time-course windows and the joining of seed clusters.
    int m_bPaintMode = 0;
    int m_nPaintValue = 0;
    int m_nBrushSize = 1;  // the brush's half-size plus one
    int m_bFlatBrush = 0;  // paint in the clicked plane only
    // The same painting members under the names of the volume tools'
    // segmentation page ("New val:" is the painted byte).
    int& m_nDrawValue = m_nPaintValue;
    int& m_nDrawSize = m_nBrushSize;
    int& m_bDrawWithMouse = m_bPaintMode;
    int m_bTextLabelTool = 0;  // the left mouse button places text labels
    CSpriteList m_Labels;      // extra bitmaps over the view, by z order
    int m_nDraggedLabel = -1;
    int m_nSignificantPixels = 0;
    int m_bROINewWindow = 0;
    int m_nROILastCourse = 0;
    int m_bJoinClusters = 0;
    // A volume's slice-wise 2D maps shown on it (the O key), and their display mode.
    int m_bShowSliceMapsOnVolume = 0;
    int m_nSliceMapsDisplayMode = 0;
    int m_bInterpolateGLMVMPs = 1;
    int m_bNegativeBetaContribs = 0;
    int m_bSetHighBitToZero = 1;
    std::string m_strDefaultVOIFile = "<none>";
    // VOI definitions (document/formats/VoiFile.h): the VOI file worked on,
    // its coordinate system, its VOI names and VTC list as listed last, the
    // voxels of the VOI loaded last (x, y, z triples as in the file) and the
    // voxel counts of the clusters written last.
    std::string m_strVOIFile;
    int m_bVOITalairach = 1;
    int m_bVOISignificantOnly = 0;
    int m_nVOIs = 0;
    int m_nVOIVoxels = 0;
    std::vector<std::string> m_astrVOINames;
    std::vector<std::string> m_astrVOIVTCs;
    std::vector<int> m_aVOIVoxels;
    std::vector<int> m_aVOIVoxelCounts;
    int m_nSavedSpreadX = 10, m_nSavedSpreadY = 10, m_nSavedSpreadZ = 10;
    int m_nSavedInterpolateGLMVMPs = 1;
    int m_bRecordCursorPath = 0;
    int m_nCursorPathFrames = 0;
    std::vector<unsigned> m_aCursorPath;
    std::vector<std::vector<unsigned>> m_aWorkArrays;  // 100 arrays of 500 entries
    std::vector<int> m_aWorkInts;                     // 1000 zeroed entries

    // 10. GLM data (the statistics subsystem owns their meaning): the fitted
    // model with its contrast table and overlay options, the single-study
    // design it was made from, and the map stack (m_GLM.MapCount() maps of
    // m_GLM.voxels floats).
    gy::GlmState m_GLM;
    gy::GlmDesignState m_GLMDesign;
    float* m_pGLMMaps = nullptr;
    // The multi-study definition that scripts assemble, the joined predictor
    // names of each study's design matrix, and the .glm its fit writes.
    gy::MultiStudyDefinition m_MultiStudyDef{
        .zTransformation = 1, .separation = 0, .studyFiles = {}, .designFiles = {}, .definitionFile = {}};
    std::vector<std::string> m_astrMDMPredictorNames;
    std::string m_strMultiStudyGLMFile;
    // A GLM fitted here and not saved since (loading or saving a .glm file
    // clears it), and maps computed by an analysis (correlation, t-test)
    // and not saved since: a close asks to save them.
    int m_bGLMUnsaved = 0;
    int m_bMapsUnsaved = 0;
    // Sets or clears the computed maps' unsaved state (the windows hear of it).
    void SetMapsUnsaved(bool unsaved);
    int m_bICALoaded = 0;  // the GLM map stack holds ICA components
    // The largest absolute component value the component maps have met
    // (raised only); the z scale of ICA maps in the legend and the readout.
    float m_fMaxICAValue = 0.0f;

    // 11. Surface link
    int m_bSurfaceWindowLinked = 0;
    COpenGLView* m_pSurfaceView = nullptr;

    // The document's automation object while one exists (written only by the
    // automation objects). It holds no reference: the object lives as long as
    // its clients hold it, and it answers "unexpected" once the document is gone.
    std::weak_ptr<void> m_pAutomation;

    // 12. Slice geometry of a scanner series: the scanner readers fill it for
    // the first image (slot 1) and the last image (slot 2); project creation
    // writes it into the slice position file (mm, direction cosines).
    int m_nPosSlot = 0;  // 0 none, 1 first image, 2 last image
    int m_bPosValid = 0;  // the last image's position was read
    double m_dPosFirstSlice[3] = {0.0, 0.0, 0.0};
    double m_dPosLastSlice[3] = {0.0, 0.0, 0.0};
    double m_dPosRowDir[3] = {0.0, 0.0, 0.0};
    double m_dPosColDir[3] = {0.0, 0.0, 0.0};
    double m_dPosNormal[3] = {0.0, 0.0, 0.0};
    float m_fPosFoVRows = 0.0f;
    float m_fPosFoVCols = 0.0f;
    double m_dPosSliceThickness = 0.0;
    double m_dPosSliceGap = -1.0;  // -1.0 until known
    std::string m_strTargetFolder;    // folder of a project being created (header text files go there)
    std::string m_strReaderFileType;  // source type of the images being read for a project

    // 13. Creation settings of a project made from scanner images (the values
    // of the Create Project dialog) and the state of the creation.
    int m_bCreateFMR = 0, m_bCreateVMR = 0, m_bCreateAMR = 0;
    int m_nCreateSlices = 0;
    int m_nSkipVolumes = 0;
    int m_nCreateVolumes = 0;  // without the skipped volumes
    int m_nFirstFileNumber = 1;
    int m_nFirstVolumeNumber = 1;
    int m_nSourceResX = 0, m_nSourceResY = 0;
    int m_nMosaicSliceResX = 64, m_nMosaicSliceResY = 64;
    int m_bMosaic = 0;
    int m_nVolsInImage = 1;
    int m_nBytesPerPixel = 2;
    int m_nFileNumberDigits = 0, m_nVolumeNumberDigits = 0;
    std::string m_strSourcePrefix;
    std::string m_strDelimiter;
    std::string m_strSourceExtension;
    std::string m_strSTCPrefix;
    std::string m_strSourceType;
    std::string m_strSourceFolder;
    int m_bSwapBytes = 0;
    int m_bDeleteSourceFiles = 0;
    int m_bContinuousMode = 0;
    int m_bFixedVolumeNumber = 0;
    int m_bImageNumberPerVolume = 0;
    int m_bSlicesTimesTime = 0;
    int m_bAdjustAxes = 0;
    int m_bCreatePseudoAMR = 0;
    std::string m_strFirstSourceFile;
    int m_bAnalyzeSliceFiles = 0, m_bAnalyze4D = 0;
    int m_nFirstVolumeProjectVolumes = 0;  // images of one slice of the main project's run
    int m_nCreateFailed = 0;               // 1 when no project was made
    std::string m_strCreateCaption = " Creating Project..";  // of the task's Computing dialog
    int m_bCreatingAMR = 0;
    // Scaling of 32-bit raw images and the GE plane code of the first image.
    int m_bRawMaxPerImage = 1;
    uint32_t m_nRawMinInt = 0, m_nRawMaxInt = 0;
    float m_fRawMinFloat = 0.0f, m_fRawMaxFloat = 0.0f;
    char m_cGEPlaneCode = 0;
    // Central-box statistics of a created volume (16-bit values).
    int m_nVMRMinValue = 0, m_nVMRMaxValue = 0, m_nVMRMedianValue = 0;
    // The creation task's work (set while a creation runs).
    std::shared_ptr<ProjectCreationJob> m_pCreationJob;
    // Talairach tools: the landmarks under the name of the volume tools, and
    // the region-growing box ("Max cluster range" of the Talairach page) as the
    // spread values this document puts back into the settings when it goes.
    int (&m_anTalLandmarks)[8][3] = m_aLandmarks;
    int& m_nSpreadX = m_nSavedSpreadX;
    int& m_nSpreadY = m_nSavedSpreadY;
    int& m_nSpreadZ = m_nSavedSpreadZ;
    // The functional slab drawn over the volume (set when a .trf is loaded).
    int m_bShowSlabOverlay = 0;
    // 12. Reslicing of the volume display (the fourth quadrant in the "Oblique
    // 2D" slicing mode) and its exports: the whole resliced volume and
    // Talairach space (requests served by the next reslicing render, which
    // clears them; the whole volume goes to m_strExportFile), the volume's
    // sign convention, the coordinate tables of the last oblique slice (256 x
    // 256 voxel indices each, -1 where nothing was sampled), and the DICOM
    // series export: prefix, extension, template, export folder and the
    // position texts kept from image 1.
    int m_bResliceWholeVolume = 0;
    int m_bResliceTalairachSpace = 0;
    int m_bResliceSignConvention = 0;
    std::vector<int16_t> m_aResliceTableX, m_aResliceTableY, m_aResliceTableZ;
    std::string m_strDicomPrefix = "Dicom-";
    std::string m_strDicomExtension = "dcm";
    std::string m_strDicomTemplate;
    std::string m_strDicomExportDirectory;
    std::string m_strDicomPosPrefix;
    std::string m_strDicomPosZ;

    // 16-bit volume tools and secondary volume files: the statistics of the
    // central block of m_pV16Data that the 16 -> 8 bit conversion uses (made
    // when the 16-bit volume is loaded, inverted or corrected), and the file
    // name of the secondary volume (shown in the title) under its own name.
    int m_nV16Min = 0;
    int m_nV16Max = 0;
    int m_nV16Median = 0;
    std::string& m_strSecondaryVMRName = m_strLinkedName;

    // Contrast and brightness dialog (with m_nContrastAngle, m_nBrightnessOffset
    // and the gains above): the shift of the grey ramp, the switch to the grey
    // table last read from an .ilt file, and that table (red, green and blue
    // planes of 226 entries). The grey planes of m_OverlayLUT's first 738 bytes
    // are the table shown; its last 678 bytes the second grey table of the
    // two-volume display.
    int m_nPaletteShift = 0;
    int m_bUseLoadedLUT = 0;
    unsigned char m_LoadedLUT[678] = {};

    // 14. Region time courses: the open ROI time-course windows (oldest
    // first) and the .avg and .rtc names a new window starts with.
    std::vector<QPointer<QWidget>> m_apTimeCourseWindows;
    std::string m_strROIAvgFile = "temp.avg";
    std::string m_strROIReferenceFile;

    // 15. Volume filters and segmentation options: the smoothing of lag maps
    // by the Gaussian and sigma filters (0 lags kept, 1 linear, 2 on a
    // circle; m_bLagKeepR: the correlation parts are not smoothed), the
    // checking mode of two segmentations (0 off, 1 segment, 2 border as
    // foreground) and mouse drawing in the shown plane only.
    int m_nLagSmoothing = 1;
    int m_bLagKeepR = 0;
    int m_nSegCheckMode = 0;
    int m_bInPlane = 0;
    // ---- VTC creation (volume/vtc/VtcCreationTask.cpp) ----------------------------------
    // The mode of the last run (1 alignment, 2 with the AC-PC file, 3 Talairach),
    // its resolution, threshold and box (anatomical voxels, end exclusive; the
    // adjusted box after a run), the Talairach box and the two .trf files.
    int m_nVTCCreationMode = 1;
    int m_nTargetResolution = 3;
    int m_bFixedTargetBox = 0;
    float m_fTargetThreshold = 0.0f;
    int m_nTargetXStart = 0, m_nTargetXEnd = 256, m_nTargetYStart = 0, m_nTargetYEnd = 256, m_nTargetZStart = 0,
        m_nTargetZEnd = 256;
    int m_nTalBoxXStart = 57, m_nTalBoxXEnd = 231, m_nTalBoxYStart = 52, m_nTalBoxYEnd = 172, m_nTalBoxZStart = 59,
        m_nTalBoxZEnd = 197;
    std::string m_str2D3DTrfPath;
    std::string m_strACPCTrfPath;
    // The .trf and .tal files read last into the volume tools (absolute; "" none).
    std::string m_strTrfFileRead;
    std::string m_strTalFileRead;

    // 16. Cortex masks over the VTC grid (volume/cortex/CortexMaskDocument.h): one
    // 16-bit cell per grid voxel (235 a mask voxel), the grid it covers, the
    // voxel count of the last load, the mask file of the cortex-based
    // statistics and its switch, and the files chosen for combining.
    std::vector<uint16_t> m_pCortexMask;
    int m_nMaskResolution = 0, m_nMaskXStart = 0, m_nMaskXEnd = 0, m_nMaskYStart = 0, m_nMaskYEnd = 0,
        m_nMaskZStart = 0, m_nMaskZEnd = 0;
    int m_nMaskVoxels = 0;
    std::string m_strCortexMaskFile;
    bool m_bUseCortexMask = false;
    std::vector<std::string> m_astrMaskFiles;
    int m_nMaskFiles = 0;

    // 17. Preprocessing parameters (preprocessing/): written by the
    // preprocessing commands and scripts before a step is posted, read by the
    // step's task. m_strNewPrefix names the slice files an FMR step writes, in
    // the project folder. Slice scan time correction: the acquisition order
    // (exactly one direction; "Interleaved" starts with the first slice of the
    // direction, "Interleaved 2" with the second) and the interpolation (1
    // windowed sinc, 0 linear). Gaussian smoothing: the mode (1 spatial, 2
    // temporal), the 3D switch of runs, the FWHMs of runs in pixels along x, y
    // and slices, the spatial FWHM of VTCs in voxels and the temporal FWHM in
    // volumes. Frequency-domain filters: the scale and limit of the spatial
    // forms (runs: the frequency index the Gaussian weighting is centred on and
    // the limit its width comes from; VTCs: the high-pass and the low-pass
    // limit) and the temporal cut-offs in cycles per time course.
    std::string m_strNewPrefix;
    // The file name (in the project folder) of the FMR project the last
    // script-run preprocessing step wrote; its slice prefix is m_strNewPrefix.
    std::string m_strPreprocessedFMRFile;
    int m_bScanAscending = 1;
    int m_bScanDescending = 0;
    int m_bScanInterleaved = 1;
    int m_bScanInterleaved2 = 0;
    int m_bSincSliceTiming = 1;
    int m_nGaussianMode = 1;
    int m_b3DSmoothing = 0;
    float m_fSpatialGaussFWHM[3] = {0.0f, 0.0f, 0.0f};
    float m_fSpatialFWHM = 0.0f;
    float m_fTemporalGaussFWHM = 0.0f;
    float m_fSpatialFFTScale = 1.0f;
    float m_fSpatialFFTLimit = 0.0f;
    // The Gaussian smoothing in frequency domain: its FWHM in pixels along x,
    // y and slices of a run (in voxels, [0], of a VTC); 0 when the limits
    // above weight the spectrum instead.
    float m_fSpatialFFTGaussFWHM[3] = {0.0f, 0.0f, 0.0f};
    float m_fHighPassCycles = 0.0f;
    float m_fLowPassCycles = 0.0f;
    // 3D motion correction of runs and VTCs: the reference volume (0-based),
    // the iteration limit of one fit, the intensity a voxel must exceed in
    // the reference and the resampled volume, the fit's voxel steps of runs
    // (x, y, slices) and of VTCs (1 or 2), the start of each run fit from 0.9
    // times the previous volume's parameters, the verbose log, the check
    // movies; the fitted parameters of the last run (six traces of
    // m_nVolumes values) and the parameter plot window. The interpolation is
    // m_bSincInterpolation / m_bTrilinearInterpolation.
    int m_nReferenceVolume = 0;
    int m_nMaxLevMarqIterations = 100;
    int m_nMotionIntensityThreshold = 100;
    int m_anSamplingStep[3] = {1, 1, 1};
    int m_nVTCSamplingStep = 1;
    // The intra-session alignment: the target run (.fmr or .vtc) and the
    // sources, full paths in the order they were added.
    std::string m_strAlignTarget;
    std::vector<std::string> m_astrAlignSources;
    int m_bStartWithLastParams = 1;
    int m_bExtendedLog = 0;
    int m_bMotionMovies = 0;
    std::vector<float> m_apMotionParameters[6];
    QPointer<QWidget> m_pMotionPlot;

private:
    // Takes the result of a finished creation job over (user-interface thread).
    void ApplyCreationResult(ProjectCreationJob& job);

    // Frees the table of slice time courses with every entry in it.
    void FreeSliceTimeCourses();
    // Frees the 2D maps and the cluster sizes of every slice.
    void Free2DMaps();

    bool LoadFMRProject();
    bool ReadFirstVolumeImages(const std::string& folder, const std::string& prefix, int slices, int rows, int columns,
                               std::vector<std::vector<uint16_t>>& images, int& low, int& high);
    bool SaveAMRFlipped(const std::string& path, bool bHorizontally);
    void FreeAllBuffers();
    void SplitPath(const std::string& path);  // file name, folder and kind from a path
    void CloseRegisteredWindows();
    bool EditSTCImages(const ImageEdit& edit, bool bWaitCursor);
    bool EditAMRImages(const ImageEdit& edit);
    // The layout step of a tool-bar button, or the layout dialog with Shift held.
    void StepLayout(void (*step)(CGyroluxDoc&));
    void StepMapThreshold(bool bUp);
};

// The document of a command target or framework document, or null.
CGyroluxDoc* AsGyroluxDoc(CDocument* pDoc);
