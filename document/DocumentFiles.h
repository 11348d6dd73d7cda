#pragma once
// The files a document reads its data from or holds in memory, for the
// writers that take an output's name from a caller (a script, a file prompt)
// and the writers of fixed-name side files: an output that is one of them is
// refused before anything is written, also through a link or another
// spelling of the path (platform/FileIdentity.h).

#include "platform/FileIdentity.h"
#include "platform/Hook.h"

#include <string>
#include <vector>

class CGyroluxDoc;

// The document's files by kind, to leave out of the list the ones that a
// writer writes as itself (a save writes the document's own file, a protocol
// save the linked protocol).
enum DocumentFileKind : unsigned {
    kDocOwnFile = 1u,          // the project, volume or slice stack file the document is
    kDocSliceFiles = 2u,       // the slice files of a functional project
    kDocLinkedStack = 4u,      // the slice stack a functional project links
    kDocVtc = 8u,              // the linked VTC (read while it is shown) and the averaging VTC
    kDocProtocol = 16u,        // the linked stimulation protocol
    kDocReferenceVolume = 32u, // the reference volume of the 3D-3D alignment
    kDocDesignMatrix = 64u,    // the single-study design matrix file loaded or saved
    kDocGLM = 128u,            // the GLM (or ICA) file loaded or last saved, while its maps are held
    kDocGLMSources = 256u,     // the studies and design files the GLM held was computed from
    kDocMultiStudyFile = 512u, // the multi-study definition file loaded or saved
    kDocMultiStudies = 1024u,  // the studies and design files of the multi-study definition
    kDocCortexMask = 2048u,    // the cortex mask while cortex-based statistics use it
    kDocMeshFiles = 4096u,     // the surface window's meshes (their files, the linked mesh's)
    kDocSurfaceMaps = 8192u,   // the map files the surface maps of the window's meshes were read from
    kDocSurfaceObjects = 16384u, // the window's fibres, positions of interest, points and dipoles
    kDoc3DMaps = 32768u,       // the .vmp or byte-map file the 3D map was loaded from or saved to
    kDoc2DMaps = 65536u,       // the .map (or imported) files of the 2D maps 1 to 4
    kDocVOIFile = 131072u,     // the VOI file whose VOIs or voxels are held
    kDocTrfFile = 262144u,     // the .trf file read last into the volume tools
    kDocTalFile = 524288u,     // the .tal file read last into the volume tools
    kDocV16File = 1048576u,    // the 16-bit volume loaded or saved
    kDocSphereMaps = 2097152u, // the sphere maps (.shm) of the surface window
    kDocSphereMapping = 4194304u, // the sphere mapping (.smm) between the window's two meshes
};
constexpr unsigned kDocAllFiles = (kDocSphereMapping << 1) - 1u;  // every kind above

// A file a window of the document holds, with its kind (one of the window
// kinds above).
struct HeldInputFile {
    unsigned kind = 0;
    InputFile file;
};
// The files the document's windows hold (filled by the surface module:
// the meshes, maps and objects of its surface window); they join the
// document's own in DocumentInputFiles.
extern GyHook<void(const CGyroluxDoc&, std::vector<HeldInputFile>&)> g_hookWindowInputFiles;

// The document's files and those its windows hold, less the kinds in
// leaveOut: the one list of inputs of the output check. Names without a
// folder are taken in the project folder, as the document reads them.
std::vector<InputFile> DocumentInputFiles(const CGyroluxDoc& doc, unsigned leaveOut = 0);

// The slice files 1 .. slices of a functional project.
std::vector<InputFile> RunSliceFiles(const std::string& folder, const std::string& prefix, int slices);

// The files every open document holds (DocumentInputFiles of each), for a
// writer that is given no document, or whose output must not replace a file
// another open document holds either (the averaging of data sets, the
// cortex-based ICA).
std::vector<InputFile> OpenDocumentsInputFiles();

// "" when the output names none of the document's files (less leaveOut) and
// none of the operation's other inputs, or when it names a file of leaveOut
// (the writer's own, which may also be another of them); else the refusal
// (OutputOverInputMessage).
std::string DocumentOutputOverInput(const CGyroluxDoc& doc, const std::string& output, const std::string& operation,
                                    const std::vector<InputFile>& more = {}, unsigned leaveOut = 0);

// The same check for a writer that reports in a message box: true when the
// output may be written; false after the refusal was shown.
bool OutputKeepsInputs(const CGyroluxDoc& doc, const std::string& output, const std::string& operation,
                       const std::vector<InputFile>& more = {}, unsigned leaveOut = 0);
