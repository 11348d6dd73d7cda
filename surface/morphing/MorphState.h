#pragma once
// The surface window's morphing state beside the settings the mesh builders
// reset (those live in SurfaceModel): the other morphing settings, the
// reference (folded) mesh with its edge lengths, the dynamic refinement
// settings, the measures of the last run and the longest and shortest edges
// found by the mean edge length. Qt-free; SurfaceModel derives from it, so
// every member is a member of the window under its own name.

#include <cstdint>
#include <string>
#include <vector>

// The longest and the shortest eligible edge of the last mean-edge-length pass.
struct MeshEdgeExtremes {
    float longest = 0.0f;
    std::int32_t p = -1, q = -1;
    float shortest = 1000.0f;
    std::int32_t f = -1, o = -1;
};

class SurfaceMorphState {
public:
    // ---- morphing settings -------------------------------------------------------
    std::int32_t UseAvgLength = 1;
    std::int32_t UseReferencedMesh = 0;
    std::int32_t TrilinearInterpolation = 1;
    std::int32_t SafeLengthChange = 0;
    float BorderControl = 1.0f;
    std::int32_t InflationMode = 0;
    std::int32_t UnfoldingMode = 0;
    std::int32_t DistortionCorrection = 0;
    float DistortionStopError = 13.0f;
    std::int32_t AdjustSurfArea = 1;
    float SphereRadius = 75.0f;
    float SphereCenter[3] = {0.0f, 0.0f, 0.0f};
    float SphereMapRadius = 0.0f;
    float AlignForce = 0.1f;
    std::int32_t RestrictRegion = 0;
    std::int32_t ExcludeConvex = 0;
    std::int32_t ExcludeConcave = 0;
    float UnfoldingSpeed = 0.3f;
    float UnfoldingCenter[3] = {0.0f, 144.0f, 110.0f};
    std::int32_t LeftHemisphere = 1;
    std::int32_t ColorIndexVectorsEnabled = 0;
    float ColorIndexVectors[10][3] = {{0.0f, 0.1f, 0.08f}, {0.0f, -0.02f, 0.1f}, {0.0f, -0.1f, 0.07f},
                                      {0.0f, -0.1f, -0.1f}, {0.0f, 0.05f, -0.1f}};
    float MeanEdgeLength = 0.0f;

    // ---- mesh colouring options ("Morphing and Coloring Options") ----------------
    std::int32_t NbrIterations = 3;          // passes of the grown colour neighbourhoods
    std::int32_t m_nConvexConcaveBias = 0;   // percent, of the curvature classes
    std::int32_t m_bSmoothFuncBgndBorder = 0; // the curvature background takes part in "Smooth func"
    std::int32_t m_bCopyFromRefBGOnly = 0;    // "Copy from ref" only onto codes 0 and 1
    // The sphere-to-sphere vertex mapping: per vertex of the first mesh the
    // linked vertex of the second (-1: none); empty without a mapping.
    std::vector<std::int32_t> SphereMapping;
    // The per-patch unfolding vectors are shown as points ("Show vectors").
    std::int32_t ShowUnfoldingVectors = 0;
    // The patch (0 .. 9) whose unfolding vector the options dialog edits.
    std::int32_t m_nCurrentPatch = 0;
    // The automatic unfolding flattens the mesh onto a plane.
    std::int32_t ProjectOnPlane = 1;
    // The automatic cut follows these folded-mesh vertices along the
    // calcarine (values < 0 are not used) instead of its landmark row.
    std::int32_t UseCalcarineVertices = 0;
    std::int32_t CalcarineVertices[5] = {-1, -1, -1, -1, -1};
    // What a picked vertex reports: its colour patch's voxels, or the map
    // cluster under it; the patch growth stops at m_fMaxSelectionArea mm^2
    // while m_bRestrictSelectionArea is on.
    std::int32_t m_bPatchToVoxels = 1;
    std::int32_t m_bVertexToCluster = 0;
    std::int32_t m_bRestrictSelectionArea = 1;
    float m_fMaxSelectionArea = 150.0f;

    // ---- dynamic refinement ("Dynamic Mesh") ---------------------------------------
    std::int32_t MeshGrowth = 0;
    std::int32_t MeshDecimation = 0;
    float GrowThresh = 1.2f;
    MeshEdgeExtremes m_EdgeExtremes;

    // ---- the reference mesh and its edge lengths ------------------------------------
    std::int32_t UseInfoFromFile = 0;
    std::string m_strLinkedMeshFile;
    std::vector<float> m_afRefX, m_afRefY, m_afRefZ;
    std::vector<float> m_afRefNX, m_afRefNY, m_afRefNZ;
    std::vector<std::int32_t> m_anRefColors;
    float m_afRefColor1[3] = {128.0f, 128.0f, 128.0f};
    float m_afRefColor2[3] = {64.0f, 64.0f, 64.0f};
    // Per vertex: the neighbour count and 12 reference edge lengths (one per
    // slot of its neighbour record); empty without a linked mesh.
    std::vector<std::uint8_t> m_anRefEdgeCounts;
    std::vector<float> m_pRefEdgeLengths;
    std::int32_t m_nRefVertices = 0;
    std::int32_t m_nRefTriangles = 0;

    // ---- measures of the last run ---------------------------------------------------
    double m_dLinearDistortion = 0.0;   // percent
    std::int32_t m_nDistortionEdges = 0;
    float m_fAlignmentError = 0.0f;

    // Frees the reference coordinates, normals and colour codes.
    void FreeReferenceMesh();
    // Frees the reference edge-length table.
    void FreeReferenceEdgeLengths();
};
