#pragma once
// The surface mesh record and the surface window's list of up to ten meshes.
// Qt-free: the algorithms, the mesh files and the scripts work on it without
// a window or a GL context.
//
// A record owns its arrays (std::vector): freeing a mesh empties them and
// resets its counts, so a freed mesh is never drawn, saved or freed twice.
// The neighbour record of a vertex is MeshVertexRing of the mesh jobs, and a
// mesh hands its arrays to those jobs through MorphView().

#include "app/core/HeldFileStamp.h"
#include "surface/maps/SurfaceMaps.h"
#include "surface/meshes/MeshJobs.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct MeshTwoRings;

// Render modes of a mesh (RenderMode modulo 100); 100 is added for a
// transparent mesh.
enum SurfaceRenderMode : int {
    kRenderGouraud = 1,
    kRenderWireframe = 2,
    kRenderFlat = 3,
    kRenderPoints = 4,
    kRenderTransparent = 100,
};

// The planes that a mesh can be sliced by (KeyboardPlane).
enum SurfaceSlicingPlane : int { kPlaneNone = 0, kPlaneSagittal = 1, kPlaneCoronal = 2, kPlaneTransversal = 3 };

struct SurfaceMesh {
    std::int32_t NrOfVertices = 0;
    std::int32_t NrOfTriangles = 0;
    std::int32_t NrOfTriangleStripElements = 0;
    std::vector<float> VertexX, VertexY, VertexZ;
    std::vector<float> NormalX, NormalY, NormalZ;  // unit normals, facing into the enclosed region
    std::vector<std::int32_t> VertexColors;         // colour codes (surface/meshes/VertexColors.h)
    float MeshCenter[3] = {0.0f, 0.0f, 0.0f};
    float MeshRotation[3] = {0.0f, 0.0f, 0.0f};
    std::int32_t IndirectMesh = -1;  // 0 triangle mesh, 1 grid mesh, -1 before the first load
    std::vector<std::int32_t> Triangles;        // 3 vertex indices per triangle
    std::vector<MeshVertexRing> Neighbors;      // one ring per vertex
    std::int32_t HasGeometry = 0;
    std::int32_t RenderMode = kRenderGouraud;
    float Color1[4] = {1.0f, 0.7f, 0.3f, 1.0f};  // code 0, convex
    float Color2[4] = {0.3f, 0.3f, 0.3f, 1.0f};  // codes 1 to 999, concave
    std::int32_t GridWidth = 0;
    std::int32_t GridHeight = 0;
    std::int32_t SlicingOn = 0;
    std::int32_t SagittalOn = 0, SagittalPosition = 128;
    std::int32_t CoronalOn = 0, CoronalPosition = 128;
    std::int32_t TransversalOn = 0, TransversalPosition = 128;
    std::int32_t KeyboardPlane = kPlaneNone;
    std::int32_t SagittalSide = 1, CoronalSide = 1, TransversalSide = 1;  // 0 side "A", 1 side "B"
    std::uint32_t DisplayList = 0;
    std::int32_t DisplayListCompiled = 0;
    std::int32_t DisplayListExists = 0;
    std::int32_t HasStrips = 0;
    std::vector<std::int32_t> TriangleStrips;  // vertex indices, a negative element ends a strip
    std::vector<std::int32_t> ColorUndo;       // saved VertexColors
    std::uint8_t NoCutVertices = 1;
    SurfaceMapSet Maps;  // the mesh's surface maps
    std::string SourceFile;  // the mesh file it was read from ("" none)
    // That file as it was read or last saved (a save over it checks that it
    // is still that file), and a digest of what the mesh's file holds then:
    // a mesh whose contents differ from it has unsaved changes.
    gy::HeldFileStamp SourceHeld;
    std::uint64_t SavedDigest = 0;
    std::int32_t HasSavedDigest = 0;
    // The two-ring lists last built for this mesh (surface/meshes/
    // MeshNeighbourhoods.h: TwoRingsOf checks them against the rings on every
    // use); immutable, so copies of the record share them.
    std::shared_ptr<const MeshTwoRings> KeptTwoRings;

    // Empties every array and the maps, forgets the source file, sets the
    // counts, HasGeometry and HasStrips to 0.
    // The display list is the caller's (SurfaceMeshList::FreeAllMeshes).
    void FreeArrays();
    // The arrays hold the counts they claim: nv vertices, normals and codes,
    // 3·nt triangle corners, the strip elements; every index within range is
    // the caller's (the readers check them).
    bool ArraysMatchCounts() const;
    // The mesh's arrays for the worker jobs (valid until the arrays change).
    MorphMeshView MorphView();
};

// Whether the mesh has no vertex with a negative (cut) code; true for a mesh
// without vertices.
bool HasNoCutVertices(const SurfaceMesh& mesh);

// The mesh list of a surface window, under the window's member names.
class SurfaceMeshList {
public:
    SurfaceMeshList();

    // The record of the current mesh, or null.
    SurfaceMesh* CurrentMesh();
    const SurfaceMesh* CurrentMesh() const;

    // Appends a fresh record and makes it current; its index. With the list
    // full the append is refused with a message and -1 is returned.
    int AppendMesh();
    // Frees the arrays of every record in use, forgets the mesh file name,
    // deletes live display lists through deleteList, then m_nMeshes = 0 and
    // m_nCurrentMesh = -1.
    void FreeAllMeshes(const std::function<void(std::uint32_t list)>& deleteList = {});

    std::int32_t m_nMaxTriangles = 400000;
    std::int32_t m_nMeshes = 0;
    std::int32_t m_nCurrentMesh = -1;
    std::int32_t m_nMeshCapacity = 10;
    std::vector<SurfaceMesh> m_pMeshes;  // m_nMeshCapacity records
    std::string m_strMeshFile;
};

// The message of a refused eleventh mesh.
extern const char* const kTooManyMeshesMessage;
