#pragma once
// Export of anatomical slices as DICOM files made from a template.
//
// The program does not build DICOM data sets from scratch: every exported
// slice is a copy of a DICOM file the user names, element by element, in
// which the image number, the slice position (with a slice's geometry also
// its orientation and pixel spacing), the matrix size, the bit depths and the
// window width are rewritten and the pixel data is replaced by the
// slice (256 x 256 pixels, 16 bits, 8 x the slice's 8-bit value); a colour
// template's Samples per Pixel and Photometric Interpretation become 1 and
// MONOCHROME2 (with the group length of group 0028), and a template's Rescale
// Intercept and Slope become 0 and 1 (the exported values are the slice's).
// An enhanced multi-frame template is refused. The copy keeps the
// template's byte order and value representation mode; nothing after the
// Pixel Data is copied. A template whose header the program's image reader
// does not walk, or without Rows or Columns, is refused with a message, and
// so is any copy that would not read back.

#include "document/dicom/DicomFile.h"

#include <cstddef>
#include <cstdint>
#include <string>

// The values of the "Export DICOM slices" dialog (233), with their defaults.
struct ExportDicomValues {
    std::string m_strTemplateFile;           // edit 1858 "Create header from this DICOM file:"
    std::string m_strFilePrefix = "Dicom-";  // edit 1856 "File prefix:"
    std::string m_strFileExtension = "dcm";  // edit 1857 "File extension:" (without the point)
    std::string m_strExportDirectory;        // edit 2218 "Export directory:", ends in "/"
    bool m_bShow3DCursor = false;            // check box 1050 (shown; the export does not read it)

    // The export directory starts as the current directory.
    ExportDicomValues();

    // False with an "ERROR:" message when the values cannot give an export:
    // no template or one that is not a readable file, a prefix or extension
    // that would put the files elsewhere (a "/", control characters, an
    // extension starting with "."), or an export directory that is not a folder.
    bool Validate(std::string& message) const;

    // The folder chosen with "Browse..." (2217), with a "/" appended when missing.
    void SetExportDirectory(const std::string& folder);

    // The full path of the file of an image number: the export directory and
    // DicomExportFileName.
    std::string OutputPath(int imageNumber) const;
};

// "%s%i.%s" from prefix, image number and extension, or "%s%i" when the
// extension is empty.
std::string DicomExportFileName(const std::string& prefix, int imageNumber, const std::string& extension);

// The document members of the export.
struct DicomExportState {
    std::string m_strDicomPrefix;     // file prefix of the exported files
    std::string m_strDicomExtension;  // file extension (without the point)
    std::string m_strDicomTemplate;   // path of the template
    // The template's Image Position (Patient) text up to and including its
    // last backslash, and the text after it (the z value); kept by image 1.
    std::string m_strDicomPosPrefix;
    std::string m_strDicomPosZ;

    // Takes prefix, extension and template from the dialog's values.
    void Apply(const ExportDicomValues& values);
};

// An 8-bit slice: row 0 at the top, rowStride bytes from one row to the next.
// At least 256 x 256; the top-left 256 x 256 pixels are written.
struct DicomSliceBitmap {
    const std::uint8_t* bits = nullptr;
    int width = 0;
    int height = 0;
    std::ptrdiff_t rowStride = 0;
};

constexpr int kDicomExportSize = 256;

// Where the pixels of a slice lie in the patient's space (mm, the DICOM
// axes: x toward the patient's left, y toward the back, z toward the head):
// the centre of the first pixel, the unit directions along a row (the column
// index growing) and down a column, and the distances between neighbouring
// rows and between neighbouring columns.
struct DicomSliceGeometry {
    double position[3] = {0.0, 0.0, 0.0};
    double rowDirection[3] = {1.0, 0.0, 0.0};
    double columnDirection[3] = {0.0, 1.0, 0.0};
    double rowSpacing = 1.0, columnSpacing = 1.0;
};

// Writes one exported file: the template copied with the image number (1 to
// 9999), its position and the slice. Image 1 must come first: it keeps the
// template's position text in the state for the images after it. With a
// geometry, the Image Position (Patient), Image Orientation (Patient) and
// Pixel Spacing the template holds are rewritten to describe the slice's
// pixels (their lengths and the group lengths follow); without one the
// template's orientation stays and its position moves by the slice
// thickness per image. True when the file was written; false with a message
// (the output is then not created, and an older file of that name is kept).
bool SaveDicom(const std::string& templatePath, const std::string& outputPath, int imageNumber,
               const DicomSliceBitmap& slice, DicomExportState& state, DicomMessage& message,
               const DicomSliceGeometry* geometry = nullptr);

// The bytes of an exported file made from the bytes of a template (what
// SaveDicom writes). templatePath names the template in messages. On false
// out is empty.
bool FormatDicomSlice(const unsigned char* data, std::size_t size, const std::string& templatePath, int imageNumber,
                      const DicomSliceBitmap& slice, DicomExportState& state, std::string& out, DicomMessage& message,
                      const DicomSliceGeometry* geometry = nullptr);

// The value length of the template's Image Number (0020,0013); -1 with a
// message when the template has none or cannot be walked.
int FindDicomImageNumberLength(const unsigned char* data, std::size_t size, const std::string& templatePath,
                               DicomMessage& message);

// z as decimal text of at most `width` characters (and at most 16, the
// longest DICOM decimal string), as precise as fits; false when no form fits.
bool FormatDicomDecimal(double z, std::size_t width, std::string& text);
