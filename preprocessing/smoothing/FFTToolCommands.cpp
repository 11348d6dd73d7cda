#include "preprocessing/smoothing/FFTToolCommands.h"

#include "app/Registry.h"
#include "document/DocumentView.h"
#include "document/GyroluxDoc.h"
#include "platform/DIB.h"
#include "platform/MessageBox.h"
#include "platform/StatusText.h"
#include "platform/WaitCursor.h"
#include "preprocessing/smoothing/Inverse2DFFTDlg.h"
#include "preprocessing/smoothing/RatioIntensityFit.h"
#include "resources/CommandIds.h"

#include <QWidget>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

// The current slice image of an .amr document, or null.
CDIB* FFTCurrentSlice(CGyroluxDoc& doc)
{
    if (!doc.IsAMR() || doc.m_nImageIndex < 0 || doc.m_nImageIndex >= 256)
        return nullptr;
    return doc.m_apAMRSlices[doc.m_nImageIndex];
}

// The view renders and draws again and takes the focus.
void RedrawAndFocusFFTView(CGyroluxDoc& doc)
{
    if (IDocumentView* view = doc.GetView()) {
        view->RenderAndDraw();
        if (QWidget* w = view->ViewWidget())
            w->setFocus();
    }
}

void CopyFromSlice(const CDIB& dib, std::uint8_t* out)
{
    const int w = dib.GetWidth();
    for (int y = 0; y < dib.GetHeight(); ++y)
        std::memcpy(out + static_cast<std::size_t>(y) * static_cast<std::size_t>(w), dib.GetPixelAddress(0, y),
                    static_cast<std::size_t>(w));
}

void CopyToSlice(const std::uint8_t* in, CDIB& dib)
{
    const int w = dib.GetWidth();
    for (int y = 0; y < dib.GetHeight(); ++y)
        std::memcpy(dib.GetPixelAddress(0, y), in + static_cast<std::size_t>(y) * static_cast<std::size_t>(w),
                    static_cast<std::size_t>(w));
}

bool PromptInverseFFT(CGyroluxDoc& doc, bool b3D, gy::InverseFFTValues& values)
{
    CInverse2DFFTDlg dlg(b3D, doc.GetViewWidget());
    dlg.m_values = values;
    if (dlg.DoModal() != IDOK)
        return false;
    values = dlg.m_values;
    return true;
}

}  // namespace

bool Run2DFFT(CGyroluxDoc& doc, const InverseFFTPrompt& prompt)
{
    CDIB* dib = FFTCurrentSlice(doc);
    if (dib == nullptr || dib->GetPixelAddress(0, 0) == nullptr)
        return false;
    const int width = dib->GetWidth(), height = dib->GetHeight();
    std::string message;
    if (!gy::CheckSliceSpectrumSize(width, height, message)) {
        GyErrorBox(message);
        return false;
    }
    std::unique_ptr<gy::SliceSpectrum> spectrum;
    std::vector<std::uint8_t> pixels;
    try {
        spectrum = std::make_unique<gy::SliceSpectrum>(width, height);
        pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    } catch (const std::bad_alloc&) {
        GyErrorBox("ERROR: Insufficient memory!");
        return false;
    }
    {
        GyWaitCursor wait;
        CopyFromSlice(*dib, pixels.data());
        spectrum->Forward(pixels.data());
        spectrum->Display(pixels.data());
        CopyToSlice(pixels.data(), *dib);
    }
    RedrawAndFocusFFTView(doc);

    gy::InverseFFTValues values;
    values.nLowerLimit = 1;
    values.nUpperLimit = std::min(width, height) / 2;
    values.bGaussian = 1;
    values.bBox = 0;
    if (!prompt || !prompt(values)) {
        RedrawAndFocusFFTView(doc);
        return true;  // the slice shows the spectrum
    }
    if (const std::string problem = values.Validate2D(); !problem.empty()) {
        GyErrorBox(problem);
        return true;
    }
    {
        GyWaitCursor wait;
        spectrum->Inverse(values, pixels.data());
        CopyToSlice(pixels.data(), *dib);
    }
    RedrawAndFocusFFTView(doc);
    return true;
}

bool CorrectVMRInhomogeneityFromRatio(CGyroluxDoc& doc, const std::uint8_t* half, const std::uint8_t* ratio)
{
    if (!doc.IsVMR() || doc.m_pVMRData == nullptr)
        return false;
    gy::RatioFitRequest rq;
    rq.volume = doc.m_pVMRData;
    rq.dimX = doc.m_nDimX;
    rq.dimY = doc.m_nDimY;
    rq.dimZ = doc.m_nDimZ;
    rq.half = half;
    rq.ratio = ratio;
    gy::RatioFitResult result;
    std::string message;
    bool fitted;
    {
        GyWaitCursor wait;
        fitted = gy::CorrectVMRInhomogeneityFromRatio(rq, result, message);
    }
    if (!fitted) {
        GyErrorBox(message);
        return false;
    }
    std::memcpy(doc.m_pVMRData, result.corrected.data(), result.corrected.size());
    GySetStatusText(result.report);
    if (IDocumentView* view = doc.GetView())
        view->InvalidateMapClusterSizes();
    RedrawAndFocusFFTView(doc);
    return true;
}

bool Run3DFFT(CGyroluxDoc& doc, const InverseFFTPrompt& prompt)
{
    if (!doc.IsVMR() || doc.m_pVMRData == nullptr)
        return false;
    if (doc.m_nDimX != gy::kFFTVolumeSide || doc.m_nDimY != gy::kFFTVolumeSide ||
        doc.m_nDimZ != gy::kFFTVolumeSide) {
        GyErrorBox(gy::kFFTVolumeSizeMessage);
        return false;
    }
    std::unique_ptr<gy::HalfVolumeSpectrum> spectrum;
    try {
        spectrum = std::make_unique<gy::HalfVolumeSpectrum>();
    } catch (const std::bad_alloc&) {
        GyErrorBox("ERROR: Insufficient memory for creation of temporary 3D data set!");
        return false;
    }
    {
        GyWaitCursor wait;
        spectrum->Forward(doc.m_pVMRData);
    }
    gy::InverseFFTValues values;
    values.nLowerLimit = 1;
    values.nUpperLimit = gy::kFFTHalfSide / 2;
    values.bGaussian = 1;
    values.bBox = 0;
    if (!prompt || !prompt(values)) {
        RedrawAndFocusFFTView(doc);
        return false;
    }
    if (const std::string problem = values.Validate3D(); !problem.empty()) {
        GyErrorBox(problem);
        return false;
    }
    std::vector<std::uint8_t> ratio;
    try {
        GyWaitCursor wait;
        ratio = spectrum->Inverse(values);
        gy::MakeInhomogeneityRatio(spectrum->Half().data(), ratio.data(), ratio.size());
    } catch (const std::bad_alloc&) {
        GyErrorBox("ERROR: Insufficient memory for creation of temporary 3D data set!");
        return false;
    }
    RedrawAndFocusFFTView(doc);
    return CorrectVMRInhomogeneityFromRatio(doc, spectrum->Half().data(), ratio.data());
}

void On2DFFT(CGyroluxDoc& doc)
{
    Run2DFFT(doc, [&doc](gy::InverseFFTValues& values) { return PromptInverseFFT(doc, false, values); });
}

void On3DFFT(CGyroluxDoc& doc)
{
    Run3DFFT(doc, [&doc](gy::InverseFFTValues& values) { return PromptInverseFFT(doc, true, values); });
}

void RegisterFFTTools()
{
    CRegistry& r = GyRegistry();
    r.AddDocumentCommand(
        ID_OPTIONS_2D_FFT,
        [](CDocument& d) {
            if (CGyroluxDoc* doc = AsGyroluxDoc(&d))
                On2DFFT(*doc);
        },
        [](CDocument& d, CCmdUI& ui) {
            CGyroluxDoc* doc = AsGyroluxDoc(&d);
            ui.Enable(doc != nullptr && FFTCurrentSlice(*doc) != nullptr);
        });
    r.AddDocumentCommand(
        ID_OPTIONS_3D_FFT,
        [](CDocument& d) {
            if (CGyroluxDoc* doc = AsGyroluxDoc(&d))
                On3DFFT(*doc);
        },
        [](CDocument& d, CCmdUI& ui) {
            CGyroluxDoc* doc = AsGyroluxDoc(&d);
            ui.Enable(doc != nullptr && doc->IsVMR() && doc->m_pVMRData != nullptr);
        });
    r.AddMenuEntry({"&Options", ID_OPTIONS_2D_FFT, "2D FFT...", "", kMenuAMR, 18, ""});
    r.AddMenuEntry({"&Options", ID_OPTIONS_3D_FFT, "3D FFT...", "", kMenuVMR, 18, ""});
}
