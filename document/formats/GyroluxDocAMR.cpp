// The document's slice stacks: .amr files on the slice bitmaps, bitmap
// documents, the grey window of a functional project, the pseudo-anatomy made
// from the first volume, the conversion of functional slices into a stack, the
// rescaled and mirrored copies.
#include "document/GyroluxDoc.h"

#include <QObject>

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

#include "app/FileDialogEx.h"
#include "app/core/Settings.h"
#include "document/DocumentFiles.h"
#include "document/formats/AMRFile.h"
#include "document/edits/AMRRescale.h"
#include "document/edits/AMRRescaleDlg.h"
#include "document/formats/STCFile.h"
#include "document/formats/STCImageStatistics.h"
#include "document/SliceStackGlobals.h"
#include "platform/MessageBox.h"
#include "platform/DIB.h"
#include "document/DocumentView.h"
#include "platform/DisplayPalette.h"

CDIB* g_pCurrentBitmap = nullptr;

namespace {

constexpr int kSlots = 256;
// Largest side of a slice image made by the conversion and the rescaling.
constexpr int kAMRMaxSide = 8192;
const char* const kAMRFilter = "Anatomical MR files (*.amr)|*.amr||";

// The slice bitmap of an .amr slice (its own colours and pixels).
std::unique_ptr<CDIB> DIBFromSlice(const AMRSlice& s)
{
    auto dib = std::make_unique<CDIB>();
    if (!dib->CreateImage(s.width, s.height))
        return nullptr;
    BitmapInfo* info = dib->GetBitmapInfo();
    for (int i = 0; i < 256; ++i) {
        info->bmiColors[i].rgbBlue = s.colorTable[4 * i + 0];
        info->bmiColors[i].rgbGreen = s.colorTable[4 * i + 1];
        info->bmiColors[i].rgbRed = s.colorTable[4 * i + 2];
        info->bmiColors[i].rgbReserved = s.colorTable[4 * i + 3];
    }
    info->bmiHeader.biPlanes = s.planes;
    info->bmiHeader.biSizeImage = s.sizeImage;
    info->bmiHeader.biXPelsPerMeter = s.xPelsPerMeter;
    info->bmiHeader.biYPelsPerMeter = s.yPelsPerMeter;
    info->bmiHeader.biClrUsed = s.colorsUsed;
    info->bmiHeader.biClrImportant = s.colorsImportant;
    for (int y = 0; y < s.height; ++y)
        std::copy_n(s.pixels.data() + static_cast<std::size_t>(y) * s.width, s.width, dib->GetPixelAddress(0, y));
    return dib;
}

// The .amr slice of a slice bitmap (8-bit bitmaps only).
bool SliceFromDIB(const CDIB& dib, AMRSlice& s)
{
    const BitmapInfo* info = dib.GetBitmapInfo();
    if (!info || info->bmiHeader.biBitCount != 8 || dib.GetWidth() <= 0 || dib.GetHeight() <= 0)
        return false;
    s = AMRSlice(dib.GetWidth(), dib.GetHeight());
    for (int i = 0; i < 256; ++i) {
        s.colorTable[4 * i + 0] = info->bmiColors[i].rgbBlue;
        s.colorTable[4 * i + 1] = info->bmiColors[i].rgbGreen;
        s.colorTable[4 * i + 2] = info->bmiColors[i].rgbRed;
        s.colorTable[4 * i + 3] = info->bmiColors[i].rgbReserved;
    }
    s.planes = info->bmiHeader.biPlanes;
    s.sizeImage = info->bmiHeader.biSizeImage;
    s.xPelsPerMeter = info->bmiHeader.biXPelsPerMeter;
    s.yPelsPerMeter = info->bmiHeader.biYPelsPerMeter;
    s.colorsUsed = info->bmiHeader.biClrUsed;
    s.colorsImportant = info->bmiHeader.biClrImportant;
    for (int y = 0; y < s.height; ++y)
        std::copy_n(dib.GetPixelAddress(0, y), s.width, s.pixels.data() + static_cast<std::size_t>(y) * s.width);
    return true;
}

void ReportAMRFailure(AMRError error, const std::string& path)
{
    if (error == AMRError::TooManySlices)
        GyMessageBox("ERROR: The .AMR file > " + path + " < holds more than 256 slices; it can not be loaded.",
                     MB_OK | MB_ICONERROR);
    else
        GyMessageBox("ERROR: Can not read .AMR file > " + path + " < - " + AMRErrorText(error) + ".",
                     MB_OK | MB_ICONERROR);
}

// A file prompt for an .amr to write; "" when cancelled.
std::string PromptForAMRFile()
{
    CFileDialogEx prompt(false, "amr", "", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, kAMRFilter);
    if (prompt.DoModal() != IDOK)
        return std::string();
    return prompt.GetPathName();
}

}  // namespace

void CGyroluxDoc::SetAMRSlice(int index, CDIB* pSlice)
{
    if (index < 0 || index >= kSlots) {
        delete pSlice;
        return;
    }
    CDIB*& slot = m_apAMRSlices.Take(index);  // a slice still waiting is not decoded to be replaced
    if (slot == g_pCurrentBitmap && pSlice != g_pCurrentBitmap)
        g_pCurrentBitmap = nullptr;
    if (slot != pSlice)
        delete slot;
    slot = pSlice;
}

void CGyroluxDoc::ClearAMRSlices()
{
    for (int i = 0; i < kSlots; ++i)
        SetAMRSlice(i, nullptr);
}

namespace {

// The slice count of a stack against the document that reads it; false
// (with its message) when the document cannot take the stack.
bool AMRSliceCountFits(CGyroluxDoc& doc, const std::string& path)
{
    int count = 0;
    const AMRError e = ReadAMRSliceCount(path, count);
    if (e != AMRError::None) {
        ReportAMRFailure(e, path);
        return false;
    }
    if (count == 0 && doc.IsAMR()) {
        // A stack of no slices is no picture: an empty document would open.
        GyMessageBox("ERROR: The .AMR file > " + path + " < holds no slices.", MB_OK | MB_ICONERROR);
        return false;
    }
    if (doc.IsFMR()) {
        if (count < doc.m_nSlices) {
            GyMessageBox("ERROR: Too few slices in .AMR file", MB_OK | MB_ICONERROR);
            doc.m_strLoadAMRFile.clear();
            return false;
        }
        if (count > doc.m_nSlices)
            GyMessageBox("WARNING: Greater number of .AMR slices than .FMR volume size !", MB_OK | MB_ICONWARNING);
    }
    return true;
}

}  // namespace

bool CGyroluxDoc::ReadAMRFile(const std::string& path)
{
    if (!AMRSliceCountFits(*this, path))
        return false;
    std::vector<AMRSlice> slices;
    const AMRError e = ::ReadAMRFile(path, slices);
    if (e != AMRError::None) {
        ReportAMRFailure(e, path);
        return false;
    }
    std::vector<std::unique_ptr<CDIB>> dibs;
    for (const AMRSlice& s : slices) {
        dibs.push_back(DIBFromSlice(s));
        if (!dibs.back()) {
            GyMessageBox("ERROR: Insufficient memory for the .AMR slices!", MB_OK | MB_ICONERROR);
            return false;
        }
    }
    ClearAMRSlices();
    for (std::size_t i = 0; i < dibs.size(); ++i)
        SetAMRSlice(static_cast<int>(i), dibs[i].release());
    if (IsAMR()) {
        m_nImageCount = static_cast<int>(slices.size());
        m_nDimX = slices.empty() ? 0 : slices[0].width;
        m_nDimY = slices.empty() ? 0 : slices[0].height;
    }
    return true;
}

bool CGyroluxDoc::ReadLinkedAMRFile(const std::string& path)
{
    if (!AMRSliceCountFits(*this, path))
        return false;
    auto stack = std::make_shared<AMRStackBytes>();
    const AMRError e = ReadAMRStackBytes(path, *stack);
    if (e != AMRError::None) {
        ReportAMRFailure(e, path);
        return false;
    }
    ClearAMRSlices();
    // Each slice as ReadAMRFile decodes it, when its slot is first read. A
    // failure is reported once for the stack, as ReadAMRFile reports it once
    // (a first render reads every slot).
    auto reported = std::make_shared<std::atomic<bool>>(false);
    m_apAMRSlices.SetWaiting(static_cast<int>(stack->offsets.size()), [stack, path, reported](int i) -> CDIB* {
        AMRSlice slice;
        if (const AMRError failed = DecodeAMRStackSlice(*stack, static_cast<std::size_t>(i), slice);
            failed != AMRError::None) {
            if (!reported->exchange(true))
                ReportAMRFailure(failed, path);
            return nullptr;
        }
        std::unique_ptr<CDIB> dib = DIBFromSlice(slice);
        if (!dib && !reported->exchange(true))
            GyMessageBox("ERROR: Insufficient memory for the .AMR slices!", MB_OK | MB_ICONERROR);
        return dib.release();
    });
    return true;
}

bool CGyroluxDoc::LoadAMRSlices(const std::string& path)
{
    return ReadAMRFile(path);
}

bool CGyroluxDoc::WriteAMRFile(const std::string& path)
{
    return WriteAMRSlices(path, m_nImageCount);
}

bool CGyroluxDoc::WriteAMRSlices(const std::string& path, int nSlices)
{
    std::vector<AMRSlice> slices;
    const int count = std::clamp(nSlices, 0, kSlots);
    for (int i = 0; i < count; ++i) {
        if (!m_apAMRSlices[i])
            continue;
        AMRSlice s;
        if (SliceFromDIB(*m_apAMRSlices[i], s))
            slices.push_back(std::move(s));
    }
    const AMRError e = ::WriteAMRFile(path, slices);
    if (e != AMRError::None) {
        GyMessageBox("ERROR: Can not save .AMR file > " + path + " < - " + AMRErrorText(e) + ".", MB_OK | MB_ICONERROR);
        return false;
    }
    return true;
}

bool CGyroluxDoc::LoadReferenceAMR(const std::string& path)
{
    std::vector<AMRSlice> slices;
    const AMRError e = ::ReadAMRFile(path, slices);
    if (e == AMRError::CannotOpen) {
        GyMessageBox("Error loading reference .AMR file!", MB_OK | MB_ICONERROR);
        return false;
    }
    if (e != AMRError::None) {
        ReportAMRFailure(e, path);
        return false;
    }
    ClearAMRSlices();
    for (std::size_t i = 0; i < slices.size(); ++i)
        SetAMRSlice(static_cast<int>(i), DIBFromSlice(slices[i]).release());
    m_nReferenceAMRSlices = static_cast<int>(slices.size());
    return true;
}

bool CGyroluxDoc::ReadBitmapDocument(const std::string& path)
{
    auto dib = std::make_unique<CDIB>();
    if (!dib->Load(path))
        return false;  // CDIB::Load has told the user what was wrong with the file
    const BitmapInfo* info = dib->GetBitmapInfo();
    if (!info || info->bmiHeader.biBitCount != 8) {
        GyMessageBox("Only 8-bpp DIBs are supported", MB_OK | MB_ICONERROR);
        return false;
    }
    m_nDimX = dib->GetWidth();
    m_nDimY = dib->GetHeight();
    CDIB* bitmap = dib.release();
    SetAMRSlice(0, bitmap);
    g_pCurrentBitmap = bitmap;
    // The program-wide bitmap goes with the document that owns it.
    QObject::connect(this, &QObject::destroyed, [bitmap] {
        if (g_pCurrentBitmap == bitmap)
            g_pCurrentBitmap = nullptr;
    });
    return true;
}

bool CGyroluxDoc::WriteBitmapDocument(const std::string& path)
{
    // What the 2D view shows is saved; without a view, the bitmap itself.
    const CDIB* dib = nullptr;
    if (IDocumentView* pView = GetView())
        dib = pView->DisplayBuffer();
    if (!dib)
        dib = m_apAMRSlices[0];
    if (!dib) {
        GyMessageBox("ERROR: No bitmap to save.", MB_OK | MB_ICONERROR);
        return false;
    }
    return dib->Save(path) != 0;
}

bool CGyroluxDoc::ReadFirstVolumeImages(const std::string& folder, const std::string& prefix, int slices, int rows,
                                        int columns, std::vector<std::vector<uint16_t>>& images, int& low, int& high)
{
    images.clear();
    if (slices <= 0 || slices > kSlots || rows <= 0 || columns <= 0 || rows > 65535 || columns > 65535) {
        GyMessageBox("ERROR: The functional project has no slice images to read (" + std::to_string(slices) +
                         " slices of " + std::to_string(columns) + " x " + std::to_string(rows) + ").",
                     MB_OK | MB_ICONERROR);
        return false;
    }
    STCProjectWindow window(g_fFuncDevScale);
    const STCStatisticsOptions options = GetSTCStatisticsOptions();
    const std::size_t values = static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns);
    images.resize(static_cast<std::size_t>(slices));
    for (int n = 1; n <= slices; ++n) {
        std::vector<uint16_t>& image = images[static_cast<std::size_t>(n - 1)];
        const std::string path = STCSliceFileName(folder, prefix, n);
        // The file must hold the image before memory is taken for it.
        STCError e = CheckSTCImages(path, rows, columns, 0, 1, true);
        if (e == STCError::None) {
            image.resize(values);
            uint16_t* target = image.data();
            e = ReadSTCImages(path, rows, columns, 0, 1, &target, true);
        }
        if (e != STCError::None) {
            if (e == STCError::CannotOpen)
                GyMessageBox("ERROR: Can not open .stc file!\n\n" + path, MB_OK | MB_ICONERROR);
            else if (e == STCError::DimensionMismatch)
                GyMessageBox("Unexpected .stc file dimensions:\n\n" + path, MB_OK | MB_ICONERROR);
            else
                GyMessageBox("ERROR: Can not read .stc file (" + STCErrorText(e) + "):\n\n" + path,
                             MB_OK | MB_ICONERROR);
            images.clear();
            return false;
        }
        const STCImageStatistics s = ComputeSTCImageStatistics(image.data(), rows, columns, options);
        window.Add(s.mean, s.sd);
    }
    const STCGreyWindow w = window.Window();
    low = w.low;
    high = w.high;
    return true;
}

bool CGyroluxDoc::MakeAMRFromFirstVolumes()
{
    if (!IsFMR() && !m_bFMRLoaded)
        return false;
    if (!VerifySTCFiles())
        return false;
    const int slices = std::min(m_nSlices, kSlots);
    std::vector<std::vector<uint16_t>> images;
    int low = 0, high = 0;
    if (!ReadFirstVolumeImages(m_strProjectFolder, m_strPrefix, slices, m_nDimY, m_nDimX, images, low, high))
        return false;
    std::vector<std::vector<uint8_t>> grey(images.size());
    for (std::size_t n = 0; n < images.size(); ++n) {
        const std::vector<uint16_t>& image = images[n];
        grey[n].resize(image.size());
        for (std::size_t i = 0; i < image.size(); ++i)
            grey[n][i] = STCGreyIndex(image[i], low, high);
    }
    return MakeAMRFromFirstVolumeGrey(grey);
}

bool CGyroluxDoc::MakeAMRFromFirstVolumeGrey(const std::vector<std::vector<uint8_t>>& grey)
{
    const int slices = std::min(static_cast<int>(grey.size()), kSlots);
    const std::size_t values =
        static_cast<std::size_t>(std::max(0, m_nDimX)) * static_cast<std::size_t>(std::max(0, m_nDimY));
    if (values == 0)
        return false;
    for (int n = 0; n < slices; ++n)
        if (grey[static_cast<std::size_t>(n)].size() != values)
            return false;
    const CPalette* pPalette = GetView() ? GetView()->DisplayPalette() : nullptr;
    std::vector<std::unique_ptr<CDIB>> dibs;
    for (int n = 0; n < slices; ++n) {
        auto dib = std::make_unique<CDIB>();
        if (!dib->CreateImage(m_nDimX, m_nDimY)) {
            GyMessageBox("ERROR: Insufficient memory for the slice images!", MB_OK | MB_ICONERROR);
            return false;
        }
        const uint8_t* image = grey[static_cast<std::size_t>(n)].data();
        for (int y = 0; y < m_nDimY; ++y)
            std::copy_n(image + static_cast<std::size_t>(y) * m_nDimX, m_nDimX, dib->GetPixelAddress(0, y));
        if (pPalette && !pPalette->IsEmpty())
            dib->SetColorTableFromPalette(pPalette);
        dibs.push_back(std::move(dib));
    }
    for (int n = 0; n < slices; ++n)
        SetAMRSlice(n, dibs[static_cast<std::size_t>(n)].release());
    m_bShowAMRFile = 1;
    return true;
}

bool CGyroluxDoc::ConvertFuncToAMR(const std::string& fileName, const AMRRescaleOptions& options)
{
    // A refused conversion says why.
    if (const std::string invalid = options.Validate(); !invalid.empty()) {
        GyMessageBox("ERROR: " + invalid, MB_OK | MB_ICONERROR);
        return false;
    }
    // The slice stack written must not replace the run it is made from (the
    // stack the run links it may replace: it is made again).
    if (!fileName.empty() &&
        !OutputKeepsInputs(*this, fileName, "the conversion to a slice stack", {}, kDocLinkedStack))
        return false;
    const int newWidth = options.newWidth, newHeight = options.newHeight;
    int columns = m_nDimX, rows = m_nDimY, slices = m_nSlices;
    std::string prefix = m_strPrefix;
    if (fileName.empty()) {
        columns = m_nMapSliceDimX;
        rows = m_nMapSliceDimY;
        slices = m_nRefFMRSlices;
        prefix = m_strRefFMRPrefix;
    }
    if (columns <= 0 || rows <= 0 || slices <= 0) {
        GyMessageBox("ERROR: The functional project has no slice images to convert.", MB_OK | MB_ICONERROR);
        return false;
    }
    slices = std::min(slices, kSlots);
    // The slice files of a referenced run lie beside its .fmr, not beside
    // the volume that references it.
    const std::string& folder =
        fileName.empty() && !m_strSecondaryFMRFolder.empty() ? m_strSecondaryFMRFolder : m_strProjectFolder;
    std::vector<std::vector<uint16_t>> images;
    int low = 0, high = 0;
    if (!ReadFirstVolumeImages(folder, prefix, slices, rows, columns, images, low, high))
        return false;

    AMRRescaleOptions o = options;
    o.sampling = AMRRescaleOptions::Sampling::PixelCentres;
    // The slices take their colour tables from the display tables, which
    // only a drawn view fills: for a project just created, before any view
    // was drawn, they would be black. The document's own tables go first.
    LoadDisplayTables(m_OverlayLUT, false);
    std::vector<uint8_t> grey(static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns));
    std::vector<std::unique_ptr<CDIB>> dibs;
    for (int j = 0; j < slices; ++j) {
        const std::vector<uint16_t>& image = images[static_cast<std::size_t>(j)];
        for (std::size_t i = 0; i < grey.size(); ++i)
            grey[i] = STCGreyIndex(image[i], low, high);
        AMRSlice out(newWidth, newHeight);
        RescaleAMRPixels(grey.data(), columns, rows, out.pixels.data(), o);
        auto dib = std::make_unique<CDIB>();
        if (!dib->CreateImage(newWidth, newHeight)) {
            GyMessageBox("ERROR: Insufficient memory for the slice images!", MB_OK | MB_ICONERROR);
            return false;
        }
        for (int y = 0; y < newHeight; ++y)
            std::copy_n(out.pixels.data() + static_cast<std::size_t>(y) * newWidth, newWidth, dib->GetPixelAddress(0, y));
        dibs.push_back(std::move(dib));
    }
    for (int j = 0; j < slices; ++j)
        SetAMRSlice(j, dibs[static_cast<std::size_t>(j)].release());

    if (fileName.empty()) {
        m_nReferenceAMRSlices = slices;
        return true;
    }
    std::vector<const AMRSlice*> pointers;
    std::vector<AMRSlice> out(static_cast<std::size_t>(slices));
    for (int j = 0; j < slices; ++j) {
        SliceFromDIB(*m_apAMRSlices[j], out[static_cast<std::size_t>(j)]);
        pointers.push_back(&out[static_cast<std::size_t>(j)]);
    }
    const AMRError e = ::WriteAMRFile(fileName, pointers);
    if (e != AMRError::None) {
        GyMessageBox("ERROR: Can not write .AMR file > " + fileName + " < - " + AMRErrorText(e) + ".",
                     MB_OK | MB_ICONERROR);
        return false;
    }
    return true;
}

bool CGyroluxDoc::RunConvertFuncToAMRDialog(const std::string& fileName)
{
    CRescaleAMRDlg dlg(this);
    dlg.m_nOldWidth = m_nDimX;
    dlg.m_nOldHeight = m_nDimY;
    AMRRescaleOptions& o = dlg.m_options;
    o.newWidth = 256;
    o.newHeight = 256;
    o.invert = false;
    o.bilinear = true;
    o.threshold = 40;
    o.invertBackground = false;
    dlg.m_bFixedSize = fileName.empty() ? 1 : 0;
    if (dlg.DoModal() != IDOK)
        return false;
    return ConvertFuncToAMR(fileName, dlg.m_options);
}

void CGyroluxDoc::OnConvertFuncToAMR()
{
    const std::string path = PromptForAMRFile();
    if (path.empty())
        return;
    RunConvertFuncToAMRDialog(path);
}

bool CGyroluxDoc::RescaleAMRToFile(const std::string& path, const AMRRescaleOptions& options)
{
    if (const std::string invalid = options.Validate(); !invalid.empty()) {
        GyMessageBox("ERROR: " + invalid, MB_OK | MB_ICONERROR);
        return false;
    }
    AMRRescaleOptions o = options;
    o.sampling = AMRRescaleOptions::Sampling::PixelCorners;
    std::vector<AMRSlice> out;
    const int count = std::clamp(m_nImageCount, 0, kSlots);
    for (int i = 0; i < count; ++i) {
        AMRSlice s;
        if (!m_apAMRSlices[i] || !SliceFromDIB(*m_apAMRSlices[i], s))
            continue;
        out.push_back(RescaleAMRSlice(s, o));
    }
    const AMRError e = ::WriteAMRFile(path, out);
    if (e != AMRError::None) {
        GyMessageBox("ERROR: Can not write .AMR file > " + path + " < - " + AMRErrorText(e) + ".", MB_OK | MB_ICONERROR);
        return false;
    }
    return true;
}

void CGyroluxDoc::OnRescaleAMR()
{
    CRescaleAMRDlg dlg(this);
    dlg.m_nOldWidth = m_nDimX;
    dlg.m_nOldHeight = m_nDimY;
    AMRRescaleOptions& o = dlg.m_options;
    o.newWidth = 2 * m_nDimX;
    o.newHeight = 2 * m_nDimY;
    o.invert = false;
    o.bilinear = true;
    o.threshold = 60;
    o.invertBackground = false;
    if (dlg.DoModal() != IDOK)
        return;
    const std::string path = PromptForAMRFile();
    if (path.empty())
        return;
    RescaleAMRToFile(path, dlg.m_options);
}

bool CGyroluxDoc::SaveAMRFlipped(const std::string& path, bool bHorizontally)
{
    std::vector<AMRSlice> out;
    const int count = std::clamp(m_nImageCount, 0, kSlots);
    for (int i = 0; i < count; ++i) {
        AMRSlice s;
        if (!m_apAMRSlices[i] || !SliceFromDIB(*m_apAMRSlices[i], s))
            continue;
        out.push_back(bHorizontally ? FlipAMRSliceHorizontally(s) : FlipAMRSliceVertically(s));
    }
    const AMRError e = ::WriteAMRFile(path, out);
    if (e != AMRError::None) {
        GyMessageBox("ERROR: Can not write .AMR file > " + path + " < - " + AMRErrorText(e) + ".", MB_OK | MB_ICONERROR);
        return false;
    }
    return true;
}

bool CGyroluxDoc::SaveAMRFlippedHorizontally(const std::string& path)
{
    return SaveAMRFlipped(path, true);
}

bool CGyroluxDoc::SaveAMRFlippedVertically(const std::string& path)
{
    return SaveAMRFlipped(path, false);
}
