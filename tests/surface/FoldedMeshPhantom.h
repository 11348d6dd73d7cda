#pragma once
// The folded phantom as a mesh: the boundary mesh of the synthetic
// hemisphere's white matter (tests/volume/FoldedHemispherePhantom.h: gyral
// blades folded by a random field, with sulci between them) after bridge
// removal, as the reconstruction leaves it (rings, normals, colour codes). At
// n = 128 it has about 18,000 vertices (a hemisphere at 2 mm). No gtest: the
// benchmarks include it too.

#include "surface/meshes/MeshBuilders.h"
#include "surface/window/SurfaceModel.h"
#include "tests/volume/FoldedHemispherePhantom.h"
#include "volume/cortex/BridgeRemoval.h"
#include "volume/segmentation/BorderFunctions.h"

#include <cstdint>
#include <string>
#include <vector>

namespace gytest {

// An empty mesh when a step fails.
inline SurfaceMesh FoldedHemisphereMesh(int n = 128)
{
    const cortexphantom::FoldedHemisphere p = cortexphantom::MakeFoldedHemisphere(n);
    gy::BridgeRemovalParams params;
    params.white = 160.0F;
    params.grey = 100.0F;
    params.threshold = 130.0F;
    std::vector<std::uint8_t> wm;
    std::string message;
    if (!gy::RemoveBridges(p.segmentation.data(), p.intensity.data(), n, n, n, params, wm, nullptr, {}, message))
        return {};
    for (std::uint8_t& v : wm)
        v = v == 240 ? 240 : 0;  // the cut voxels (236) go
    gy::PrepareSegmentationBoundary({wm.data(), n, n, n}, 100, 240, 30000000);
    SurfaceModel model;
    model.m_nMaxTriangles = 4000000;
    if (!ReconstructBoundaryInModel(model, BoundaryVolume{wm.data(), n, n, n}, {}))
        return {};
    return *model.CurrentMesh();
}

}  // namespace gytest
