#pragma once
// The inside of one project creation run (document/creation/ProjectCreation.h): the
// source names, the reader of each source type and the three kinds of
// project. Included by ProjectCreation.cpp (functional projects) and
// ProjectCreationAnatomy.cpp (slice stacks and volumes) only.

#include "document/creation/ProjectCreation.h"
#include "document/dicom/DicomMosaic.h"
#include "document/creation/SliceOrder.h"
#include "document/creation/VolumeCreation.h"
#include "document/formats/RandomAccessFile.h"
#include "document/scanner/ForeignFormat.h"
#include "platform/MessageBox.h"
#include "platform/ReplacingFile.h"

#include <array>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

class ProjectCreationJob::Run_ {
public:
    explicit Run_(ProjectCreationJob& job) : m_job(job), s(job.m_settings), r(job.result) {}

    bool Go();

private:
    // Shows the message (when there is one) and fails.
    static bool Fail(const std::string& text, unsigned type = MB_OK | MB_ICONERROR)
    {
        if (!text.empty())
            GyMessageBox(text, type);
        return false;
    }
    static bool Info(const std::string& text)
    {
        GyMessageBox(text, MB_OK | MB_ICONINFORMATION);
        return true;
    }

    bool LoadUserFormat();
    bool PrepareList();
    std::string MissingFirstSourceText(const std::string& firstName, bool ge) const;
    std::string FullPath(const std::string& name) const;
    void NoteSourceRead(const std::string& path);
    bool IsRaw32BitUserFormat() const;

    // Reads the image of a source file into image. slice: from 0; v: volume
    // index (skipped volumes counted); anatomicalIndex: the slice i of an
    // anatomical project (-1 for a functional one).
    bool ReadImage(const std::string& name, int slice, long long v, int anatomicalIndex, ScannerImage& image);
    // The statistics options of the next image read: the settings' options,
    // computed only while m_wantStatistics is set.
    ScannerStatisticsOptions ImageStatisticsOptions() const
    {
        ScannerStatisticsOptions o = s.statistics;
        o.compute = m_wantStatistics;
        return o;
    }
    bool ReadRaw(const std::string& path, int rows, int columns, std::uint64_t header, std::uint64_t subHeader,
                 int pixelCode, bool swap, long long index, int timePoints, ScannerImage& image);
    bool ReadDicom(const std::string& path, ScannerImage& image);
    bool ReadBitmap(const std::string& path, ScannerImage& image);
    // Reads a tile into `into` (the tile's rows x columns values); image is
    // filled too when the statistics are wanted (else it may be left alone).
    bool ReadMosaicTile(const std::string& name, const unsigned char* dicomBytes, std::size_t dicomSize, int slice,
                        long long v, bool statistics, ScannerImage& image, std::uint16_t* into);
    void TakeGeometry(const ScannerSliceGeometry& g, bool planeCode, const std::string& path);
    // Keeps the repetition time a source file gives (the first one that gives
    // one); where: the header field it came from, path: the file.
    void TakeRepetitionTime(double milliseconds, const std::string& where, const std::string& path);
    // Counts what a DICOM file's values were (result.clippedValues and the
    // rescale) after its image (wholeImage) or a tile of it was read; an
    // image read again is not counted again.
    void NoteDicomValues(const DicomValueReport& values, const std::string& path, bool wholeImage);
    void ToDicomGeometry(DicomSeriesGeometry& d) const;
    void FromDicomGeometry(const DicomSeriesGeometry& d);
    // The user format's image index of slice, volume v (functional), or of
    // slice i of an anatomical project.
    long long UserImageIndex(int slice, long long v, int anatomicalIndex) const;
    // How the 32-bit images of a series lie in their files.
    struct RawSeriesLayout {
        std::uint64_t header = 0, subHeader = 0;
        bool floats = false, swap = false, signedIntegers = false;
    };
    RawSeriesLayout UserRawLayout() const;
    // The largest value of the 32-bit images a series will read (the scale of
    // the 16-bit images); false after a message.
    bool SeriesRawMaximum(const std::vector<std::pair<std::string, long long>>& images, const RawSeriesLayout& layout);

    // ANALYZE: the raw reader's pixel format from the header of the series'
    // first pair, and for 32-bit images one maximum over every image the
    // series reads; false after a message.
    bool PrepareAnalyze();
    // The image of an ANALYZE file that slice (volume index v), or slice i of
    // an anatomical project, reads.
    long long AnalyzeImageIndex(int slice, long long v, int anatomicalIndex) const;

    bool CreateFMR();
    // Keeps a copy of the first-volume image of slice file index + 1 (index
    // from 0; files beyond the 256 of a slice stack are not kept) with its
    // statistics.
    void KeepFirstVolumeImage(int index, const std::uint16_t* pixels, int rows, int columns);
    // The grey indexes of the kept images in the project's grey window
    // (result.firstVolumeGrey); nothing when an image was not kept.
    void MakeFirstVolumeGrey();
    bool CreateFMRMosaic(int& rows, int& columns, ScannerImage& last);
    bool CentreInPowerOfTwo(int& rows, int& columns);
    bool CreateAMR();
    bool CreateVMR();
    // Reads the 16-bit image of slice i of an ANALYZE volume straight into
    // plane (m_dimY x m_dimX values) as host values, through file (kept open
    // on openPath for the next slice). False, with no message, when the image
    // does not lie whole in its file or is not read: the caller then reads it
    // the usual way, which gives the message.
    bool ReadAnalyzePlaneDirect(const std::string& name, int i, RandomAccessFile& file, std::string& openPath,
                                std::uint16_t* plane);
    // The same for slices first to end - 1 when they are images of one file,
    // on a few threads of the worker pool, counting their central-box values
    // into box (when there is one): done[i] is 1 for each slice read; the
    // others are left to the caller's loop.
    void ReadAnalyzePlanesAhead(int first, int end, RandomAccessFile& file, std::string& openPath,
                                const std::function<std::uint16_t*(int)>& planeOf,
                                const std::function<int(int)>& planeIndex, CentralBoxHistogram* box,
                                std::vector<char>& done);
    // The byte at which the 16-bit image of slice i of an ANALYZE volume
    // starts (the largest value when there is no such place).
    std::uint64_t AnalyzePlaneOffset(int i) const;
    bool WriteStagedImage(ReplacingFileWriter& writer, const std::vector<std::uint16_t>& pixels);
    bool PlaceStagedFiles();
    // The field of view of images of rows x columns pixels placed in the
    // middle of a matrix of newRows x newColumns (the slice positions and the
    // volume's header values give the matrix and its field of view).
    void FieldOfViewOfCentredMatrix(int rows, int columns, int newRows, int newColumns);
    // Writes "untitled_FMR.pos" or "untitled_VMR.pos" into the staging folder;
    // translation receives the slab centre.
    void WritePositions(bool vmr, int rows, int columns, double translation[3]);
    // The volume's planes hold the slices in the reverse of their reading
    // order (ANALYZE with "Adjust axes", GE images whose plane code is "L"
    // when their positions did not order them).
    bool VolumePlanesReversed() const;
    // A series of single-slice files whose headers give the slice positions
    // (DICOM, Siemens and GE images): the order of its slices from the
    // positions of the first volume's files (SliceOrder.h), kept in
    // m_sliceOrder, and for a functional run the order they were acquired in
    // (m_acquisition); false after the message when the files form no single
    // stack. Other types keep the order of their files, and the notes say so.
    bool OrderSeriesSlices(bool anatomical);
    bool ReadsDicomFiles() const;
    bool GivesSlicePositions() const;
    // Where the image of one file lies (its header only, where the reader can).
    bool ProbeSliceFile(const std::string& path, SliceFileGeometry& f);
    // Volume j (from 0) of a run ordered by positions must have its image of
    // `slice` where volume 1 has it; false after the message naming the
    // volume. Volume 1's positions are kept as they come.
    bool CheckVolumePosition(int slice, int j, const std::string& path, bool hasPosition, const double position[3]);
    // A mosaic series: tileOf[k] is the slice (0-based) whose tile goes to
    // the project's slice k: the tiles in their order, reversed where the
    // protocol's slice positions run against the slice direction. Sets the
    // order the positions file records; false after a message.
    bool OrderMosaicTiles(bool dicom, std::vector<int>& tileOf);
    bool m_orderFromPositions = false;
    std::vector<int> m_acquisition;  // the slices (from 1) in acquisition order, empty when not known
    std::vector<std::array<double, 3>> m_volumeOnePositions;
    // The position of the image read last (DICOM and Siemens images).
    bool m_imageHasPosition = false;
    double m_imagePosition[3] = {0.0, 0.0, 0.0};
    // The file slice that becomes slice `slice` (0-based) of the project.
    int SourceSlice(int slice) const
    {
        return slice >= 0 && slice < static_cast<int>(m_sliceOrder.size()) ? m_sliceOrder[static_cast<std::size_t>(slice)]
                                                                          : slice;
    }
    // The gap the slice positions show, where the images' Spacing Between
    // Slices says another: the positions hold (named in the result's notes).
    void TakeGapOfPositions();
    void AddGeometryNote(const std::string& note);
    std::vector<int> m_sliceOrder;
    double m_positionSpacing = 0.0;  // mm between the slices along the normal, 0 when not known

    ProjectCreationJob& m_job;
    const CreateProjectSettings& s;
    CreateProjectResult& r;

    SourceNaming m_naming;
    UserFileFormat m_uff;
    bool m_haveUff = false;
    CreationGeometry& g = r.geometry;
    int m_posSlot = 0;
    // Whether the caller uses the statistics of the image read next (a series
    // read only for its pixels skips them).
    bool m_wantStatistics = true;
    int m_dimX = 0, m_dimY = 0;  // the raw reader's sizes (X and Y resolution)
    // Where the raw reader stores the pixels of the image read next (m_dimY x
    // m_dimX values, not halved), leaving the image's own buffer empty; null
    // for the image's buffer. Other readers ignore it.
    std::uint16_t* m_rawPixelsInto = nullptr;
    int m_sourceResX = 0;        // mosaics: the width of the mosaic image
    int m_analyzeFormat = 2;     // the raw reader's pixel format of the ANALYZE images
    bool m_rawMaxPerImage = true;
    std::uint32_t m_rawMaxInt = 0;
    float m_rawMaxFloat = 0.0f;
    RawSeriesValues m_rawSeries;  // what SeriesRawMaximum found
    // The raw file read last, kept open for the next image of the same file.
    ForeignFormatReader m_rawReader;
    // The header walk of the mosaic file in memory, for its other tiles.
    DicomMosaicHeaderWalk m_mosaicWalk;
    // The DICOM files whose values were counted, and those with a clipped
    // value (NoteDicomValues).
    std::set<std::string> m_valuesNoted, m_clippedNoted;
    // The Rescale Slope and Intercept of the first file read.
    double m_firstRescale[2] = {1.0, 0.0};
    std::set<std::string> m_read;
    // The first volume of a functional run, slice file by slice file.
    struct FirstVolumeImage {
        std::vector<std::uint16_t> pixels;
        STCImageStatistics statistics;
        bool kept = false;
    };
    std::vector<FirstVolumeImage> m_firstVolume;
    // Staged files: staging name -> final name.
    std::vector<std::pair<std::string, std::string>> m_staged;
};
