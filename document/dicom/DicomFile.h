#pragma once
// Reading one DICOM image file into the current image of a document.
//
// The reader keeps the pixel matrix (8-, 12- or 16-bit pixels, a 512 x 512
// image halved to 256 x 256), the intensity statistics of the display's grey
// window and the few elements project creation needs: matrix size, pixel
// spacing, slice thickness and gap, and for the first and the last image of a
// series the image position and orientation. It uses the element walker of
// DicomWalker.h: the byte order and the value representation mode come from
// the Pixel Data element, not from the transfer syntax.
//
// The routine works on plain records so that the document, project creation,
// scripts and tests call it alike: the options (from the program's settings),
// the series geometry (kept between the calls of one series) and the image.
// Failures come back as a message that the caller shows.

#include "document/dicom/DicomWalker.h"

#include <cstdint>
#include <string>
#include <vector>

// A message for the user: text and message-box type (MB_OK or MB_ICONERROR);
// empty text when there is nothing to show.
struct DicomMessage {
    std::string text;
    unsigned type = 0;
    bool Empty() const { return text.empty(); }
    // Shows the message through GyMessageBox when there is one.
    void Show() const;
};

struct DicomReadOptions {
    // 0: the image's position is not wanted; 1: the first image of a series;
    // 2: the last one (the document's m_nPosSlot).
    int nPosSlot = 0;
    // An anatomical document (".amr" or ".vmr"): its threshold and brightness
    // scale are used, else the functional ones.
    bool bAnatomical = false;
    bool bAutoThresholding = false;            // AutoThresholding
    std::uint16_t nAnatThreshold = 10;         // DefaultAnatIntensityThreshold
    std::uint16_t nFuncThreshold = 100;        // DefaultFuncIntensityThreshold
    float fAnatBrightnessScale = 1.3f;         // GlobalAnatBrightnessScale
    float fFuncBrightnessScale = 1.3f;         // GlobalFuncBrightnessScale
    // False where the caller does not use the image's statistics: they are
    // then not computed and left at their defaults.
    bool bStatistics = true;

    // The options of the program's settings (app/core/Settings.h).
    static DicomReadOptions FromSettings(bool anatomical, int posSlot);
};

// The slice geometry of a series: the document members of the same names
// (without "m_"). The caller fills it from the document before a call and
// copies it back afterwards; members not found in a file keep their values.
struct DicomSeriesGeometry {
    float fInplaneResolutionY = 0.0f;   // first value of Pixel Spacing (mm)
    float fInplaneResolutionX = 0.0f;   // second value
    float fPosFoVRows = 0.0f;           // Rows x spacing Y, rounded
    float fPosFoVCols = 0.0f;           // Columns x spacing X, rounded
    float fSliceThickness = 0.0f;
    double dPosSliceThickness = 0.0;
    float fSliceGap = 0.0f;             // Spacing Between Slices - thickness
    double dPosFirstSlice[3] = {0, 0, 0};
    double dPosLastSlice[3] = {0, 0, 0};
    int bPosValid = 0;                  // 1 once the last image's position was read
    double dPosRowDir[3] = {0, 0, 0};
    double dPosColDir[3] = {0, 0, 0};
    double dRepetitionTime = 0.0;       // Repetition Time (0018,0080) in ms; 0 when the file has none
};

// How the stored pixel values of a file were taken. Signed pixels (Pixel
// Representation (0028,0103) 1, two's complement with the sign in the top bit
// of Bits Stored) are read as the ANALYZE images are: a negative value becomes
// 0, and the clipped values are counted. Rescale Slope (0028,1053) and Rescale
// Intercept (0028,1052) are not applied: the image holds the stored values,
// and the file's rescale is reported here for the caller to name.
struct DicomValueReport {
    bool bSigned = false;
    std::int64_t nClipped = 0;       // negative values read as 0
    double dRescaleSlope = 1.0;      // as in the file (1 when it has none)
    double dRescaleIntercept = 0.0;  // as in the file (0 when it has none)
    bool Rescaled() const { return dRescaleSlope != 1.0 || dRescaleIntercept != 0.0; }
};

// The image read (the document's current image and its statistics) and how
// the file was encoded.
struct DicomImageData {
    int nDimY = 0;                      // rows of pixels (256 for a halved 512 x 512 image)
    int nDimX = 0;                      // columns
    std::vector<std::uint16_t> pixels;  // nDimY rows of nDimX values
    std::uint16_t nImageMin = 0;        // over every pixel of the file
    std::uint16_t nImageMax = 0;
    double dImageMean = 0.0;            // mean of the counted pixels x brightness scale
    double dImageSD = 0.0;              // their population standard deviation
    double dImageSumSq = 0.0;           // their sum of squares
    std::int64_t nCounted = 0;          // the pixels that went into the mean
    std::uint16_t nThreshold = 0;       // the intensity threshold used

    int nRows = 0, nColumns = 0;        // as in the file
    int nBitsAllocated = 0;
    DicomValueReport values;            // signed pixels clipped, the rescale not applied
    // This image's Image Position (Patient), whatever the position slot.
    bool hasImagePosition = false;
    double imagePosition[3] = {0, 0, 0};
    bool bBigEndian = false;
    bool bExplicitVR = false;
    bool bMetaHeader = false;
};

// Reads a DICOM image file. True when its Pixel Data was read; false with a
// message otherwise (the file is then refused, never read past its end). On
// false the geometry members written before the failure keep their values;
// the image is left empty.
bool ReadDicomImage(const std::string& path, const DicomReadOptions& options, DicomSeriesGeometry& geometry,
                    DicomImageData& image, DicomMessage& message);

// The same on the bytes of a file already in memory; path names the file in
// messages.
bool ReadDicomImageBytes(const unsigned char* data, std::size_t size, const std::string& path,
                         const DicomReadOptions& options, DicomSeriesGeometry& geometry, DicomImageData& image,
                         DicomMessage& message);

// ---- The element walk of the image readers ------------------------------------

// What the walk of an image file finds before its Pixel Data.
struct DicomImageHeader {
    DicomLayout layout;
    std::uint16_t rows = 0;             // (0028,0010), 0 when missing
    std::uint16_t columns = 0;          // (0028,0011)
    std::uint16_t bitsAllocated = 0;    // (0028,0100)
    std::uint16_t samplesPerPixel = 1;  // (0028,0002)
    std::uint16_t bitsStored = 0;       // (0028,0101), 0 when missing
    std::uint16_t pixelRepresentation = 0;  // (0028,0103): 1 signed (two's complement)
    int numberOfFrames = 1;             // (0028,0008), 1 when missing
    double rescaleSlope = 1.0;          // (0028,1053), 1 when missing
    double rescaleIntercept = 0.0;      // (0028,1052), 0 when missing
    // The geometry elements as the file has them, whatever the position slot
    // (the has... flags tell which were there).
    bool hasImagePosition = false, hasImageOrientation = false, hasPixelSpacing = false;
    double imagePosition[3] = {0, 0, 0};     // (0020,0032): the centre of the first pixel
    double imageOrientation[6] = {0, 0, 0, 0, 0, 0};  // (0020,0037): row, then column direction
    double pixelSpacing[2] = {0, 0};         // (0028,0030): between rows, between columns
    double sliceThickness = 0.0;             // (0018,0050), 0 when missing
    double spacingBetweenSlices = 0.0;       // (0018,0088), 0 when missing
    // (0008,0032) Acquisition Time, in seconds after midnight.
    bool hasAcquisitionTime = false;
    double acquisitionTime = 0.0;
    DicomElement pixelData;             // the Pixel Data element: defined, even length
    std::uint64_t pixelBytesLeft = 0;   // bytes of the file from the first pixel on
    bool pixelBigEndian = false;        // the byte order of the pixel values
};

// Walks the elements of an image file from its start to its Pixel Data, as the
// image reader and the mosaic tile reader do: the layout probe (compressed
// transfer syntaxes, no Pixel Data, a meta header without its group refused),
// the sizes (each two bytes long), and the geometry elements into `geometry`:
// Slice Thickness, Spacing Between Slices (minus the thickness), Image Position
// (into the first or last slice position by posSlot 1 or 2; slot 2 sets
// bPosValid), Image Orientation (slots 1 and 2), Pixel Spacing with the field
// of view = fovRows x spacing Y and fovColumns x spacing X, rounded (0 takes
// the file's Rows and Columns read so far). Members written before a failure
// keep their values. False with the message of the element that cannot be
// read: undefined or odd lengths of kept elements, skipped values longer than
// kDicomMaxSkippedLength, values beyond the end of the file, a header cut off
// before the Pixel Data, encapsulated pixel data. The walk does not refuse a
// multi-frame file: the callers do, each with its own words
// (DicomMultiFrameText).
bool WalkDicomImageHeader(const unsigned char* data, std::size_t size, const std::string& path, int posSlot,
                          int fovRows, int fovColumns, DicomSeriesGeometry& geometry, DicomImageHeader& header,
                          DicomMessage& message);

// The geometry elements of an image file (Image Position, Image Orientation,
// Slice Thickness, Spacing Between Slices) without its pixels: the walk of
// WalkDicomImageHeader into `header`. False with the walk's message, or
// "ERROR: File >  %s  < not found !".
bool ReadDicomSliceGeometry(const std::string& path, DicomImageHeader& header, DicomMessage& message);

// The refusal of an enhanced multi-frame file (Number of Frames above 1): the
// file, its frame count and that the frames must be exported as single images.
std::string DicomMultiFrameText(const std::string& path, int frames);

// Takes the stored values of a file's pixels as DicomValueReport says: with
// signed pixels (header.pixelRepresentation 1) every value whose sign bit (the
// top bit of Bits Stored, of Bits Allocated when Bits Stored is missing or
// larger) is set becomes 0 and is counted, the others keep the bits of Bits
// Stored; unsigned values are left as they are. Adds to report.nClipped.
void DicomTakeSignedValues(const DicomImageHeader& header, std::uint16_t* values, std::size_t count,
                           DicomValueReport& report);

// The rescale and signedness of the header, without a count.
DicomValueReport DicomValueReportOf(const DicomImageHeader& header);

// ---- The size probe of the Create Project dialog -----------------------------------

// What the probe found: the matrix size and the byte order of the pixel data
// (layoutFound: the Pixel Data tag was found, so the byte order is known even
// when the walk fails later).
struct DicomSizeProbe {
    bool layoutFound = false;
    bool pixelBigEndian = false;
    bool explicitVR = false;  // the data set's value representations are explicit
    int rows = 0;
    int columns = 0;
};

// The short walk of the Create Project dialog: the image reader's layout probe
// and element walk, ended as soon as Rows (0028,0010) and Columns (0028,0011)
// are both read; no pixel is read. False with the probe's own messages, each
// followed by a line that names the file and the reason: no Pixel Data tag
// "This is not a Dicom file!" (a compressed data set names its transfer
// syntax); an element header or value cut off by the end of the file, a
// skipped value longer than kDicomMaxSkippedLength, a size element not 2 bytes
// long, or Pixel Data before both sizes "Can not read file as DICOM!"; an
// enhanced multi-frame file (DicomMultiFrameText); "ERROR: Could not find
// expected metaheader group"; "ERROR: File >  %s  < not found !" (error icon).
bool ProbeDicomSize(const std::string& path, DicomSizeProbe& probe, DicomMessage& message);
