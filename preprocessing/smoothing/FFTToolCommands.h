#pragma once
// The FFT tools of the "Options" menu on a document.
//
// "2D FFT..." (.amr): the magnitude spectrum of the current slice replaces
// the slice; then "Inverse 2D-FFT" filters the spectrum and the filtered
// image replaces the slice ("Quit" keeps the spectrum). The document is not
// marked as modified.
//
// "3D FFT..." (.vmr of 256 x 256 x 256): the same dialog filters a
// half-resolution copy of the volume; the ratio of the copy to its filtered
// version goes to CorrectVMRInhomogeneityFromRatio, which corrects the volume.
//
// The Run routines take the dialog's part as a function (the values start at
// the command's defaults; true for "Inverse FFT"), so tests and scripts run
// the commands without a window. Each returns whether the document changed.

#include "preprocessing/smoothing/FFTTools.h"

#include <cstdint>
#include <functional>

class CGyroluxDoc;

using InverseFFTPrompt = std::function<bool(gy::InverseFFTValues& values)>;

bool Run2DFFT(CGyroluxDoc& doc, const InverseFFTPrompt& prompt);
bool Run3DFFT(CGyroluxDoc& doc, const InverseFFTPrompt& prompt);

// The commands, with CInverse2DFFTDlg as the prompt.
void On2DFFT(CGyroluxDoc& doc);
void On3DFFT(CGyroluxDoc& doc);

// The ratio correction on the document's volume (RatioIntensityFit.h): half
// and ratio are the 128^3 grids of a 256^3 volume. The coefficients and their
// errors go to the status bar; a refusal shows its message and changes
// nothing.
bool CorrectVMRInhomogeneityFromRatio(CGyroluxDoc& doc, const std::uint8_t* half, const std::uint8_t* ratio);

// The two commands and their menu entries.
void RegisterFFTTools();
