#pragma once
// The cortex-based ICA run: its parameter file ("cbICAparams.txt", twelve
// "Key:  value" lines, the values from column 20) and the whole computation
// the separate tool executable performs on it - the VTC and grey-matter mask
// are read, the mask voxels' time courses are analysed by PCA and FastICA
// (FastIca.h) and the components are written as an .ica file. Qt-free.
//
// The .ica written holds k components plus one confound column (the
// constant), so n = k + 1 predictors and one study (the VTC):
//  - design matrix T x n: column c < k is component c's time course scaled so
//    that time course x z-map reproduces the centred data; column k is 1;
//  - map 0: R, the multiple correlation of each mask voxel's time course with
//    its back-projection from the k components (0 outside the mask);
//  - map 1: the sum of squares of the voxel's centred time course (SST);
//  - maps 2 .. k + 1: the components' spatial maps, z-scored over the mask
//    voxels and signed so that each map's largest excursion is positive
//    (0 outside the mask);
//  - map k + 2: the voxel's mean signal (the confound's map).
// Component order: by the variance each component explains, largest first;
// with a reference time course file (RTC), by the absolute correlation of the
// time course with the RTC's first curve, largest first (a component whose
// correlation is negative is flipped, map and time course); with a VOI file,
// by the mean z value inside the first VOI's voxels (volume coordinates, SYS;
// Talairach coordinates are taken around the standard AC at 128, 128, 128),
// largest first. The RTC wins when both are given.

#include "statistics/ica/FastIca.h"

#include <string>

namespace gy {

struct CortexIcaParams {
    std::string vtcFile;
    std::string maskFile;
    std::string outputFile;
    int firstEigenvalue = 1;
    int lastEigenvalue = 30;
    int components = 30;
    int deflation = 1;      // 1 deflation, 0 symmetric
    int nonlinearity = 1;   // 1 tanh, 2 Gaussian, 3 power
    double epsilon = 0.001;
    int maxIterations = 1000;
    std::string rtcFile = "<none>";
    std::string voiFile = "<none>";
};

extern const char* const kCortexIcaParamsName;  // "cbICAparams.txt"
extern const char* const kCortexIcaToolName;    // "cbICAforGY"

// The twelve lines of the parameter file.
std::string FormatCortexIcaParams(const CortexIcaParams& p);
// Parses a parameter file's text: every key once, all twelve present, the
// numbers whole and in range. False with a message naming the key or line.
bool ParseCortexIcaParams(const std::string& text, CortexIcaParams& p, std::string& message);
// Writes the file through the replacing writer. False with a message; a
// file name that a line can not give back (a line break, more than
// kMaxStoredNameBytes bytes) is refused before anything is written. A name
// beginning with a blank is written behind "./"; one ending with blanks keeps
// them.
bool WriteCortexIcaParams(const std::string& path, const CortexIcaParams& p, std::string& message);

// The output file names one of the files the analysis reads (the VTC, the
// mask, the reference course or the VOI file), also through a link or
// another spelling of the same path: the message that says so, else "".
std::string CortexIcaOutputOverInput(const CortexIcaParams& p);

// The FastICA options of a parameter set (seed fixed).
FastIcaOptions CortexIcaOptions(const CortexIcaParams& p);

// Runs the analysis of a parameter file and writes its .ica (through a
// temporary file, so a failed run leaves no partial result). Returns 0 on
// success; otherwise a non-zero code with the message. log receives the
// progress lines (may be null).
int RunCortexIcaTool(const std::string& paramPath, std::string& message, std::string* log = nullptr);

}  // namespace gy
