#pragma once
// Small rules and routines behind the document's commands that need no window:
// the threshold step of a map type, the VTC mirror, the in-plane resolution
// from a field of view, and the document file's line reader.

#include <cstdint>
#include <cstdio>
#include <string>

// The step by which the threshold buttons move the lower map threshold: 0.4 for
// t maps (type 1), 1.0 for F maps (type 4), 0.02 for every other type.
float MapThresholdStep(int mapType);

// Copies plane z of a VTC data block (nx x ny voxels per plane, `volumes`
// values per voxel, time innermost) to plane nz - 1 - z of dst. src and dst
// must not overlap.
void MirrorVTCPlanes(const std::uint16_t* src, std::uint16_t* dst, int nx, int ny, int nz, int volumes);

// "Compute Inplane Resolution from FOV" (dialog 369): the fields of view (mm)
// the user enters, the matrix sizes the caller gives and the pixel sizes shown.
struct InplaneResolutionFromFOVValues {
    int nFOVX = 0;
    int nFOVY = 0;
    int nMatrixX = 0;  // read-only
    int nMatrixY = 0;  // read-only
    float fPixelX = 0.0f;  // read-only: FOV X / matrix X
    float fPixelY = 0.0f;  // read-only: FOV Y / matrix Y

    // The pixel sizes from the fields of view (0 for a matrix size of 0).
    void ComputePixelSizes();
};

// A pixel size as the dialog shows it ("%f"); "" for a matrix size of 0.
std::string FormatPixelSize(int fov, int matrix);

// Reads characters up to a newline or the end of the stream into `line` (the
// newline is not kept; every byte value, 255 too, is data) and returns count
// plus the number of characters stored.
int ReadTextLine(std::FILE* stream, int count, std::string& line);

// A pseudo-random number from the C library modulo n (0 for n below 1).
int RandomIndex(int n);
