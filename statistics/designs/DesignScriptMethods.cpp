/*
 * Edits the document's single-study design, doc.m_GLMDesign, one predictor at a time and moves it
 * to and from .rtc files. The values form one flat array with a row of n time points per
 * predictor, beside a name list and an event list that refers to predictors by row index. Editing
 * calls fetch n from the document and then look the predictor up by name, so AddPredictor or a
 * load must come before setting or convolving values. With a millisecond protocol, a condition
 * only records events, and the row changes once the haemodynamic response is applied.
 */
#include "statistics/designs/DesignScriptMethods.h"

#include "document/DocumentFiles.h"
#include "document/DocumentGlobals.h"
#include "document/GyroluxDoc.h"
#include "platform/MessageBox.h"
#include "statistics/designs/PredictorBuilders.h"
#include "statistics/glm/GlmDocument.h"
#include "statistics/maps/MapComputation.h"
#include "view2d/timecourses/RtcFile.h"

#include <algorithm>
#include <cstddef>

namespace gy {

namespace {

const char* const kDsmUnknownPredictor =
    "Unknown predictor name! Define predictor first using \"AddPredictor\" command.";

// Stores the text for the caller, shows it and returns false, so a method can refuse in a single
// return statement.
bool DsmRefuse(const std::string& text, std::string& message)
{
    message = text;
    GyErrorBox(text);
    return false;
}

// "ERROR in "<method>": <text>"
bool DsmRefuseIn(const char* method, const std::string& text, std::string& message)
{
    return DsmRefuse(std::string("ERROR in \"") + method + "\": " + text, message);
}

// Searches only as far as both the predictor count and the name list reach, so leftover names past
// the count are not matched. The comparison is exact, including case.
int DsmFindPredictor(const GlmDesignState& d, const std::string& name)
{
    const int count = std::min<int>(d.designPredictors, static_cast<int>(d.designNames.size()));
    for (int p = 0; p < count; ++p)
        if (d.designNames[static_cast<std::size_t>(p)] == name)
            return p;
    return -1;
}

// The document's n, stored as the design's time-point count; false (with
// the method's no-data message) when there are fewer than two.
bool DsmTimePoints(CGyroluxDoc& doc, const char* method, int& n, std::string& message)
{
    n = DesignTimePoints(doc);
    if (n <= 1)
        return DsmRefuseIn(method, "No time course data available. Predictor will not be defined!", message);
    doc.m_GLMDesign.designTimePoints = n;
    return true;
}

// The design's cells for P predictors of n points: what a predictor had
// written stays, everything else is 0.
void DsmFitCells(GlmDesignState& d, int predictors, int n)
{
    // The factors are widened before multiplying so the product is not computed in int. The array
    // only grows: 3 predictors of 100 points need at least 300 cells.
    const std::size_t need = static_cast<std::size_t>(predictors) * static_cast<std::size_t>(n);
    if (d.designValues.size() < need)
        d.designValues.resize(need, 0.0f);
}

// Points at the first of the predictor's n cells, index 200 for p = 2 and n = 100.
// designPredictors must already count p, since the array is sized from it, and the pointer holds
// only until designValues is resized.
float* DsmRow(GlmDesignState& d, int p, int n)
{
    DsmFitCells(d, d.designPredictors, n);
    return d.designValues.data() + static_cast<std::size_t>(p) * static_cast<std::size_t>(n);
}

}  // namespace

int DesignTimePoints(const CGyroluxDoc& doc)
{
    return FunctionalTimePoints(doc);
}

// Delta and tau are read from the globals at the time of the call, so changing them affects later
// convolutions but not rows already convolved.
void ConvolveDesignPredictor(const CGyroluxDoc& doc, PredictorTable& table, int row)
{
    PredictorResponse response;
    response.convolve = true;
    response.shift = false;
    response.TR = doc.m_fTR;
    response.deltaSeconds = g_fHRFDelta;
    response.tauSeconds = g_fHRFTau;
    PlotProtocol protocol;
    // Resolution 2 stands for milliseconds and any other value is treated as volumes, the same
    // split SetPredictorValuesFromCondition makes.
    protocol.timeUnit = doc.m_nProtocolResolution == 2 ? 2 : 1;
    protocol.TR = doc.m_fTR;
    ConvolvePredictorWithHRF(table, row, protocol, response);
}

bool AddPredictor(CGyroluxDoc& doc, const std::string& name, std::string& message)
{
    int n = 0;
    if (!DsmTimePoints(doc, "AddPredictor", n, message))
        return false;
    GlmDesignState& d = doc.m_GLMDesign;
    if (DsmFindPredictor(d, name) >= 0)
        return DsmRefuseIn("AddPredictor", "Predictor with provided name exists already!", message);
    const int p = std::max(0, d.designPredictors);
    // The count goes up before DsmRow is called, because DsmRow sizes the cells from it.
    d.designPredictors = p + 1;
    DsmFitCells(d, p + 1, n);
    // The array may already be long enough to hold old values here, in which case DsmFitCells adds
    // no zeros, so the new row is cleared explicitly.
    std::fill_n(DsmRow(d, p, n), n, 0.0f);
    if (d.designNames.size() <= static_cast<std::size_t>(p))
        d.designNames.resize(static_cast<std::size_t>(p) + 1);
    d.designNames[static_cast<std::size_t>(p)] = name;
    return true;
}

bool SetPredictorValues(CGyroluxDoc& doc, const std::string& name, int start, int end, float value,
                        std::string& message)
{
    int n = 0;
    if (!DsmTimePoints(doc, "SetPredictorValues", n, message))
        return false;
    GlmDesignState& d = doc.m_GLMDesign;
    const int p = DsmFindPredictor(d, name);
    if (p < 0)
        return DsmRefuseIn("SetPredictorValues", kDsmUnknownPredictor, message);
    float* row = DsmRow(d, p, n);
    // Both ends are inclusive and clipped to the row: with n = 100, a range of 95 to 200 sets
    // points 95 to 99.
    for (int t = std::max(start, 0); t <= std::min(n - 1, end); ++t)
        row[t] = value;
    return true;
}

bool SetPredictorValuesFromCondition(CGyroluxDoc& doc, const std::string& predictor, const std::string& condition,
                                     float value, std::string& message)
{
    const char* const method = "SetPredictorFromCondition";
    int n = 0;
    if (!DsmTimePoints(doc, method, n, message))
        return false;
    if (doc.m_nConditions <= 0)
        return DsmRefuseIn(method, "No protocol defined!", message);
    GlmDesignState& d = doc.m_GLMDesign;
    const int p = DsmFindPredictor(d, predictor);
    if (p < 0)
        return DsmRefuseIn(method, kDsmUnknownPredictor, message);
    const int c = doc.FindProtocolCondition(condition);
    if (c < 0)
        return DsmRefuseIn(method, "Condition name not found in protocol!", message);
    const GyProtocolCondition& cond = doc.m_aConditions[static_cast<std::size_t>(c)];
    // The smallest of the stated count and the two array lengths keeps the loops below inside both
    // arrays.
    const int intervals =
        std::min({cond.nIntervals, static_cast<int>(cond.anStart.size()), static_cast<int>(cond.anEnd.size())});
    if (doc.m_nProtocolResolution != 2) {
        float* row = DsmRow(d, p, n);
        // Protocol volumes count from 1 with the end included, while row indices count from 0: the
        // interval 11 to 20 sets points 10 to 19. Intervals reaching outside the data are clipped
        // to it.
        for (int k = 0; k < intervals; ++k)
            for (int t = std::max(cond.anStart[k], 1) - 1; t <= std::min(n, cond.anEnd[k]) - 1; ++t)
                row[t] = value;
        return true;
    }
    // Events hold the value as an integer in thousandths, so 0.25 is stored as 250.
    const int stored = static_cast<int>(value * 1000.0f + 0.5f);
    for (int k = 0; k < intervals; ++k) {
        const int s = cond.anStart[k], e = cond.anEnd[k];
        // The match ignores the condition name. A second condition with the same bounds therefore
        // replaces the value, and the event keeps the name it was first recorded with.
        auto same = std::find_if(d.events.begin(), d.events.end(), [&](const GlmDesignEvent& ev) {
            return ev.predictor == p && ev.start == s && ev.end == e;
        });
        if (same != d.events.end())
            same->value = stored;
        else
            d.events.push_back({s, e, cond.strName, stored, p});
    }
    return true;
}

bool ApplyHemodynamicResponseFunctionToPredictor(CGyroluxDoc& doc, const std::string& name, std::string& message)
{
    int n = 0;
    if (!DsmTimePoints(doc, "ApplyHRF", n, message))
        return false;
    GlmDesignState& d = doc.m_GLMDesign;
    const int p = DsmFindPredictor(d, name);
    if (p < 0)
        return DsmRefuseIn("ApplyHRF", kDsmUnknownPredictor, message);
    // The one convolution of the design's predictors, on a table holding
    // this predictor's row and events.
    PredictorTable table;
    table.timePoints = n;
    float* row = DsmRow(d, p, n);
    // The convolution works on a copy of the row, which is written back afterwards; this needs the
    // table row to keep its n values.
    table.rows.emplace_back(row, row + n);
    table.names.push_back(name);
    // Events with a negative bound are skipped because the table's bounds are unsigned and would
    // wrap to huge numbers. Those kept are assigned to row 0, the only row of this table, instead
    // of p.
    for (const GlmDesignEvent& e : d.events)
        if (e.predictor == p && e.start >= 0 && e.end >= 0)
            table.events.push_back(
                {e.condition, static_cast<unsigned>(e.start), static_cast<unsigned>(e.end), e.value, 0});
    ConvolveDesignPredictor(doc, table, 0);
    std::copy(table.rows[0].begin(), table.rows[0].end(), row);
    return true;
}

bool SaveSingleStudyGLMDesignMatrix(CGyroluxDoc& doc, const std::string& path, std::string& message)
{
    // The design may be saved over the design matrix file it was loaded from.
    if (const std::string refused = DocumentOutputOverInput(doc, path, "the save of the design matrix", {},
                                                            kDocDesignMatrix);
        !refused.empty())
        return DsmRefuse(refused, message);
    const GlmDesignState& d = doc.m_GLMDesign;
    RtcFile file;
    file.version = 2;
    file.type = RtcType::DesignMatrix;
    file.nCount = std::max(0, d.designPredictors);
    // The design's stored count is used rather than a fresh one from the document, since it also
    // serves as the row length when finding each predictor's first cell.
    file.nTimePoints = std::max(0, d.designTimePoints);
    const std::size_t n = static_cast<std::size_t>(file.nTimePoints);
    for (int p = 0; p < file.nCount; ++p) {
        const std::size_t first = static_cast<std::size_t>(p) * n;
        std::vector<float> curve(n, 0.0f);
        // Cells the array does not hold are written as zeros, so each curve has the full n points.
        for (std::size_t t = 0; t < n && first + t < d.designValues.size(); ++t)
            curve[t] = d.designValues[first + t];
        file.curves.push_back(std::move(curve));
        file.names.push_back(static_cast<std::size_t>(p) < d.designNames.size() ? d.designNames[static_cast<std::size_t>(p)]
                                                                                 : std::string());
    }
    std::string error;
    // The design file path below changes only after a successful write, so a failed save leaves
    // the design tied to its earlier file.
    if (!WriteRtcFile(path, file, error))
        return DsmRefuse(error.empty() ? kRtcSaveOpenError : error, message);
    // The design is now that file's: a GLM fitted from it must not be saved over it.
    doc.m_GLMDesign.designFile = HeldFilePath(path);
    return true;
}

bool LoadSingleStudyGLMDesignMatrix(CGyroluxDoc& doc, const std::string& path, std::string& message)
{
    const int n = DesignTimePoints(doc);
    RtcFile file;
    std::string error;
    // Everything is read into a local RtcFile, with n passed along for the length check, so a
    // refused file leaves the design untouched.
    switch (ReadRtcFile(path, file, error, n)) {
    case RtcReadStatus::Ok:
        break;
    case RtcReadStatus::CannotOpen:
        return DsmRefuse(kRtcFileOpenError, message);
    case RtcReadStatus::UnknownFormat:
    case RtcReadStatus::UnsupportedVersion:
        return DsmRefuse(kRtcUnknownFormat, message);
    case RtcReadStatus::PointsMismatch:
        return DsmRefuse(kRtcCountMismatch, message);
    case RtcReadStatus::Malformed:
        return DsmRefuse(error, message);
    }
    // The type is checked only for version 2; files of other versions that the reader accepts pass
    // without this test.
    if (file.version == 2 && file.type != RtcType::DesignMatrix)
        return DsmRefuse("Error reading file: \"" + path + "\" holds a reference time course, not a design matrix.",
                         message);
    GlmDesignState& d = doc.m_GLMDesign;
    const int P = static_cast<int>(file.curves.size());
    d.designPredictors = P;
    d.designTimePoints = file.nTimePoints;
    // Zero filling covers curves shorter than the time-point count, and the limit on copy_n keeps
    // a longer one from running into the next predictor's row.
    d.designValues.assign(static_cast<std::size_t>(P) * static_cast<std::size_t>(file.nTimePoints), 0.0f);
    d.designNames.resize(static_cast<std::size_t>(P));
    for (int p = 0; p < P; ++p) {
        const std::vector<float>& curve = file.curves[static_cast<std::size_t>(p)];
        std::copy_n(curve.begin(), std::min<std::size_t>(curve.size(), static_cast<std::size_t>(file.nTimePoints)),
                    d.designValues.begin() + static_cast<std::ptrdiff_t>(p) * file.nTimePoints);
        // A curve beyond the end of the name list is also numbered from 1, so the third one
        // becomes "P 3"; an empty name stored in a version-2 file is kept as it is.
        d.designNames[static_cast<std::size_t>(p)] =
            file.version == 1 || static_cast<std::size_t>(p) >= file.names.size() ? "P " + std::to_string(p + 1)
                                                                                   : file.names[static_cast<std::size_t>(p)];
    }
    d.designFile = HeldFilePath(path);
    return true;
}

void ClearDesignMatrix(CGyroluxDoc& doc)
{
    // A fresh state drops values, names, events and the design file path together, whereas loading
    // a matrix replaces the design but keeps the events.
    doc.m_GLMDesign = GlmDesignState();
    ClearGLM(doc, true);
}

}  // namespace gy
