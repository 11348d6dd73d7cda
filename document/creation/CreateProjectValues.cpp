/*
 * Holds the rules behind the project settings: which choices exclude each other, which fields may
 * be edited, and what can be learned from the first source file. ProbeFirstSourceFile drives the
 * main path. It takes the folder from the path, splits the file name into prefix, volume number
 * and file number, and then gets the image sizes from a header, a format description or the bare
 * file length, depending on the file type. m_bProbed records the outcome, and IsEnabled locks
 * fields by it. The Siemens text parser at the end fills in slices, resolution and volumes for
 * mosaic images.
 */
#include "document/creation/CreateProjectValues.h"

#include "document/scanner/AnalyzeFile.h"
#include "document/dicom/DicomFile.h"
#include "document/formats/SafeFile.h"
#include "document/creation/SourceFileNames.h"
#include "document/scanner/UserFileFormat.h"
#include "platform/ByteReader.h"
#include "platform/MessageBox.h"
#include "platform/StatusText.h"
#include "platform/StepLimits.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace fs = std::filesystem;

namespace {

bool OneOf(const std::string& s, std::initializer_list<const char*> list)
{
    for (const char* x : list)
        if (s == x)
            return true;
    return false;
}

// For these types OnInitDialog and OnFileTypeChanged switch byte swapping on. A false answer
// switches nothing off. For DICOM and ANALYZE the probe later sets the flag from the file itself.
bool BigEndianType(const std::string& type)
{
    return OneOf(type, {"SIEMENS", "GE_I", "GE_MR", "MA", "ORG"});
}

// "The number after character x": the text after the last x of the rest is
// the number, the text before it the rest. False (nothing changed) when x is
// not in the rest.
bool NumberAfter(char x, std::string& rest, long& number, int& digits)
{
    // With x '-' and the rest "run1-2-015" this gives number 15, digits 3 and the rest "run1-2".
    // The digit count is the length of the whole text after x, which keeps the width that leading
    // zeros give and the number loses. If x is the last character, the number and the count are 0.
    const auto at = rest.find_last_of(x);
    if (at == std::string::npos)
        return false;
    const std::string text = rest.substr(at + 1);
    number = std::strtol(text.c_str(), nullptr, 10);
    digits = static_cast<int>(text.size());
    rest = rest.substr(0, at);
    return true;
}

// Negative numbers become 0. The upper limit of 2000000000 lies below the largest int, so
// UpdateData can cast the stored value back to int without overflow.
unsigned NonNegative(long v)
{
    return v < 0 ? 0u : static_cast<unsigned>(std::min<long>(v, 2000000000L));
}

}  // namespace

// These are just the types offered in the list. The file type box is editable, and the probe also
// handles names that are not listed here, such as SLC, BSHORT or DCMPI.
const std::vector<std::string>& CreateProjectValues::FixedFileTypes()
{
    static const std::vector<std::string> types = {"DICOM", "ANALYZE", "SIEMENS", "GE_I", "GE_MR", "BMP256"};
    return types;
}

// The "--USER--" entry divides fixed from user types. It can be picked like any other entry, which
// is why OnFileTypeChanged has to refuse it.
std::vector<std::string> CreateProjectValues::FileTypeList() const
{
    std::vector<std::string> list = FixedFileTypes();
    list.push_back("--USER--");
    list.insert(list.end(), m_astrUserFormats.begin(), m_astrUserFormats.end());
    return list;
}

void CreateProjectValues::OnInitDialog()
{
    if (BigEndianType(m_strFileType))
        m_bByteSwapping = 1;
    m_astrUserFormats = ListUserFileFormats();
    m_bUserFormat = 0;
}

// Sets one kind flag and clears the other two. Anatomical kinds have one volume, and IsEnabled
// locks both volume fields for them, so the values are forced to 1 here. Clearing m_bProbed opens
// the name and size fields again until the next probe.
void CreateProjectValues::SetProjectKind(CreateProjectKind kind)
{
    m_bFMR = kind == CreateProjectKind::FMR ? 1 : 0;
    m_bAMR = kind == CreateProjectKind::AMR ? 1 : 0;
    m_bVMR = kind == CreateProjectKind::VMR ? 1 : 0;
    if (!m_bFMR) {
        m_nVolumes = 1;
        m_nFirstVol = 1;
    }
    m_bProbed = 0;
    OnMosaicSequence();
}

// At most one flag is set afterwards; a number outside 1 to 4 clears all four. NamingScheme is the
// way back from the flags to the number.
void CreateProjectValues::SetSchema(int scheme)
{
    m_bSchemaVolImgMN = scheme == 1;
    m_bSchemaVolImgN = scheme == 2;
    m_bSchemaFixVolImgMN = scheme == 3;
    m_bAlphanumSorting = scheme == 4;
}

void CreateProjectValues::OnMosaicSequence()
{
    // Gives the slices the height to width ratio of the whole image, rounded to the nearest
    // integer. With an image of 384 x 320 and a slice width of 64, 320 / 384 x 64 + 0.5 is 53.8,
    // so the height becomes 53. Square images and widths up to 128 keep the height that was
    // entered.
    if (MosaicControlsEnabled() && m_nResX > 128 && m_nResX != m_nResY && m_nResX > 0)
        m_nSliceResY = static_cast<int>(static_cast<double>(m_nResY) / m_nResX * m_nSliceResX + 0.5);
}

bool CreateProjectValues::OnFileTypeChanged(const std::string& type, std::string& message)
{
    message.clear();
    if (type == "--USER--") {
        message = "You can not select this entry, it is a separator.\nSelect either a file type above or below it.";
        m_strFileType = "SIEMENS";
        m_bUserFormat = 0;
        return false;
    }
    m_strFileType = type;
    // The fixed types are not in m_astrUserFormats, so this flag tells whether a format
    // description has to be read for the type, both here and in the probe.
    m_bUserFormat = std::find(m_astrUserFormats.begin(), m_astrUserFormats.end(), type) != m_astrUserFormats.end();
    if (BigEndianType(type)) {
        m_bByteSwapping = 1;
    } else if (m_bUserFormat) {
        UserFileFormat f;
        std::string error;
        if (ReadUserFileFormat(FindUserFileFormat(type), f, error))
            m_bByteSwapping = f.bSwapBytes;
    }
    // GE_I files are taken in alphanumeric order, so the choice of this type also selects scheme
    // 4. ProbeFileName sets it again in case another scheme was clicked in between.
    if (type == "GE_I")
        SetSchema(4);
    return true;
}

// The tests run upwards and each later one overwrites the result, so if several flags are set the
// highest scheme wins: with flags 1 and 4 the answer is 4. Without a flag it is 0.
int CreateProjectValues::NamingScheme() const
{
    int scheme = 0;
    if (m_bSchemaVolImgMN)
        scheme = 1;
    if (m_bSchemaVolImgN)
        scheme = 2;
    if (m_bSchemaFixVolImgMN)
        scheme = 3;
    if (m_bAlphanumSorting)
        scheme = 4;
    return scheme;
}

// Returns the volumes along one side and not their total, so "3 x 3" gives 3. The box is editable;
// any other text, even "3x3" without blanks, gives 0.
int CreateProjectValues::VolsInImageFromText(const std::string& text)
{
    if (text == "1")
        return 1;
    if (text == "2 x 2")
        return 2;
    if (text == "3 x 3")
        return 3;
    if (text == "4 x 4")
        return 4;
    return 0;
}

std::string CreateProjectValues::Title() const
{
    return MosaicControlsEnabled() ? " Create Project - Mosaic Sequence" : " Create Project";
}

bool CreateProjectValues::IsEnabled(int id) const
{
    // Ids without a case are enabled, so a new control needs an entry only if something can lock
    // it. The probe state has three values: 0 leaves the name and size fields open, 1 locks them,
    // and 2, set for multi-image user formats, locks the name but leaves the X and Y resolution
    // open.
    switch (id) {
    case IDC_CP_SLICE_RES_X:
    case IDC_CP_SLICE_RES_Y:
    case IDC_CP_VOLS_IN_IMA:
        return MosaicControlsEnabled();
    case IDC_CP_ADJUST_AXES:
        return m_strFileType == "ANALYZE";
    case IDC_CP_VOLUMES:
        return m_bFMR != 0;
    case IDC_CP_FIRST_VOL:
        return m_bFMR && !m_bProbed;
    case IDC_CP_FIRST_FILE:
    case IDC_CP_PREFIX:
    case IDC_CP_DELIMITER:
    case IDC_CP_EXTENSION:
        return !m_bProbed;
    case IDC_CP_RES_X:
    case IDC_CP_RES_Y:
        return !m_bProbed || (m_bUserFormat && m_bProbed == 2);
    case IDC_CP_SCHEMA_VOL_IMG_MN:
    case IDC_CP_SCHEMA_VOL_IMG_N:
    case IDC_CP_SCHEMA_FIX_VOL:
    case IDC_CP_ALPHANUM:
    case IDC_CP_SLICES_X_TIME:
    case IDC_CP_PSEUDO_AMR:
    case IDC_CP_SKIP_VOLUMES:
    case IDC_CP_MOSAIC:
    case IDC_CP_STC_PREFIX:
        return m_bFMR != 0;
    case IDC_CP_CONTINUOUS:
        return false;
    default:
        return true;
    }
}

// Each entry is a label and a pattern separated by a bar, and a double bar ends the list; ANALYZE
// has two such pairs. A type without a pattern of its own gives an empty text.
std::string CreateProjectValues::SourceFileFilter(const std::string& type)
{
    if (type == "SIEMENS")
        return "Siemens Magnetom Image files (*.ima)|*.IMA||";
    if (type == "DICOM" || type == "DCMPI")
        return "DICOM/ACR-NEMA (*.*)|*.*||";
    if (type == "ANALYZE")
        return "ANALYZE file format (*.hdr)|*.HDR|ANALYZE file format (*.img)|*.IMG||";
    if (type == "GE_I")
        return "GE I.nnn file format (I.*)|I.*||";
    if (type == "GE_MR")
        return "GE .MR file format (*.mr)|*.MR||";
    if (type == "BMP256")
        return "Grey scale 256 colors BMP files (*.bmp)|*.BMP||";
    return {};
}

// An empty answer means there is nothing to ask. Only the file of slice 1 is looked for: the
// folder "/data/run" and the prefix "s-" lead to a test for "/data/run/s-1.stc".
std::string CreateProjectValues::OverwriteQuestion() const
{
    if (!m_bFMR)
        return {};
    std::string folder = m_strTargetDirectory;
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    if (!FileExistsPath(folder + m_strSTCPrefix + "1.stc"))
        return {};
    return "The specified target folder contains already functional slice time course (.stc) files\nwith the "
           "specified prefix: > " +
           m_strSTCPrefix +
           " <.  If you continue, you will overwrite your data!\nYou may change the prefix in the \"Advanced \" "
           "section.\nDo you want to continue?";
}

// ---- The probe -----------------------------------------------------------------------

bool CreateProjectValues::ProbeFirstSourceFile(const std::string& path, bool shift)
{
    m_bAnalyzeSliceFiles = 0;
    m_bAnalyze4D = 0;
    const std::string& type = m_strFileType;
    // Comes before any folder or name is stored, so a refusal here keeps the previous source and
    // target folder.
    if (!ProbeTypeOptions(path, shift))
        return false;

    // The chosen file's folder is the source folder and the first target.
    const fs::path file(path);
    std::string folder = file.parent_path().string();
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    m_strTargetDirectory = folder;
    m_strSourceFolder = folder;

    UserFileFormat uff;
    // A description is read only for user types. userMulti can be true only if that worked, which
    // is why uff may be used without a further test in the branches that depend on it.
    const bool haveUff = m_bUserFormat && ProbeUserFormat(uff);
    const bool userMulti = m_bUserFormat && haveUff && uff.bMultiImageFile;

    m_strFirstSourceFile = path;
    const std::string name = file.filename().string();
    // The extension is what follows the last dot, without the dot: "scan-3.img" gives the stem
    // "scan-3" and the extension "img". A name without a dot is all stem.
    const auto dot = name.find_last_of('.');
    const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot + 1);
    const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
    ProbeFileName(dot != std::string::npos, extension, stem, userMulti);

    // For these types the sizes are not read from the image but estimated from the file length.
    // Multi-image user files are left out because their length covers more than one image; they
    // take the sizes of the description further down.
    if (OneOf(type, {"SIEMENS", "ORG", "GE_MR", "GE_I", "MA"}) || (m_bUserFormat && !userMulti)) {
        if (m_bUserFormat && !haveUff) {
            GyMessageBox("No USER file format defined\n -> Use File->Open to open your format, Click Define UFF. ",
                         MB_OK);
            return false;
        }
        ProbeMatrixFromFileSize(path, uff);
    }
    if (type == "SLC" && !ProbeSLCSizes(path))
        return false;
    if (type == "BSHORT")
        ProbeBSHORTHeader(folder + stem + ".hdr");
    // A file that is no readable DICOM image gives no sizes: the fields stay
    // open, so that the sizes can be typed or another file chosen.
    if (type == "DICOM" && !ProbeDICOMImage(path))
        return false;

    // The fields the name and the file gave are fixed now.
    m_bProbed = 1;

    if (type == "ANALYZE" && (extension == "hdr" || extension == "HDR") && !ProbeAnalyzeHeader(path))
        return false;
    // Multi-image user formats: the description's sizes, open to change.
    if (userMulti) {
        // These sizes are a proposal from the description. The state 2 overrides the 1 set above,
        // so that the user can still correct them.
        m_nResX = uff.nColumns;
        m_nResY = uff.nRows;
        m_bProbed = 2;
    }
    return true;
}

bool CreateProjectValues::ProbeTypeOptions(const std::string& path, bool shift)
{
    const std::string& type = m_strFileType;
    if (type == "BMP256") {
        if (shift)
            GyMessageBox("Switching to special Kelldorn BMP reading mode !", MB_OK);
        m_bSpecialBMPMode = shift ? 1 : 0;
    }
    // The series is listed only to find out whether that works; the list itself is dropped. An
    // empty delimiter field is passed on as the zero character.
    if (type == "GE_I" && m_bFMR) {
        std::vector<std::string> list;
        std::string error;
        if (!ListGESeries(path, m_strDelimiter.empty() ? '\0' : m_strDelimiter[0], list, error)) {
            GyMessageBox(error, MB_OK);
            return false;
        }
    }
    return true;
}

bool CreateProjectValues::ProbeUserFormat(UserFileFormat& uff)
{
    std::string error;
    const bool haveUff = ReadUserFileFormat(FindUserFileFormat(m_strFileType), uff, error);
    // A description of this kind ticks the "Slices x time" option. Other descriptions do not clear
    // it, so an earlier choice by the user stays.
    if (haveUff && uff.nSingleFuncType == 1)
        m_bSlicesXTime = 1;
    if (!error.empty())
        GyMessageBox(error, MB_OK | MB_ICONERROR);
    return haveUff;
}

// Numbers are taken off the right end of the stem one after the other, and what is left becomes
// the prefix. For a functional DICOM series with the delimiter '-', "sub-4-017" gives file 17 with
// 3 digits, then volume 4 with 1 digit, and the prefix "sub". Without a delimiter the whole stem
// is the prefix and the numbers stay as they were.
void CreateProjectValues::ProbeFileName(bool hasDot, const std::string& extension, const std::string& stem,
                                        bool userMulti)
{
    const std::string& type = m_strFileType;
    const char d0 = m_strDelimiter.empty() ? '\0' : m_strDelimiter[0];
    long number = 0;
    int digits = 0;
    std::string rest = stem;
    // Here the extension is the file number: "scan.012" gives first file 12 with 3 digits and the
    // prefix "scan". Without a dot the number is 0 with 1 digit.
    if (type == "MA" || type == "DCMPI") {
        m_strExtension = "####";
        const std::string text = hasDot ? extension : std::string("0");
        m_nFirstFile = NonNegative(std::strtol(text.c_str(), nullptr, 10));
        m_nFileNumberDigits = static_cast<int>(text.size());
        m_nFirstVol = 1;
    } else if (type == "ANALYZE" || type == "BSHORT" || userMulti) {
        m_strExtension = extension;
        if (d0 != '\0' && m_bFMR && NumberAfter(d0, rest, number, digits)) {
            m_nFirstFile = NonNegative(number);
            m_nFileNumberDigits = digits;
        }
    } else if (type == "DICOM") {
        m_strExtension = extension;
        if (d0 != '\0' && NumberAfter(d0, rest, number, digits)) {
            m_nFirstFile = NonNegative(number);
            m_nFileNumberDigits = digits;
            if (m_bFMR)
                ProbeVolumeNumber(rest, d0);
        }
    } else if (type == "Brameko") {
        m_strExtension = extension;
    } else if (type == "GE_MR") {
        m_strExtension = extension;
        ProbeGEMRName(rest);
    } else if (type == "GE_I") {
        // Returning here skips the assignment at the end, so the prefix, extension and numbers in
        // the record stay as they were for GE_I.
        SetSchema(4);
        return;
    } else {
        m_strExtension = extension;
        if (d0 != '\0' && NumberAfter(d0, rest, number, digits)) {
            m_nFirstFile = NonNegative(number);
            m_nFileNumberDigits = digits;
            // For ORG the last number serves as file and as volume number. Only with the extension
            // "ima", in lower case, does a further number in the name replace the volume.
            if (type == "ORG" && m_bFMR)
                m_nFirstVol = NonNegative(number);
            if (m_bFMR && (type != "ORG" || extension == "ima"))
                ProbeVolumeNumber(rest, d0);
        }
    }
    m_strPrefix = rest;
}

// Called after the file number was cut off, so the volume is now the last number in rest. Under
// the fixed volume scheme the name has no changing volume, and rest is kept whole for the prefix.
// If the delimiter does not occur again, all of rest is read as the number: "12" gives volume 12
// with 2 digits and an empty prefix.
void CreateProjectValues::ProbeVolumeNumber(std::string& rest, char delimiter)
{
    long number = 0;
    int digits = 0;
    if (m_bSchemaFixVolImgMN) {
        m_nFirstVol = 1;
        m_nVolumeNumberDigits = 1;
    } else if (delimiter != '\0' && NumberAfter(delimiter, rest, number, digits)) {
        m_nFirstVol = NonNegative(number);
        m_nVolumeNumberDigits = digits;
    } else {
        m_nFirstVol = NonNegative(std::strtol(rest.c_str(), nullptr, 10));
        m_nVolumeNumberDigits = static_cast<int>(rest.size());
        rest.clear();
    }
}

// Here letters separate the numbers, and the delimiter is derived from them instead of being read
// from the field. In a functional project "E100S003I007" gives image 7, volume 3, both with 3
// digits, the prefix "E100" and the delimiter "SI". Capitals are tried before small letters.
void CreateProjectValues::ProbeGEMRName(std::string& rest)
{
    long number = 0;
    int digits = 0;
    char imageLetter = 'I';
    bool found = NumberAfter('I', rest, number, digits);
    if (!found) {
        imageLetter = 'i';
        found = NumberAfter('i', rest, number, digits);
    }
    if (found) {
        m_nFirstFile = NonNegative(number);
        m_nFileNumberDigits = digits;
        m_strDelimiter = std::string(1, imageLetter);
    }
    if (!m_bFMR)
        return;
    char seriesLetter = 'S';
    bool series = false;
    if (!m_bSchemaFixVolImgMN) {
        series = NumberAfter('S', rest, number, digits);
        if (!series) {
            seriesLetter = 's';
            series = NumberAfter('s', rest, number, digits);
        }
    }
    // Without a series letter, or under the fixed volume scheme, the shared routine decides. The
    // zero character tells it that there is no delimiter to look for.
    if (!series) {
        ProbeVolumeNumber(rest, '\0');
        return;
    }
    m_nFirstVol = NonNegative(number);
    m_nVolumeNumberDigits = digits;
    // The names are prefix, series letter, volume, image letter, image.
    m_strDelimiter = std::string(1, seriesLetter) + std::string(1, imageLetter);
}

void CreateProjectValues::ProbeMatrixFromFileSize(const std::string& path, const UserFileFormat& uff)
{
    const std::string& type = m_strFileType;
    const std::int64_t size = FileLength(path);
    if (size < 0) {
        GyMessageBox("ERROR: Can not get information about selected source file!", MB_OK);
        return;
    }
    // Defaults for a type that no branch below names: no header and two bytes per pixel.
    std::uint64_t header = 0, bytes = 2;
    if (type == "SIEMENS" || type == "ORG")
        header = 6144;
    else if (type == "GE_MR" || type == "GE_I")
        header = 7904;
    else if (m_bUserFormat) {
        header = static_cast<std::uint64_t>(uff.nHeaderSize);
        bytes = static_cast<std::uint64_t>(uff.BytesPerPixel());
    }
    const std::uint64_t total = static_cast<std::uint64_t>(size);
    // The image is taken to be square. A SIEMENS file of 137216 bytes has 131072 after the header,
    // which is 65536 pixels and a matrix of 256 x 256. The comparison prevents the unsigned
    // subtraction from wrapping when the file is shorter than the header; the sizes are then 0.
    const std::uint64_t pixels = total > header ? (total - header) / bytes : 0;
    m_nResX = m_nResY = static_cast<int>(std::min(std::sqrt(static_cast<double>(pixels)) + 0.5, 65535.0));
}

bool CreateProjectValues::ProbeSLCSizes(const std::string& path)
{
    std::string bytes, why;
    if (!ReadWholeFile(path, bytes, std::uint64_t(1) << 31, why) || bytes.size() < 4)
        return false;
    // Two 16-bit numbers, low byte first, rows before columns: the bytes 64, 0, 0, 1 give 64 rows
    // and 256 columns. Reading unsigned bytes keeps values above 127 from turning negative.
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    m_nResY = b[0] | (b[1] << 8);
    m_nResX = b[2] | (b[3] << 8);
    return true;
}

void CreateProjectValues::ProbeBSHORTHeader(const std::string& headerPath)
{
    std::ifstream in(headerPath);
    long rows = 0, columns = 0, count = 0;
    // All three numbers must be readable, otherwise none is used and the message appears. The
    // third one counts volumes in a functional project and slices in the other kinds.
    if (in && (in >> rows >> columns >> count)) {
        m_nResY = static_cast<int>(std::clamp<long>(rows, 0, 65535));
        m_nResX = static_cast<int>(std::clamp<long>(columns, 0, 65535));
        (m_bFMR ? m_nVolumes : m_nSlices) = NonNegative(count);
    } else {
        GyMessageBox("ERROR: No corresponding bshort header file found! Please enter resolution manually", MB_OK);
    }
}

bool CreateProjectValues::ProbeDICOMImage(const std::string& path)
{
    DicomSizeProbe probe;
    DicomMessage message;
    const bool read = ProbeDicomSize(path, probe, message);
    // The detected layout is reported even if the image as a whole could not be read, so this
    // comes before the test of the result.
    if (probe.layoutFound)
        GySetStatusText(std::string(probe.pixelBigEndian ? "Auto-detection of byte swapping: ON"
                                                         : "Auto-detection of byte swapping: OFF") +
                        (probe.explicitVR ? "   Auto-detection of value representation: EXPLICIT"
                                          : "   Auto-detection of value representation: IMPLICIT"));
    if (!read) {
        message.Show();  // the sizes stay
        return false;
    }
    m_nResX = probe.columns;
    m_nResY = probe.rows;
    m_bByteSwapping = probe.pixelBigEndian ? 1 : 0;
    // A large functional image is a mosaic.
    if (m_bFMR && m_nResX > 255 && m_nResY > 255)
        m_bMosaic = 1;
    // Also runs for smaller images if the mosaic box was ticked by hand. It needs m_nResX from
    // above for the number of volumes per image.
    if (m_bFMR && m_bMosaic)
        ProbeMosaicProtocol(path);
    return true;
}

void CreateProjectValues::ProbeMosaicProtocol(const std::string& path)
{
    SiemensProtocolValues p;
    std::string error;
    // Zero means that the protocol did not give the value, so only positive numbers replace what
    // the record holds.
    if (ProbeSiemensProtocol(path, p, error)) {
        if (p.slices > 0)
            m_nSlices = static_cast<unsigned>(p.slices);
        if (p.baseResolution > 0)
            m_nSliceResX = p.baseResolution;
        if (p.phaseEncodingLines > 0)
            m_nSliceResY = p.phaseEncodingLines;
        if (p.volumes > 0)
            m_nVolumes = static_cast<unsigned>(p.volumes);
    }
    if (m_nSliceResX > 0) {
        // The slices per side are the whole part of the root plus 1. With 30 slices that is 6; an
        // image 768 wide with slices of 64 holds 12 tiles per row, 12 / 6 is 2, and the text
        // becomes "2 x 2". A ratio that is not exactly 1, 2, 3 or 4 leaves the text unchanged.
        const float r = static_cast<float>(m_nResX) / static_cast<float>(m_nSliceResX) /
                        static_cast<float>(static_cast<int>(std::sqrt(static_cast<double>(m_nSlices))) + 1);
        for (int k = 1; k <= 4; ++k)
            if (r == static_cast<float>(k))
                m_strVolsInIma = k == 1 ? "1" : std::to_string(k) + " x " + std::to_string(k);
    }
}

bool CreateProjectValues::ProbeAnalyzeHeader(const std::string& path)
{
    AnalyzeHeader h;
    std::string error;
    if (!ReadAnalyzeHeader(path, h, error)) {
        GyMessageBox(error, MB_OK | MB_ICONERROR);
        return false;
    }
    // The image is in the header's byte order, whatever the swap box said.
    m_bByteSwapping = h.bigEndian ? 1 : 0;
    // dim[0] is the number of dimensions, followed by columns, rows, slices and volumes. The
    // values 4, 64, 64, 30, 200 give 30 slices and 200 volumes and mark the file as 4D; a single
    // slice marks a series of slice files instead.
    m_nResX = h.dim[1];
    m_nResY = h.dim[2];
    m_nSlices = NonNegative(h.dim[3]);
    if (h.dim[3] == 1)
        m_bAnalyzeSliceFiles = 1;
    if (h.dim[0] > 3 && h.dim[4] > 1) {
        m_nVolumes = NonNegative(h.dim[4]);
        m_bAnalyze4D = 1;
    }
    // A header without a bit count is read as 16 bits, that is 2 bytes per pixel.
    m_nBytesPerPixel = (h.bitpix == 0 ? 16 : h.bitpix) / 8;
    m_fProbeVoxelSizeX = h.pixdim[1];
    m_fProbeVoxelSizeY = h.pixdim[2];
    m_fProbeVoxelSizeZ = h.pixdim[3];
    // The user chose the header, but the pixels are in the file of the same name with this
    // extension.
    m_strExtension = "img";
    return true;
}

// ---- The Siemens protocol -------------------------------------------------------------

SiemensProtocolValues ParseSiemensProtocol(const std::string& text)
{
    SiemensProtocolValues v;
    // Repetitions start at -1 so that a missing line can be told from a stored 0, which means one
    // volume.
    int cor = 0, tra = 0, sag = 0, repetitions = -1, listed = 0, size = 0;
    std::size_t pos = 0;
    while (pos < text.size() && pos <= 132000) {
        // Lines of at most 255 characters.
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        end = std::min(end, pos + 255);
        const std::string line = text.substr(pos, end - pos);
        // A line cut at 255 characters continues as the next line, whereas a newline is skipped.
        // Either way pos moves forward, also on an empty line, so the loop ends.
        pos = end < text.size() && text[end] == '\n' ? end + 1 : end;
        if (const std::size_t at = line.find("asSlice["); at != std::string::npos) {
            // Siemens writes no line for a coordinate of 0: the slices are
            // also counted by their numbers.
            const long k = std::strtol(line.c_str() + at + 8, nullptr, 10);
            if (k >= 0 && k < 4096)
                listed = std::max(listed, static_cast<int>(k) + 1);
        }
        if (line.find("asSlice") != std::string::npos) {
            if (line.find("sPosition.dCor") != std::string::npos)
                ++cor;
            if (line.find("sPosition.dTra") != std::string::npos)
                ++tra;
            if (line.find("sPosition.dSag") != std::string::npos)
                ++sag;
        }
        // Leaves out unchanged if the key or the equals sign is missing. The number is read two
        // characters after the sign, past the blank: "lRepetitions = 99" gives 99.
        auto value = [&line](const char* key, int& out) {
            if (line.find(key) == std::string::npos)
                return;
            const auto eq = line.find('=');
            if (eq == std::string::npos || eq + 2 > line.size())
                return;
            out = static_cast<int>(std::strtol(line.c_str() + eq + 2, nullptr, 10));
        };
        value("lBaseResolution", v.baseResolution);
        value("lPhaseEncodingLines", v.phaseEncodingLines);
        value("lRepetitions ", repetitions);
        if (line.find("sSliceArray.lSize") != std::string::npos) {
            value("sSliceArray.lSize", size);
            size = std::clamp(size, 0, 4096);
        }
    }
    // Each of the five counts can fall short, as coordinates of 0 are not written, so the largest
    // is taken. If asSlice[29] is the highest index, listed is 30 even when fewer position lines
    // were counted.
    v.slices = std::max({cor, tra, sag, listed, size});
    // The first volume is not counted as a repetition: 99 gives 100 volumes. Without the entry the
    // result is 0, which ProbeMosaicProtocol ignores.
    v.volumes = repetitions >= 0 ? repetitions + 1 : 0;
    return v;
}

bool ProbeSiemensProtocol(const std::string& path, SiemensProtocolValues& values, std::string& error)
{
    // Cleared so that a failed open does not report the code of an earlier call.
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        FileOpenFailure why;
        why.SetError(errno);
        error = why.Message(">  " + path + "  <");
        return false;
    }
    // The parser begins its last line at offset 132000 at the latest and takes up to 255
    // characters of it, so these 256 extra bytes keep that line whole. A shorter file is cut to
    // the count read. A file without a protocol also returns true, with zeros as values.
    std::string text(132000 + 256, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    values = ParseSiemensProtocol(text);
    return true;
}
