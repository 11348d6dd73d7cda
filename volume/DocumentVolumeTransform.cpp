/*
 * Resamples the document's anatomical volume into a cube of side kCubeSide and either writes the
 * cube to a file or puts it in the document's place. Both routes build their request from the
 * document's cursor, angles, fields of view and interpolation flags, and both show a message and
 * return false on failure. The second byte block is transformed along with the volume when it is
 * in use. The replacing route computes and allocates everything first, then frees the old buffers,
 * and changes the extents and cursor last, before the view is refreshed.
 */
#include "volume/DocumentVolumeTransform.h"

#include <QApplication>
#include <QCoreApplication>

#include <algorithm>
#include <cstring>
#include <thread>

#include "document/DocumentView.h"
#include "document/GyroluxDoc.h"
#include "platform/MessageBox.h"
#include "volume/VolumeOutputFiles.h"

using namespace gy;

namespace {

int MachineThreads()
{
    // The standard lets this return 0 when the count is unknown, which becomes one thread; 128
    // would be cut to 64.
    const unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : static_cast<int>(std::min(n, 64u));
}

class WaitCursor {
public:
    // Override cursors need a QApplication. With a plain QCoreApplication, or no application
    // object, the cast gives null and the cursor is left alone.
    WaitCursor() : m_gui(qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr)
    {
        if (m_gui)
            QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~WaitCursor()
    {
        if (m_gui)
            QApplication::restoreOverrideCursor();
    }
    // A copy would restore the cursor a second time for a single set.
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    bool m_gui;
};

// Returns false so that callers can report and leave in one statement.
bool Fail(const std::string& message)
{
    GyMessageBox(message, MB_OK | MB_ICONERROR);
    return false;
}

bool HasVolume(const CGyroluxDoc& doc)
{
    return doc.m_pVMRData != nullptr && doc.m_nDimX > 0 && doc.m_nDimY > 0 && doc.m_nDimZ > 0;
}

// The block counts only in map mode 1; in another mode it may exist but is not transformed.
bool WithSecondBlock(const CGyroluxDoc& doc) { return doc.m_nByteMapMode == 1 && doc.m_pByteMapLags != nullptr; }

// Returns a GyAlloc buffer that the caller owns and releases with GyFree, or null when the
// allocation fails.
template <class T>
T* CopyToHeap(const std::vector<T>& v)
{
    T* p = GyAlloc<T>(v.size());
    if (p)
        std::memcpy(p, v.data(), v.size() * sizeof(T));
    return p;
}

}  // namespace

CubeTransformRequest DocumentCubeRequest(const CGyroluxDoc& doc, bool inverse)
{
    CubeTransformRequest r;
    r.geometry.cursorX = doc.m_fCursorX;
    r.geometry.cursorY = doc.m_fCursorY;
    r.geometry.cursorZ = doc.m_fCursorZ;
    r.geometry.angleTraCor = doc.m_fAngleTraCor;
    r.geometry.angleTraSag = doc.m_fAngleTraSag;
    r.geometry.angleSagCor = doc.m_fAngleSagCor;
    r.geometry.fovX = doc.m_fFOVX;
    r.geometry.fovY = doc.m_fFOVY;
    r.geometry.fovZ = doc.m_fFOVZ;
    r.sampler.sinc = doc.m_bSincInterpolation != 0;
    r.sampler.trilinear = doc.m_bTrilinearInterpolation != 0;
    r.sampler.sincRadius = doc.m_nSincRadius;
    r.inverse = inverse;
    r.threads = MachineThreads();
    return r;
}

bool TransformDocumentVMRToFile(CGyroluxDoc& doc, const std::string& path, bool inverse)
{
    if (!HasVolume(doc))
        return Fail("ERROR: There is no volume to transform.");
    const WaitCursor wait;
    const bool withBlock = WithSecondBlock(doc);
    std::vector<std::uint8_t> cube, block;
    std::string message;
    if (!TransformVMRToCube({doc.m_pVMRData, doc.m_nDimX, doc.m_nDimY, doc.m_nDimZ},
                            withBlock ? doc.m_pByteMapLags : nullptr, DocumentCubeRequest(doc, inverse), cube,
                            withBlock ? &block : nullptr, message))
        return Fail(message);
    // Text left after a successful transform is a warning. It is saved here because the writer
    // reuses the same string.
    const std::string warning = message;
    if (!WriteOldLayoutVmr(path, cube.data(), withBlock ? block.data() : nullptr, kCubeSide, kCubeSide, kCubeSide,
                           doc.m_nLags, message))
        return Fail(message);
    if (!warning.empty())
        GyMessageBox(warning, MB_OK | MB_ICONWARNING);
    return true;
}

bool ReplaceDocumentVMRByTransform(CGyroluxDoc& doc, bool inverse)
{
    if (!HasVolume(doc))
        return Fail("ERROR: There is no volume to transform.");
    // Taken before the cursor is reset below, since the request depends on the old cursor.
    const CubeTransformRequest request = DocumentCubeRequest(doc, inverse);
    const bool withBlock = WithSecondBlock(doc);
    std::vector<std::uint8_t> cube, block;
    std::vector<std::uint16_t> cube16;
    std::string message, warning;
    {
        // The inner braces end the wait cursor before the buffers are swapped and a warning is
        // shown.
        const WaitCursor wait;
        if (!TransformVMRToCube({doc.m_pVMRData, doc.m_nDimX, doc.m_nDimY, doc.m_nDimZ},
                                withBlock ? doc.m_pByteMapLags : nullptr, request, cube, withBlock ? &block : nullptr,
                                message))
            return Fail(message);
        warning = message;
        if (doc.m_pV16Data &&
            !TransformV16ToCube({doc.m_pV16Data, doc.m_nDimX, doc.m_nDimY, doc.m_nDimZ}, request, cube16, message))
            return Fail(message);
    }
    // Everything new is in place before anything old is given up.
    unsigned char* volume = CopyToHeap(cube);
    unsigned char* lags = withBlock ? CopyToHeap(block) : nullptr;
    uint16_t* v16 = doc.m_pV16Data ? CopyToHeap(cube16) : nullptr;
    // If one copy fails, all three are released and the document still holds its old buffers and
    // extents.
    if (!volume || (withBlock && !lags) || (doc.m_pV16Data && !v16)) {
        GyFree(volume);
        GyFree(lags);
        GyFree(v16);
        return Fail("Insufficient memory!");
    }
    // Must be worked out before the extents are overwritten below.
    const bool resized = doc.m_nDimX != kCubeSide || doc.m_nDimY != kCubeSide || doc.m_nDimZ != kCubeSide;
    GyFree(doc.m_pVMRData);
    doc.m_pVMRData = volume;
    if (withBlock) {
        GyFree(doc.m_pByteMapLags);
        doc.m_pByteMapLags = lags;
    }
    if (doc.m_pV16Data) {
        GyFree(doc.m_pV16Data);
        doc.m_pV16Data = v16;
    }
    if (resized) {
        // Volumes of the old size that would now be read past their end.
        GyFree(doc.m_pByteMap);
        GyFree(doc.m_pByteMap2);
        // Here the mode was not 1, so the block was left out of the transform and still has the
        // old size.
        if (!withBlock && doc.m_pByteMapLags) {
            GyFree(doc.m_pByteMapLags);
            doc.m_nByteMapMode = 0;
        }
        doc.m_bShowMap1 = doc.m_bShowMap2 = 0;
        if (doc.m_pSecondaryVMR) {
            GyFree(doc.m_pSecondaryVMR);
            doc.m_nSecondaryDimZ = 0;
            doc.m_bShow3DRef = 0;
            doc.UpdateTitle();
        }
        doc.InvalidateMapClusterSizes();
    }
    // Set only once the buffers match, as the extents describe how they are read.
    doc.m_nDimX = doc.m_nDimY = doc.m_nDimZ = kCubeSide;
    doc.m_fCursorX = doc.m_fCursorY = doc.m_fCursorZ = 128.0f;
    if (IDocumentView* view = doc.GetView())
        view->RefreshFromDocument(false);
    if (!warning.empty())
        GyMessageBox(warning, MB_OK | MB_ICONWARNING);
    return true;
}
