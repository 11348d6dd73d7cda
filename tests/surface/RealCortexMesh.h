#pragma once
// A real cortex mesh for the morphing tests: the white matter of the left
// hemisphere of the Colin27 template (ch2better of the Debian package
// mricron-data), averaged to 2 mm voxels on its own intensity scale (0 to
// 130), segmented and reconstructed by the program's own steps as the user's
// guide gives them for a real T1 image: Grow region from a seed in the white
// matter with Min 100 (halfway between the grey-matter peak, about 85, and
// the white-matter peak, about 112) and Max 130, in a box from the side of
// the head to the midline and above the cerebellum; then the rest of the
// head cleared (Min 1, Max 225, New val 0); with bridges, the bridge removal
// of the Segmentation Options (grey 85, white 112, threshold halfway) as its
// route leaves it (the cut voxels cleared); Clear for rec. and Reconstruct.
// The template stays in its own axes here (x to the right, z up), so the
// cut above the cerebellum is the box's z minimum; in a VMR z counts from the
// top of the head and the Segmentation page's z Max makes the same cut.
// About 36,000 vertices. No gtest.

#include "common/PythonScript.h"
#include "surface/meshes/MeshBuilders.h"
#include "surface/window/SurfaceModel.h"
#include "volume/cortex/BridgeRemoval.h"
#include "volume/segmentation/BorderFunctions.h"
#include "volume/segmentation/Segmentation.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace gytest {

inline const char* const kColinTemplate = "/usr/share/mricron/templates/ch2better.nii.gz";

struct RealCortex {
    std::string skipped;  // why there is no mesh: the template or nibabel is missing
    std::string error;    // a step of the recipe that failed
    long long grown = 0;  // the voxels Grow region labelled
    SurfaceMesh mesh;
};

// Writes the template averaged over blocks of 4 x 4 x 4 of its 0.5 mm voxels
// as bytes, x fastest; prints the three sizes.
inline const char* const kColinBlocksPy = R"PY(
import sys
import numpy as np
import nibabel as nib
a = np.asarray(nib.load(sys.argv[1]).dataobj, dtype=np.float32)
d = [s // 4 for s in a.shape]
a = a[:d[0] * 4, :d[1] * 4, :d[2] * 4].reshape(d[0], 4, d[1], 4, d[2], 4).mean(axis=(1, 3, 5))
np.clip(np.round(a), 0, 255).astype(np.uint8).transpose(2, 1, 0).tofile(sys.argv[2])
open(sys.argv[3], 'w').write('%d %d %d\n' % tuple(d))
)PY";

inline RealCortex RealLeftHemisphere(const std::filesystem::path& folder, bool removeBridges)
{
    RealCortex r;
    if (!std::filesystem::exists(kColinTemplate)) {
        r.skipped = std::string("no ") + kColinTemplate + " (Debian package mricron-data)";
        return r;
    }
    const std::string raw = (folder / "colin2mm.raw").string(), dims = (folder / "colin2mm.txt").string();
    if (!RunPython(kColinBlocksPy, {kColinTemplate, raw, dims})) {
        r.skipped = "no python3 with numpy and nibabel";
        return r;
    }
    int n[3] = {0, 0, 0};
    std::ifstream(dims) >> n[0] >> n[1] >> n[2];
    std::vector<std::uint8_t> v = ReadRaw<std::uint8_t>(raw);
    if (n[0] < 64 || n[1] < 64 || n[2] < 64 || v.size() != std::size_t(n[0]) * n[1] * n[2]) {
        r.error = "the averaged template has not the size it gives";
        return r;
    }
    gy::SegVolume sv{v.data(), n[0], n[1], n[2]};
    // x from the side of the head to the midline (x = 0 mm lies at voxel
    // 37.5 of 2 mm), z from 23 (about -23 mm, above the cerebellum) up.
    gy::SegBox box;
    box.lo[0] = 0;
    box.hi[0] = 36;
    box.lo[1] = 0;
    box.hi[1] = n[1] - 1;
    box.lo[2] = 23;
    box.hi[2] = n[2] - 1;
    // The seed: the voxel of the deep white matter of the frontal lobe
    // (x -25 mm, y 20 mm, z 30 mm).
    int seed[3] = {25, 63, 50};
    const gy::SegResult grown = gy::GrowRegionInRange(sv, seed, box, 100, 130, 240, 30000000);
    r.grown = grown.count;
    gy::SegBox all;
    gy::SetRange(sv, all, 1, 225, 0);
    if (removeBridges) {
        const std::vector<std::uint8_t> intensity = ReadRaw<std::uint8_t>(raw);
        gy::BridgeRemovalParams params;
        params.grey = 85.0F;
        params.white = 112.0F;
        params.threshold = 98.0F;
        std::vector<std::uint8_t> out;
        std::string message;
        if (!gy::RemoveBridges(v.data(), intensity.data(), n[0], n[1], n[2], params, out, nullptr, {}, message)) {
            r.error = message;
            return r;
        }
        for (std::size_t i = 0; i < v.size(); ++i)
            v[i] = out[i] == gy::kBridgeFlagLabel ? 0 : out[i];
    }
    gy::PrepareSegmentationBoundary(sv, 100, 240, 30000000);
    SurfaceModel model;
    model.m_nMaxTriangles = 4000000;
    if (!ReconstructBoundaryInModel(model, BoundaryVolume{v.data(), n[0], n[1], n[2]}, {})) {
        r.error = "the reconstruction failed";
        return r;
    }
    r.mesh = *model.CurrentMesh();
    return r;
}

}  // namespace gytest
