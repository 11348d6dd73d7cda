#pragma once
// Meshes of VOIs and the glass-brain view of map clusters. The mesh work is
// done by the document's surface operations, which the surface module hands
// over in VOIMeshSteps when it registers; the routines call them in a fixed
// order with fixed arguments. Until every step is there the routines refuse
// with a message naming what is missing.

#include <functional>
#include <string>
#include <vector>

class CGyroluxDoc;

// The morphing of a VOI mesh: NrOfIterations, ScreenUpdateIterations,
// SmoothTau, VMRFindSurfTau, VMRFindSurfValue, SmoothingMode.
struct VOIMeshMorphing {
    int nIterations = 50;
    int nScreenUpdateIterations = 10;
    float fSmoothTau = 0.08f;
    float fFindSurfTau = 0.0f;
    int nFindSurfValue = 0;
    int nSmoothingMode = 1;
};

struct VOIMeshSteps {
    std::function<bool(CGyroluxDoc&)> switchToSurfaceModule;
    std::function<bool(CGyroluxDoc&, int low, int high, int maxVoxels)> prepareSegmentationBoundary;
    std::function<bool(CGyroluxDoc&, int vertexLimit)> reconstructBoundary;
    std::function<bool(CGyroluxDoc&, int vertex, int colour)> colorConnectedMeshRegion;
    std::function<bool(CGyroluxDoc&, const VOIMeshMorphing&)> morphMesh;
    std::function<bool(CGyroluxDoc&, const std::string& file)> addMesh;
    std::function<bool(CGyroluxDoc&)> mergeSurfaceMeshes;
    std::function<bool(CGyroluxDoc&, const std::string& file)> saveMesh;
    std::function<void(CGyroluxDoc&)> showAxesAndTalairachGrid;
    std::function<void(CGyroluxDoc&, int mode)> setSurfaceDisplayMode;
    std::function<void(CGyroluxDoc&)> refreshSurfaceWindow;
    std::function<void(CGyroluxDoc&, float alpha)> setCurrentMeshTransparent;

    // The names of the steps not yet handed over (empty: all there).
    std::vector<std::string> Missing() const;
};

// Filled by the surface module's registration.
extern VOIMeshSteps g_voiMeshSteps;

// "ERROR: ..." naming the missing steps, or "" when the mesh steps are there.
std::string VOIMeshStepsMessage();

// The file of the merged VOI meshes, in the document's folder.
std::string VOIMeshFile(const CGyroluxDoc& doc);

// Builds one mesh per VOI (the voxels of each as volume coordinates) and
// collects them in the VOI mesh file: VOI i painted with 245 - (i mod 20)
// into the cleared secondary volume, then the surface steps. False (with the
// message shown) when a step fails or is missing.
bool BuildVOIMeshes(CGyroluxDoc& doc, const std::vector<std::vector<int>>& volumeVoxels);
// The end of the mesh work: axes and grid, display mode 3, refresh.
void ShowVOIMeshes(CGyroluxDoc& doc);

// Every VOI of a VOI file as a mesh (the file's system does not change the
// document's flag).
bool CreateVOIMeshes(CGyroluxDoc& doc, const std::string& voiFile);

// "Analysis > Glass brain view of VMP clusters".
void OnAnalysisGlassBrainView(CGyroluxDoc& doc);
bool CanShowGlassBrain(const CGyroluxDoc& doc);
