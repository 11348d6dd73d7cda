/*
 * Computes the mean time course of a region from a functional project or a volume time course, and
 * finds and reads the protocol such a file names. Both course functions validate the file and the
 * region before reading data, and fill the course only once every read has succeeded. The project
 * path reads whole slice files and averages the chosen pixels, the volume path sums the voxels'
 * courses through a reader callback. Failures come back as false with a message for the caller to
 * show.
 */
#include "statistics/averaging/RegionCourses.h"

#include "app/core/FileHelpers.h"
#include "app/core/ReferencedFile.h"
#include "document/formats/STCFile.h"
#include "document/formats/VtcFile.h"
#include "preprocessing/protocols/PrtFile.h"

#include <algorithm>
#include <filesystem>
#include <map>

namespace gy {

// Gives two answers. headerRead says whether the header could be used, the return value whether it
// also names a protocol. False with headerRead true is therefore a good file without a protocol,
// and its message is empty.
bool ReadReferencedFmrHeader(const std::string& path, FmrHeader& header, bool& headerRead, std::string& message)
{
    headerRead = false;
    message.clear();
    const FmrReadResult r = ReadFmrHeaderFile(path, header);
    if (r.status == FmrReadStatus::CannotOpen) {
        message = "ERROR: Can not open referenced functional project file > " + path + " <";
        return false;
    }
    if (r.status != FmrReadStatus::Ok) {
        message = r.message;
        return false;
    }
    headerRead = true;
    return header.nProtocolVersion == 2 && !header.strProtocolFile.empty() && header.strProtocolFile != "<none>";
}

// The protocol argument is replaced only on success. Status can carry a note about where the file
// was found, even when the call succeeds.
bool ReadAveragingProtocol(const std::string& protocolPath, const std::string& functionalPath,
                           GyStimulationProtocol& protocol, std::string& status, std::string& message)
{
    status.clear();
    message.clear();
    // The protocol is named by the functional file: relative to its folder,
    // or by a full path, else found beside it (app/core/ReferencedFile.h).
    ResolvedReference found = ResolveReference(functionalPath, protocolPath, {}, {}, PrtReferenceLimit());
    const bool taken = ReferenceOffers("LinkStimulationProtocol(bstrProtocolFileName) of the functional file")
                           .Offer(found, functionalPath, protocolPath);
    if (!found.found) {
        message = (ExtractFileDirectory(functionalPath).empty()
                       ? std::string("ERROR: Unable to open protocol file!")
                       : "ERROR: Unable to open referenced protocol file > " + protocolPath + " < for reading!") +
                  ReferencePlacesText(functionalPath, protocolPath, found);
        return false;
    }
    const std::string path = found.path;
    // Without a note the status stays empty. The note is passed on as it is when an offer was
    // taken or the first place tried does exist; otherwise the text names both the stored protocol
    // and the path used instead.
    if (!found.note.empty())
        status = taken || FileExists(found.tried.front())
                     ? found.note
                     : "Could not read protocol file > " + protocolPath +
                           " < from referenced location. Used instead directory from functional data file. (> " +
                           path + " <)";
    // Read into a local object, so that a failed read leaves the caller's protocol as it was.
    GyStimulationProtocol read;
    if (!ReadPrtFile(path, read, message)) {
        if (message == kPrtOpenError)
            message = "ERROR: Unable to open specified protocol file!";
        return false;
    }
    // Keeps the path the protocol was really read from, which can differ from the name in the
    // functional file.
    read.m_strProtocolFile = path;
    protocol = std::move(read);
    return true;
}

std::string LinkedProtocolName(const std::string& functionalPath, bool vtc, std::string& message)
{
    message.clear();
    if (vtc) {
        const std::string name = ReadVtcProtocolName(functionalPath, message);
        return name.empty() ? std::string("<none>") : name;
    }
    FmrHeader header;
    bool headerRead = false;
    // False covers both an unreadable header and a file without a protocol. The message tells them
    // apart, as it is empty in the second case.
    if (!ReadReferencedFmrHeader(functionalPath, header, headerRead, message))
        return "<none>";
    return header.strProtocolFile;
}

bool RegionCourseFromFmr(const std::string& fmrPath, const FmrRegionGeometry& geometry,
                         const std::vector<ROIPixelRecord>& pixels, std::vector<float>& course, float& trMs,
                         std::string& message)
{
    const char* const sameSession =
        "\n\nUse event-related FMR averaging only for files within one session and with the same number and "
        "position of slices.";
    FmrHeader header;
    bool headerRead = false;
    // The return value is ignored on purpose: averaging needs the header, not a protocol, so only
    // headerRead decides.
    ReadReferencedFmrHeader(fmrPath, header, headerRead, message);
    if (!headerRead)
        return false;
    message.clear();
    if (header.nSlices != geometry.slices) {
        message = std::string("ERROR: Different number of slices of functional data files!") + sameSession;
        return false;
    }
    if (header.nDimX != geometry.columns || header.nDimY != geometry.rows) {
        message = std::string("ERROR: Different number of columns and/or rows of functional data files!") + sameSession;
        return false;
    }
    const int volumes = header.nVolumes;
    if (volumes < 1) {
        message = "ERROR: Functional project > " + fmrPath + " < has no volumes.";
        return false;
    }
    if (pixels.empty()) {
        message = "ERROR: The region of the time-course window holds no pixel.";
        return false;
    }
    // Checked before any image is read, because the positions are used to pick values out of the
    // image block.
    for (const ROIPixelRecord& p : pixels) {
        if (p.slice < 0 || p.slice >= header.nSlices || p.column < 0 || p.column >= header.nDimX || p.row < 0 ||
            p.row >= header.nDimY) {
            message = "ERROR: The region of the time-course window lies outside the images of > " + fmrPath + " <.";
            return false;
        }
    }
    // Set before the slice files are read, so a later failure can leave it changed while course is
    // still untouched.
    trMs = header.fTR;
    // The pixels slice by slice, so that each slice file is read once.
    std::map<int, std::vector<ROIPixelRecord>> bySlice;
    for (const ROIPixelRecord& p : pixels)
        bySlice[p.slice].push_back(p);
    const std::string folder = ExtractFileDirectory(NormalizeStoredPath(fmrPath));
    const std::size_t image = static_cast<std::size_t>(header.nDimX) * static_cast<std::size_t>(header.nDimY);
    std::vector<double> sum(static_cast<std::size_t>(volumes), 0.0);
    std::vector<std::uint16_t> images;
    std::vector<std::uint16_t*> targets(static_cast<std::size_t>(volumes));
    try {
        // One block holds all volumes of a slice and is reused for each slice. At 64 x 64 pixels
        // and 200 volumes that is 819,200 values of two bytes.
        images.resize(image * static_cast<std::size_t>(volumes));
    } catch (const std::bad_alloc&) {
        message = "ERROR: Insufficient memory for creating slice time courses!";
        return false;
    }
    // The pointers are taken after the resize, which may move the storage.
    for (std::size_t v = 0; v < targets.size(); ++v)
        targets[v] = images.data() + v * image;
    for (const auto& [slice, some] : bySlice) {
        // Slice files are numbered from 1, the pixels' slices from 0.
        const std::string stc = STCSliceFileName(folder, header.strPrefix, slice + 1);
        const STCError e = ReadSTCImages(stc, header.nDimY, header.nDimX, 0, targets.size(), targets.data(), true);
        if (e == STCError::DimensionMismatch) {
            message = "Unexpected .stc file dimensions in > " + stc + " <.";
            return false;
        }
        if (e != STCError::None) {
            message = "Error: Can not open .stc file > " + stc + " < (or it holds fewer than " +
                      std::to_string(volumes) + " volumes).";
            return false;
        }
        const std::vector<float> mean = MeanPixelTimeCourse(targets.data(), volumes, header.nDimX, some);
        // Multiplying by the pixel count turns the slice mean back into a sum, so that each pixel
        // weighs the same whatever its slice. Three pixels with mean 100 and one with 200 give
        // (300 + 200) / 4 = 125, not 150.
        for (std::size_t v = 0; v < mean.size(); ++v)
            sum[v] += static_cast<double>(mean[v]) * static_cast<double>(some.size());
    }
    course.assign(sum.size(), 0.0f);
    // Not zero, since an empty region was refused above.
    const auto n = static_cast<double>(pixels.size());
    for (std::size_t v = 0; v < sum.size(); ++v)
        course[v] = static_cast<float>(sum[v] / n);
    return true;
}

bool RegionCourseFromVtc(const VtcLinkedFile& vtc, const std::vector<int>& voxels, std::vector<float>& course,
                         std::string& message)
{
    const VtcHeader& h = vtc.Header();
    if (!vtc.IsOpen() || h.volumes < 1 || h.resolution < 1) {
        message = "ERROR: Volume time course > " + vtc.Path() + " < has no time points.";
        return false;
    }
    // The list holds x, y, z triples; an incomplete one at its end is ignored.
    const std::size_t count = voxels.size() / 3;
    if (count == 0) {
        message = "ERROR: The time-course window shows no VOI whose voxels could be averaged.";
        return false;
    }
    // A single voxel outside the box refuses the file, so no course is built from part of a
    // region. The limits are inclusive at both ends.
    for (std::size_t k = 0; k < count; ++k) {
        const int x = voxels[3 * k], y = voxels[3 * k + 1], z = voxels[3 * k + 2];
        if (x < h.xStart || x > h.xEnd || y < h.yStart || y > h.yEnd || z < h.zStart || z > h.zEnd) {
            message = "ERROR: VOI voxel (" + std::to_string(x) + ", " + std::to_string(y) + ", " +
                      std::to_string(z) + ") lies outside the box of volume time course > " + vtc.Path() + " <.";
            return false;
        }
    }
    const VtcGeometry g = VtcGeometryOfHeader(h);
    // The reader reports each failure only to SumVoxelTimeCourses; this flag keeps it, so that one
    // failed read rejects the whole course afterwards.
    bool failed = false;
    const VtcTimeCourseReader read = [&vtc, &failed](std::int64_t voxel, std::uint16_t* out) {
        const bool ok = voxel >= 0 && vtc.ReadTimeCourse(static_cast<std::uint64_t>(voxel), out);
        failed = failed || !ok;
        return ok;
    };
    const VoxelCourseSum s = SumVoxelTimeCourses(g, read, voxels.data(), static_cast<int>(count), 3);
    if (failed) {
        message = "ERROR: Can not read the time courses of > " + vtc.Path() + " <.";
        return false;
    }
    if (s.voxels == 0) {
        message = "ERROR: No VOI voxel lies inside the box of volume time course > " + vtc.Path() + " <.";
        return false;
    }
    course.resize(s.sum.size());
    // Divides by the number of voxels the sum reports, not by the length of the list; the test
    // above rules out 0.
    for (std::size_t t = 0; t < s.sum.size(); ++t)
        course[t] = s.sum[t] / static_cast<float>(s.voxels);
    return true;
}

} // namespace gy
