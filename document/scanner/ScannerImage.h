#pragma once
// What the readers of scanner and foreign images hand to the document: one
// 16-bit image with its intensity statistics, the slice geometry of the image
// when it was asked for, and the message of a failure.
//
// The readers are plain functions of the Qt-free core. The document calls one,
// and on success copies the record into its members:
//   ScannerImage          -> m_pCurrentImage (rows x columns, row by row),
//                            m_nDimY = rows, m_nDimX = columns (when the reader
//                            sets the size), m_nImageMin, m_nImageMax,
//                            m_dImageMean, m_dImageSD, m_dImageSumSq
//   ScannerSliceGeometry  -> m_dPosSliceThickness and m_fSliceThickness,
//                            m_dPosSliceGap and m_fSliceGap, m_fPosFoVRows,
//                            m_fPosFoVCols, m_fInplaneResolutionX/Y,
//                            m_dPosNormal, m_dPosRowDir, m_dPosColDir, and the
//                            slice centre into m_dPosFirstSlice (m_nPosSlot 1)
//                            or m_dPosLastSlice with m_bPosValid = 1 (slot 2)
//   ReaderFailure         -> GyMessageBox(text, boxType)
// On failure a reader leaves its output records untouched.
//
// Intensity statistics, shared by the scanner readers with small differences
// (the rule): T is the intensity threshold of the document's kind (the
// settings DefaultAnatIntensityThreshold for ".amr" and ".vmr" documents,
// DefaultFuncIntensityThreshold otherwise); M = columns / 8 with the setting
// AutoThresholding on, else 0. With a noise sample (and M > 0) the top-left
// M x M corner gives the threshold: T = mean + 5 SD of its values (population
// SD), truncated and held to 0..65535. The pixels that feed the mean lie in
// the rows numbered above M (or M and above) with values above T (or T and
// above). Minimum and maximum are taken over every pixel. The mean is
// multiplied by the brightness scale of the document's kind (the settings
// GlobalAnatBrightnessScale or GlobalFuncBrightnessScale); the standard
// deviation is not. Pixels are counted from 0; an image with no counted pixel
// has mean 0 and standard deviation 0 (1.0 where the rule says so).

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// A failure of a reader: the message to show and the box to show it in
// (platform/MessageBox.h: MB_OK | MB_ICONERROR unless the message needs
// another).
struct ReaderFailure {
    std::string text;
    unsigned boxType = 0x10;  // MB_OK | MB_ICONERROR
};

// A file name as the readers' messages show it: ">  name  <".
inline std::string QuotedReaderPath(const std::string& path)
{
    return ">  " + path + "  <";
}

// Records a failure; returns false, so that a reader can return it.
inline bool FailReading(ReaderFailure& failure, std::string text, unsigned boxType = 0x10 /* MB_OK | MB_ICONERROR */)
{
    failure.text = std::move(text);
    failure.boxType = boxType;
    return false;
}

struct ScannerStatisticsOptions {
    bool autoThresholding = false;   // the setting AutoThresholding
    std::uint16_t threshold = 100;   // T of the document's kind
    double brightnessScale = 1.3;    // brightness scale of the document's kind
    // False where a reader's caller does not use the statistics of this image
    // (they are then left at their defaults): a series read for its pixels
    // skips a pass over every image.
    bool compute = true;
};

// The options of a document of the given kind from the program's settings
// (app/core/Settings.h).
ScannerStatisticsOptions ScannerStatisticsFromSettings(bool anatomicalDocument);

struct ScannerStatisticsRule {
    bool noiseSample = false;  // the threshold comes from the M x M corner
    bool inclusive = false;    // rows M and above, values T and above (else above M, above T)
    bool zeroSdIsOne = false;  // a standard deviation of exactly 0 becomes 1.0
};

// Siemens Vision tiles and DICOM mosaic tiles.
inline constexpr ScannerStatisticsRule kTileStatisticsRule{true, false, false};
// The raw reader of pixel matrices (8-bit, 16-bit and converted 32-bit images).
inline constexpr ScannerStatisticsRule kForeignStatisticsRule{false, false, true};
// Single-slice .slc images.
inline constexpr ScannerStatisticsRule kSingleSliceStatisticsRule{true, true, false};
// Siemens .ima images opened as documents.
inline constexpr ScannerStatisticsRule kImaStatisticsRule{false, true, false};

struct ScannerImageStatistics {
    std::uint16_t minimum = 0;
    std::uint16_t maximum = 0;
    double mean = 0.0;    // mean of the counted pixels times the brightness scale
    double sd = 0.0;      // population standard deviation of the counted pixels
    double sumSq = 0.0;   // sum of the squares of the counted pixels
    std::uint16_t threshold = 0;  // T as used
    std::int64_t count = 0;       // counted pixels
};

// Statistics of rows x columns values (row by row) by the rule.
ScannerImageStatistics ComputeScannerImageStatistics(const std::uint16_t* pixels, int rows, int columns,
                                                     const ScannerStatisticsRule& rule,
                                                     const ScannerStatisticsOptions& options);

struct ScannerImage {
    int rows = 0;
    int columns = 0;
    std::vector<std::uint16_t> pixels;  // rows x columns, row by row
    ScannerImageStatistics statistics;  // of the image as read (before any halving)
    bool halved = false;                // a 512 x 512 image was halved to 256 x 256
};

// A 512 x 512 image becomes 256 x 256: the value of row 2i, column 2j for each
// i, j (every second value of every second row, from 0). Other sizes stay.
// The statistics are kept.
void HalveScannerImage(ScannerImage& image);

struct ScannerSliceGeometry {
    double sliceThickness = 0.0;         // mm
    double sliceGap = 0.0;               // mm
    float fovRows = 0.0f;                // field of view along the rows, mm
    float fovColumns = 0.0f;             // field of view along the columns, mm
    float inplaneResolutionX = 0.0f;     // mm per column
    float inplaneResolutionY = 0.0f;     // mm per row
    std::array<double, 3> centre{};      // slice centre of this image
    std::array<double, 3> normal{};
    std::array<double, 3> rowDirection{};
    std::array<double, 3> columnDirection{};
    char planeCode = 0;                  // GE images: the plane code of the header (0 otherwise)
    double repetitionTime = 0.0;         // ms, from the header; 0 when it gives none
};
