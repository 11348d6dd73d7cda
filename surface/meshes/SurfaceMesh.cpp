/*
 * Resets mesh records, checks their counts, exposes their arrays to jobs and manages a window's
 * list of records. The list allocates its slots once, and m_nMeshes says how many from the front
 * are in use. Appending resets the next slot and makes it current; freeing all empties the used
 * slots but leaves the vector at its size for later appends.
 */
#include "surface/meshes/SurfaceMesh.h"

#include "platform/MessageBox.h"

const char* const kTooManyMeshesMessage =
    "ERROR: The surface window already holds 10 meshes; no further mesh can be added.";

void SurfaceMesh::FreeArrays()
{
    // Swapping with an empty temporary gives the memory back; clear() would keep the capacity.
    for (std::vector<float>* a : {&VertexX, &VertexY, &VertexZ, &NormalX, &NormalY, &NormalZ})
        std::vector<float>().swap(*a);
    std::vector<std::int32_t>().swap(VertexColors);
    std::vector<std::int32_t>().swap(Triangles);
    std::vector<MeshVertexRing>().swap(Neighbors);
    std::vector<std::int32_t>().swap(TriangleStrips);
    std::vector<std::int32_t>().swap(ColorUndo);
    Maps.Free();
    SourceFile.clear();
    SourceHeld.Forget();
    SavedDigest = 0;
    HasSavedDigest = 0;
    // Drops only this record's share; a copy that holds the same lists keeps them alive.
    KeptTwoRings.reset();
    NrOfVertices = 0;
    NrOfTriangles = 0;
    NrOfTriangleStripElements = 0;
    HasGeometry = 0;
    HasStrips = 0;
    NoCutVertices = 1;
}

bool SurfaceMesh::ArraysMatchCounts() const
{
    if (NrOfVertices < 0 || NrOfTriangles < 0 || NrOfTriangleStripElements < 0)
        return false;
    // The negative test must come first: -1 cast to size_t would become a huge count.
    const auto nv = static_cast<std::size_t>(NrOfVertices);
    for (const std::vector<float>* a : {&VertexX, &VertexY, &VertexZ, &NormalX, &NormalY, &NormalZ})
        if (a->size() != nv)
            return false;
    if (VertexColors.size() != nv)
        return false;
    // The count is widened before the multiplication; with a 64-bit size_t, 800000000 triangles
    // give 2400000000 corners, which would overflow 32-bit signed arithmetic.
    if (Triangles.size() != 3 * static_cast<std::size_t>(NrOfTriangles))
        return false;
    if (HasStrips && TriangleStrips.size() != static_cast<std::size_t>(NrOfTriangleStripElements))
        return false;
    return true;
}

MorphMeshView SurfaceMesh::MorphView()
{
    MorphMeshView v;
    v.nVertices = NrOfVertices;
    v.x = VertexX.data();
    v.y = VertexY.data();
    v.z = VertexZ.data();
    v.nx = NormalX.data();
    v.ny = NormalY.data();
    v.nz = NormalZ.data();
    v.codes = VertexColors.data();
    // An empty vector's data() need not be null, so a mesh without rings passes null explicitly.
    v.rings = Neighbors.empty() ? nullptr : Neighbors.data();
    // The unloaded state -1 is passed on as 0, like a triangle mesh.
    v.indirectMesh = IndirectMesh > 0 ? IndirectMesh : 0;
    v.gridXDim = GridWidth;
    v.gridWidth = GridWidth;
    return v;
}

bool HasNoCutVertices(const SurfaceMesh& mesh)
{
    if (mesh.NrOfVertices <= 0)
        return true;
    for (std::int32_t code : mesh.VertexColors)
        if (code < 0)
            return false;
    return true;
}

SurfaceMeshList::SurfaceMeshList() : m_pMeshes(static_cast<std::size_t>(m_nMeshCapacity)) {}

SurfaceMesh* SurfaceMeshList::CurrentMesh()
{
    if (m_nCurrentMesh < 0 || m_nCurrentMesh >= m_nMeshes || m_nCurrentMesh >= static_cast<int>(m_pMeshes.size()))
        return nullptr;
    return &m_pMeshes[static_cast<std::size_t>(m_nCurrentMesh)];
}

const SurfaceMesh* SurfaceMeshList::CurrentMesh() const
{
    return const_cast<SurfaceMeshList*>(this)->CurrentMesh();
}

int SurfaceMeshList::AppendMesh()
{
    // A refusal leaves the current mesh and the count as they were.
    if (m_nMeshes >= m_nMeshCapacity || m_nMeshes >= static_cast<int>(m_pMeshes.size())) {
        GyMessageBox(kTooManyMeshesMessage, MB_OK | MB_ICONERROR);
        return -1;
    }
    SurfaceMesh& mesh = m_pMeshes[static_cast<std::size_t>(m_nMeshes)];
    mesh.FreeArrays();
    // Restores the defaults that FreeArrays leaves alone, such as render mode, colours, slicing
    // and display list fields.
    mesh = SurfaceMesh();
    m_nCurrentMesh = m_nMeshes;
    ++m_nMeshes;
    return m_nCurrentMesh;
}

void SurfaceMeshList::FreeAllMeshes(const std::function<void(std::uint32_t list)>& deleteList)
{
    for (int i = 0; i < m_nMeshes && i < static_cast<int>(m_pMeshes.size()); ++i) {
        SurfaceMesh& mesh = m_pMeshes[static_cast<std::size_t>(i)];
        mesh.FreeArrays();
        if (mesh.DisplayListExists) {
            if (deleteList)
                deleteList(mesh.DisplayList);
            mesh.DisplayListExists = 0;
            mesh.DisplayListCompiled = 0;
        }
    }
    m_strMeshFile.clear();
    // Reset only after the loop, which uses the count as its bound.
    m_nMeshes = 0;
    m_nCurrentMesh = -1;
}
