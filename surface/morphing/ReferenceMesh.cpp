/*
 * Fills a surface model with a second set of vertex data from another mesh file, and with edge
 * lengths measured on it. TakeReferenceMesh has to succeed before TakeLinkedMesh, which takes only
 * neighbour lists from its file and measures them on the stored reference positions. The two Load
 * functions read the file through RfmRead, hand it to the matching Take function and show any
 * message in a box. A failed reference discards the old one in most cases, while a failed edge
 * table leaves the earlier table in place.
 */
#include "surface/morphing/ReferenceMesh.h"

#include "platform/MessageBox.h"
#include "surface/window/SurfaceModel.h"

#include <cmath>
#include <cstring>
#include <new>

const char* const kRefMeshCannotOpenMessage = "Can not open file !";
const char* const kRefMeshVertexCountMessage = "ERROR: Indirect mesh does not have the same number of vertices!";
const char* const kNoLinkedMeshFileMessage = "No linked mesh file !";
const char* const kLinkedMeshCannotOpenMessage = "Can not open linked mesh file !";
const char* const kReferenceLostMessage = "Reference to alternate file lost !";
const char* const kRefMeshGridMessage = "ERROR: A grid mesh can not serve as reference mesh!";

void SurfaceMorphState::FreeReferenceMesh()
{
    // Swapping with an empty temporary gives the memory back; clear() would keep the capacity of
    // these per-vertex arrays.
    for (std::vector<float>* a : {&m_afRefX, &m_afRefY, &m_afRefZ, &m_afRefNX, &m_afRefNY, &m_afRefNZ})
        std::vector<float>().swap(*a);
    std::vector<std::int32_t>().swap(m_anRefColors);
    m_nRefVertices = 0;
    m_nRefTriangles = 0;
}

void SurfaceMorphState::FreeReferenceEdgeLengths()
{
    std::vector<std::uint8_t>().swap(m_anRefEdgeCounts);
    std::vector<float>().swap(m_pRefEdgeLengths);
}

std::string TakeReferenceMesh(SurfaceModel& model, const SurfaceMesh& file, const SrfFileInfo& info)
{
    // Released before the first check, so that each refusal below leaves the model without a
    // reference instead of with an outdated one. It also avoids holding the old and new arrays at
    // once.
    model.FreeReferenceMesh();
    const SurfaceMesh* current = model.CurrentMesh();
    if (!current)
        return kRefMeshVertexCountMessage;
    if (info.grid || file.IndirectMesh != 0)
        return kRefMeshGridMessage;
    // Reference entries are used by the current mesh's vertex index, so the counts must be equal;
    // a larger file is refused as well.
    if (file.NrOfVertices != current->NrOfVertices || !file.ArraysMatchCounts())
        return kRefMeshVertexCountMessage;
    try {
        model.m_afRefX = file.VertexX;
        model.m_afRefY = file.VertexY;
        model.m_afRefZ = file.VertexZ;
        model.m_afRefNX = file.NormalX;
        model.m_afRefNY = file.NormalY;
        model.m_afRefNZ = file.NormalZ;
        model.m_anRefColors = file.VertexColors;
    } catch (const std::bad_alloc&) {
        // A copy that fails partway leaves some arrays filled and others empty, so all of them are
        // released again.
        model.FreeReferenceMesh();
        return "Insufficient memory!";
    }
    // The counts are set only once the copies have succeeded.
    model.m_nRefVertices = file.NrOfVertices;
    model.m_nRefTriangles = file.NrOfTriangles;
    // Only the binary layout keeps the file's colours (the text variant's are dropped).
    if (!info.text && info.version >= 1.0f) {
        // For other files the model keeps the reference colours it had, as FreeReferenceMesh does
        // not reset them.
        for (int c = 0; c < 3; ++c) {
            model.m_afRefColor1[c] = file.Color1[c];
            model.m_afRefColor2[c] = file.Color2[c];
        }
    }
    return {};
}

std::string TakeLinkedMesh(SurfaceModel& model, const SurfaceMesh& file, const SrfFileInfo& info)
{
    const SurfaceMesh* current = model.CurrentMesh();
    if (!current)
        return kRefMeshVertexCountMessage;
    const int nv = file.NrOfVertices;
    // An empty reference mesh is a reference all the same (its arrays are as
    // empty as none).
    if (model.m_afRefX.empty() && (nv != 0 || current->NrOfVertices != 0))
        return kReferenceLostMessage;
    if (info.grid || file.IndirectMesh != 0)
        return kRefMeshGridMessage;
    // The neighbour indices index the reference positions: all three counts agree.
    if (nv != current->NrOfVertices || nv != model.m_nRefVertices ||
        file.Neighbors.size() != static_cast<std::size_t>(nv) ||
        model.m_afRefX.size() != static_cast<std::size_t>(nv))
        return kRefMeshVertexCountMessage;
    // The table is built in locals and moved in at the end, so a bad neighbour index found halfway
    // leaves the model's earlier table whole.
    std::vector<std::uint8_t> counts;
    std::vector<float> lengths;
    try {
        counts.assign(static_cast<std::size_t>(nv), 0);
        // Each vertex has a fixed block of 12 slots, so neighbour 3 of vertex 5 is at 5 * 12 + 3 =
        // 63. Slots beyond the vertex's count stay 0.
        lengths.assign(static_cast<std::size_t>(nv) * 12, 0.0f);
    } catch (const std::bad_alloc&) {
        return "Insufficient memory!";
    }
    const std::vector<float>& X = model.m_afRefX;
    const std::vector<float>& Y = model.m_afRefY;
    const std::vector<float>& Z = model.m_afRefZ;
    for (int j = 0; j < nv; ++j) {
        const MeshVertexRing& ring = file.Neighbors[static_cast<std::size_t>(j)];
        // The count is limited to 0 to 12, which keeps the writes inside the vertex's own block
        // and lets the value fit in a byte.
        const int n = ring.count < 0 ? 0 : (ring.count > 12 ? 12 : ring.count);
        counts[static_cast<std::size_t>(j)] = static_cast<std::uint8_t>(n);
        for (int k = 0; k < n; ++k) {
            const int i = ring.neighbour[k];
            if (i < 0 || i >= nv)
                return kRefMeshVertexCountMessage;  // the reader refuses these; never index with one
            const auto a = static_cast<std::size_t>(j), b = static_cast<std::size_t>(i);
            const float dx = X[a] - X[b], dy = Y[a] - Y[b], dz = Z[a] - Z[b];
            // Straight-line distance between the reference positions of both ends: differences of
            // 3, 4 and 0 give 5. The edge is measured again from its other end if that ring lists
            // it too.
            lengths[a * 12 + static_cast<std::size_t>(k)] = std::sqrt(dx * dx + dy * dy + dz * dz);
        }
    }
    model.m_anRefEdgeCounts = std::move(counts);
    model.m_pRefEdgeLengths = std::move(lengths);
    return {};
}

namespace {

// Reads a mesh file whole; false with the message of the reader (an
// unopenable file gets openMessage, followed by the file and the reason) and
// whether the file could not be opened at all.
bool RfmRead(const std::string& path, const char* openMessage, SurfaceMesh& mesh, SrfFileInfo& info,
             std::string& message, bool& notOpened)
{
    notOpened = false;
    if (!ReadSrfFile(path, mesh, info, message)) {
        notOpened = SrfFileNotOpened(message);
        // Replaces the reader's opening words with the caller's and keeps what follows them. This
        // relies on the message beginning with kSrfCannotOpenMessage.
        if (notOpened)
            message = openMessage + message.substr(std::strlen(kSrfCannotOpenMessage));
        return false;
    }
    return true;
}

}  // namespace

std::string LoadReferenceMeshInModel(SurfaceModel& model, const std::string& path)
{
    if (!model.CurrentMesh())
        return {};
    SurfaceMesh file;
    SrfFileInfo info;
    std::string message;
    bool notOpened = false;
    // A file that could not be opened leaves the present reference untouched, unlike one that
    // opened and then failed.
    if (!RfmRead(path, kRefMeshCannotOpenMessage, file, info, message, notOpened)) {
        // A file that opened but could not be read leaves no reference behind.
        if (!notOpened)
            model.FreeReferenceMesh();
        GyMessageBox(message);
        return {};
    }
    message = TakeReferenceMesh(model, file, info);
    // No release is needed here, since TakeReferenceMesh has already left the model without a
    // reference when it returns a message.
    if (!message.empty()) {
        GyMessageBox(message);
        return {};
    }
    return path;
}

bool LoadLinkedMeshInModel(SurfaceModel& model, const std::string& path)
{
    if (!model.CurrentMesh())
        return false;
    // The animation setting is saved after the early return and restored before the message box,
    // so each way out leaves it as it was found.
    const int animate = model.m_bAnimate;
    model.m_bAnimate = 0;
    std::string message;
    if (path.empty()) {
        message = kNoLinkedMeshFileMessage;
    } else {
        SurfaceMesh file;
        SrfFileInfo info;
        bool notOpened = false;
        // After a failed read the reader's message stands, except when the file did open and the
        // model has no reference positions: then the lost reference is reported instead.
        if (RfmRead(path, kLinkedMeshCannotOpenMessage, file, info, message, notOpened))
            message = TakeLinkedMesh(model, file, info);
        else if (!notOpened && model.m_afRefX.empty())
            message = kReferenceLostMessage;
    }
    model.m_bAnimate = animate;
    if (!message.empty()) {
        GyMessageBox(message);
        return false;
    }
    return true;
}
