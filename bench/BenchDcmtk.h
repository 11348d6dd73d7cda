#pragma once
// DCMTK reading a series to pixels, the reference of the DICOM benchmarks
// (only where the benchmark links DCMTK, GY_HAVE_DCMTK).

#include "dcmtk/config/osconfig.h"
#include "dcmtk/dcmdata/dctk.h"
#include "dcmtk/dcmimgle/dcmimage.h"
#include "dcmtk/oflog/oflog.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace bench {

// DCMTK's log quiet but for errors, once.
inline void QuietDcmtk()
{
    static const bool done = [] {
        OFLog::configure(OFLogger::ERROR_LOG_LEVEL);
        return true;
    }();
    (void)done;
}

// The data-set layer: each file parsed and its first pixels.size() values
// copied out. Null, or what went wrong.
inline const char* DcmtkDatasetToPixels(const std::vector<std::string>& paths, std::vector<std::uint16_t>& pixels)
{
    for (const std::string& path : paths) {
        DcmFileFormat file;
        if (file.loadFile(path.c_str()).bad())
            return "DCMTK could not load a file";
        const Uint16* data = nullptr;
        unsigned long count = 0;
        if (file.getDataset()->findAndGetUint16Array(DCM_PixelData, data, &count).bad() || count < pixels.size())
            return "DCMTK found no pixel data";
        std::copy(data, data + pixels.size(), pixels.begin());
        benchmark::DoNotOptimize(pixels.data());
    }
    return nullptr;
}

// The image layer: the pixel values of each file as DicomImage decodes them
// (at least `values` of them). Null, or what went wrong.
inline const char* DcmtkImageToPixels(const std::vector<std::string>& paths, unsigned long values)
{
    for (const std::string& path : paths) {
        DicomImage image(path.c_str());
        const DiPixel* data = image.getStatus() == EIS_Normal ? image.getInterData() : nullptr;
        if (!data || data->getCount() < values)
            return "DCMTK could not decode a file";
        benchmark::DoNotOptimize(data->getData());
    }
    return nullptr;
}

}  // namespace bench
