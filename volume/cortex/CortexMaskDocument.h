#pragma once
// Cortex masks on a volume document: the mask sampled from the surface
// window's meshes over the VTC grid (written as a .msk file and shown over
// the anatomy as the secondary volume "CortexMaskOverVTC.vmr"), loading the
// mask of the cortex-based statistics, merging and writing mask files, and
// combining the masks of several subjects (Analysis > Combine cortex-based
// masks...).
//
// The surface window gathers its meshes (vertex positions, normals and
// colour codes, or those of its reference mesh while that setting is on) and
// its depth range into a CortexMaskSurface and calls
// CreateCortexMaskFromSurface from its "Surf stat" button.

#include <string>
#include <vector>

#include "volume/cortex/CortexMask.h"

class CGyroluxDoc;

struct CortexMaskSurface {
    std::vector<gy::MaskSurfaceMesh> meshes;
    float depthStart = 0.0F;  // "Read func depth start:"
    float depthEnd = 0.0F;    // "Read func depth end:"
};

// Builds the mask from the surface. The output name is asked with the save
// prompt unless `path` is given (scripts, tests). False after a message, or
// when the prompt was cancelled.
bool CreateCortexMaskFromSurface(CGyroluxDoc& doc, const CortexMaskSurface& surface, const std::string& path = {});

// Loads m_strCortexMaskFile (with the check: its grid must be the VTC's).
// A failed load turns the cortex-based statistics off.
bool LoadCortexMask(CGyroluxDoc& doc, bool bCheckAgainstVTC);
// Adds the mask voxels of a file to the mask in memory.
bool MergeCortexMaskFile(CGyroluxDoc& doc, const std::string& path);
// Writes the mask in memory with its grid.
bool WriteCortexMaskFile(CGyroluxDoc& doc, const std::string& path);

// "" when the combined mask may be written to outPath: it is none of the
// masks combined and none of the files the document reads or holds; else the
// refusal.
std::string CombinedMaskOverInputs(const CGyroluxDoc& doc, const std::vector<std::string>& masks,
                                   const std::string& outPath);
// The union of m_astrMaskFiles (m_nMaskFiles of them) written to the path
// with the first file's header; stops without writing at the first failure
// and writes nothing over a file it reads (CombinedMaskOverInputs).
bool CombineCortexMasks(CGyroluxDoc& doc, const std::string& outPath);
// The command: dialog 367, then CombineCortexMasks.
void OnCombineCortexMasks(CGyroluxDoc& doc);
// The default output: the current folder + "/subjects.msk".
std::string DefaultCombinedMaskPath();
