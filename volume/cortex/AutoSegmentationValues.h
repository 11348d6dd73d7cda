#pragma once
// The options of the automatic cortex segmentation (dialog 286) with their
// checks, and the names of the files the run writes. Qt-free.

#include <string>

namespace gy {

struct AutoSegmentationValues {
    bool m_bSigmaTal = true;               // 1053 "Sigma filter in TAL space:"
    unsigned m_nSigmaPasses = 10;          // 2214
    unsigned m_nSigmaRangeAuto = 5;        // 2215 "Range:"
    bool m_bFillVentricles = true;         // 2342
    bool m_bApplyBrainMask = true;         // 2003
    bool m_bFindPeaks = true;              // 2186
    bool m_bSegmentWM = true;              // 2187
    bool m_bDilateWM = true;               // 2192
    bool m_bSmoothWM = true;               // 2188
    int m_nSmoothPasses = 5;               // 2345
    bool m_bDisconnectHemispheres = true;  // 2189
    bool m_bRemoveBridges = false;         // 2346
    bool m_bWMSurfaces = true;             // 2347
    bool m_bPialSurfaces = false;          // 2348
    bool m_bPeakWidthMethod = false;       // 1050
    bool m_bGMToWMMethod = true;           // 2000
    float m_fRelativeCut = 0.5F;           // 2216
    bool m_bVerifyCut = true;              // 2412
    bool m_bReconstructLH = true;          // 2410
    bool m_bReconstructRH = true;          // 2419
    int m_nHiddenCutValue = 115;           // 2466 (not read by any stage)

    // The values the launcher sets before showing the dialog.
    static AutoSegmentationValues Launcher();

    // "Start": "" when accepted, else the message.
    std::string ValidateStart() const;
    // Exactly one thresholding method is on.
    void ChoosePeakWidthMethod();
    void ChooseGMToWMMethod();

    // Whether a stage that needs the grey/white peaks (the cut value and
    // mean white matter) runs.
    bool NeedsPeaks() const;
    // Whether a stage that changes the volume is ticked (the sigma filter,
    // the ventricles, the brain mask, the white matter, its dilation and
    // smoothing, the hemispheres).
    bool HasVolumeStage() const;
};

// The documented sizes of the volume the pipeline works on.
constexpr int kAutoSegmentationSize = 256;

// The run's base name: the document's file path with the extension of its
// file name removed (a '.' in a folder name is not an extension).
std::string AutoSegmentationBaseName(const std::string& documentPath);
// The folder of the document's file ("." when the path has none), where the
// run's intermediate volumes go.
std::string AutoSegmentationFolder(const std::string& documentPath);

}  // namespace gy
