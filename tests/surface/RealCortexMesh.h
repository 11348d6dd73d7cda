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
#include "surface/meshes/SrfFile.h"
#include "surface/morphing/MeshMorphing.h"
#include "surface/picking/ReferenceAreaTools.h"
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
inline const char* const kColinLowResTemplate = "/usr/share/mricron/templates/ch2.nii.gz";

struct RealCortex {
    std::string skipped;  // why there is no mesh: the template or nibabel is missing
    std::string error;    // a step of the recipe that failed
    long long grown = 0;  // the voxels Grow region labelled
    SurfaceMesh mesh;
};

// Writes the template averaged over blocks of b x b x b of its voxels (b the
// fourth argument) as bytes, x fastest; prints the three sizes.
inline const char* const kColinBlocksPy = R"PY(
import sys
import numpy as np
import nibabel as nib
a = np.asarray(nib.load(sys.argv[1]).dataobj, dtype=np.float32)
b = int(sys.argv[4])
d = [s // b for s in a.shape]
a = a[:d[0] * b, :d[1] * b, :d[2] * b].reshape(d[0], b, d[1], b, d[2], b).mean(axis=(1, 3, 5))
np.clip(np.round(a), 0, 255).astype(np.uint8).transpose(2, 1, 0).tofile(sys.argv[2])
open(sys.argv[3], 'w').write('%d %d %d\n' % tuple(d))
)PY";

// One hemisphere of a template at 2 mm, made by the recipe above: the box
// runs over x in [xLo, xHi] (voxels of 2 mm) and from zLo up, grown from the
// seed with Min `min`; the bridge removal takes grey, white and its threshold
// as given. With `fine` 2 the same at 1 mm: blocks of half the size, every
// voxel of 2 mm two of 1 mm along each axis.
struct RealHemisphereRecipe {
    const char* templateFile = kColinTemplate;
    int block = 4;  // template voxels averaged into one of 2 mm
    int fine = 1;
    int xLo = 0, xHi = 36, zLo = 23;
    int seed[3] = {25, 63, 50};
    int min = 100, max = 130;
    float grey = 85.0F, white = 112.0F, threshold = 98.0F;
};

inline RealCortex RealHemisphere(const std::filesystem::path& folder, const RealHemisphereRecipe& recipe,
                                 bool removeBridges)
{
    RealCortex r;
    if (!std::filesystem::exists(recipe.templateFile)) {
        r.skipped = std::string("no ") + recipe.templateFile + " (Debian package mricron-data)";
        return r;
    }
    const std::string raw = (folder / "averaged.raw").string(), dims = (folder / "averaged.txt").string();
    const int f = recipe.fine;
    if (!RunPython(kColinBlocksPy, {recipe.templateFile, raw, dims, std::to_string(recipe.block / f)})) {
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
    gy::SegBox box;
    box.lo[0] = recipe.xLo * f;
    box.hi[0] = recipe.xHi * f + f - 1;
    box.lo[1] = 0;
    box.hi[1] = n[1] - 1;
    box.lo[2] = recipe.zLo * f;
    box.hi[2] = n[2] - 1;
    int seed[3] = {recipe.seed[0] * f, recipe.seed[1] * f, recipe.seed[2] * f};
    const gy::SegResult grown = gy::GrowRegionInRange(sv, seed, box, recipe.min, recipe.max, 240, 30000000);
    r.grown = grown.count;
    gy::SegBox all;
    gy::SetRange(sv, all, 1, 225, 0);
    if (removeBridges) {
        const std::vector<std::uint8_t> intensity = ReadRaw<std::uint8_t>(raw);
        gy::BridgeRemovalParams params;
        params.grey = recipe.grey;
        params.white = recipe.white;
        params.threshold = recipe.threshold;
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

// The four hemispheres of the two templates by the recipe above (`fine` 1 at
// 2 mm, 2 at 1 mm): ch2better's left one is RealHemisphereRecipe's default;
// ch2 has 1 mm voxels (x = 0 mm between voxels 44 and 45 of 2 mm, z = -23 mm
// at voxel 24).
struct NamedHemisphere {
    const char* name;
    RealHemisphereRecipe recipe;
};

inline std::vector<NamedHemisphere> TemplateHemispheres(int fine)
{
    RealHemisphereRecipe betterLeft;
    betterLeft.fine = fine;
    RealHemisphereRecipe betterRight = betterLeft;
    betterRight.xLo = 38;
    betterRight.xHi = 74;
    betterRight.seed[0] = 50;
    RealHemisphereRecipe ch2Left = betterLeft;
    ch2Left.templateFile = kColinLowResTemplate;
    ch2Left.block = 2;
    ch2Left.xLo = 0;
    ch2Left.xHi = 44;
    ch2Left.zLo = 24;
    ch2Left.seed[0] = 32;
    ch2Left.seed[1] = 72;
    ch2Left.seed[2] = 51;
    ch2Left.grey = 87.0F;
    ch2Left.threshold = 99.5F;
    RealHemisphereRecipe ch2Right = ch2Left;
    ch2Right.xLo = 45;
    ch2Right.xHi = 89;
    ch2Right.seed[0] = 57;
    return {{"ch2better_left", betterLeft},
            {"ch2better_right", betterRight},
            {"ch2_left", ch2Left},
            {"ch2_right", ch2Right}};
}

// The left hemisphere of ch2better as the comment at the top says: x from
// the side of the head to the midline (x = 0 mm lies at voxel 37.5 of 2 mm),
// z from 23 (about -23 mm, above the cerebellum) up, the seed in the deep
// white matter of the frontal lobe (x -25 mm, y 20 mm, z 30 mm).
inline RealCortex RealLeftHemisphere(const std::filesystem::path& folder, bool removeBridges)
{
    return RealHemisphere(folder, RealHemisphereRecipe(), removeBridges);
}

// The mesh inflated as Inflation mode of the morphing dialog sets it up (500
// iterations, smoothing 0.8, the folded mesh written to `referenceFile` as
// the reference, the surface area adjusted at every repaint) on two worker
// threads; no vertices when the inflation did not run its 500 iterations.
inline SurfaceMesh InflateWithDefaults(const SurfaceMesh& folded, const std::string& referenceFile)
{
    std::string message;
    if (!WriteSrfFile(referenceFile, folded, message))
        return {};
    const auto previous =
        g_hookAdjustSurfaceArea.Set([](SurfaceModel& m, SurfaceMesh&) { AdjustSurfaceArea(m); });
    SurfaceModel model;
    model.FreeAllMeshes();
    model.m_pMeshes[0] = folded;
    model.m_nMeshes = 1;
    model.m_nCurrentMesh = 0;
    SurfaceMesh inflated;
    if (SetUpInflateMesh(model, 500, 30, 0.8f, referenceFile)) {
        MeshMorphRunContext context;
        context.nWorkerThreads = 2;
        if (MorphMeshInModel(model, context).iterationsDone == 500)
            inflated = *model.CurrentMesh();
    }
    g_hookAdjustSurfaceArea.Set(previous);
    return inflated;
}

}  // namespace gytest
