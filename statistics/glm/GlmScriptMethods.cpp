/*
 * Drives the document's GLM without a dialog: reads and writes it, fits a design, shows its maps
 * and edits the weights of its contrast. Calls that can fail return false and leave a text in
 * `message`; refusals decided here go through GsmRefuse, which also opens an error box.
 * RunGLMFromProtocol turns protocol conditions into predictors, stores them in m_GLMDesign and
 * hands over to ComputeSingleStudyGLM, which checks that same state before fitting. The contrast
 * routines write weights through GsmSetWeight first and then call GsmContrastEpilogue, which
 * brings the table's counts, name and text in line with the GLM.
 */
#include "statistics/glm/GlmScriptMethods.h"

#include "document/GyroluxDoc.h"
#include "platform/MessageBox.h"
#include "platform/StatusText.h"
#include "statistics/designs/DesignScriptMethods.h"
#include "statistics/designs/PredictorBuilders.h"
#include "statistics/glm/ContrastTable.h"
#include "statistics/glm/GlmDocument.h"
#include "statistics/glm/GlmFileDocument.h"

#include <algorithm>
#include <cstddef>

namespace gy {

namespace {

// The result is false in every case, so that a caller can refuse in one statement with `return
// GsmRefuse(...)`.
bool GsmRefuse(const std::string& text, std::string& message)
{
    message = text;
    GyErrorBox(text);
    return false;
}

bool GsmKind(const CGyroluxDoc& doc)
{
    return doc.IsVMR() || doc.IsFMR();
}

// After a change of weights: one contrast over the GLM's predictors, current,
// its text made again.
void GsmContrastEpilogue(CGyroluxDoc& doc)
{
    GlmState& glm = doc.m_GLM;
    ContrastTable& table = glm.contrasts;
    const int n = std::max(0, glm.predictors);
    table.nValues = n;
    table.nContrasts = 1;
    table.current = 0;
    // Values are only grown, so weights set before stay in place, and predictors without a weight
    // yet start at 0.
    if (table.values.size() < static_cast<std::size_t>(n))
        table.values.resize(static_cast<std::size_t>(n), 0);
    table.names.resize(1);
    // The last argument leaves out the confounds, one per study: 8 predictors from 2 studies give
    // 6.
    FormatContrastRow(table, 0, std::max(0, n - std::max(0, glm.studies)));
}

// The predictor is 0-based and must not be negative: the cast to size_t would turn -1 into a huge
// index. The contrast counts and text are stale until GsmContrastEpilogue has run.
void GsmSetWeight(CGyroluxDoc& doc, int predictor, int weight)
{
    ContrastTable& table = doc.m_GLM.contrasts;
    if (table.values.size() <= static_cast<std::size_t>(predictor))
        table.values.resize(static_cast<std::size_t>(predictor) + 1, 0);
    table.values[static_cast<std::size_t>(predictor)] = weight;
}

}  // namespace

bool LoadGLM(CGyroluxDoc& doc, const std::string& path, std::string& message)
{
    if (!GsmKind(doc))
        return true;
    if (path.empty())
        return GsmRefuse("ERROR: No GLM file name given.", message);
    bool linked = true;
    if (!ReadGLMFile(doc, path, &linked)) {
        message = "The GLM file \"" + path + "\" was not loaded.";
        return false;
    }
    // Reset before the link is examined, because the GLM is already in the document at this point
    // even when its VTC could not be linked. A false result from this routine therefore does not
    // always mean that the document kept its former GLM.
    doc.m_bICALoaded = 0;
    if (!linked) {
        message = "The GLM file \"" + path + "\" was loaded, but the VTC of its first study could not be linked.";
        return false;
    }
    return true;
}

bool SaveGLM(CGyroluxDoc& doc, const std::string& path, std::string& message)
{
    if (!GsmKind(doc))
        return true;
    // An empty name would ask for one: a script gets no prompt.
    if (path.empty())
        return GsmRefuse("ERROR: No GLM file name given.", message);
    if (!SaveGLMFile(doc, path)) {
        message = "The GLM could not be saved as \"" + path + "\".";
        return false;
    }
    return true;
}

bool ShowGLM(CGyroluxDoc& doc, std::string& message)
{
    if (!GsmKind(doc))
        return true;
    if (!doc.m_pGLMMaps)
        return GsmRefuse("ERROR: The document holds no GLM to show.", message);
    // A failure here sets only `message`; the view is redrawn only after the maps have been
    // computed.
    if (!ComputeGLMMaps(doc)) {
        message = "The maps of the GLM could not be computed.";
        return false;
    }
    doc.RenderAndDrawView();
    return true;
}

std::vector<float> BuildConditionBoxcar(const CGyroluxDoc& doc, int condition, int n)
{
    // A protocol in another resolution or a condition out of range gives n zeros rather than an
    // empty vector, so the row still has the length the predictor table expects.
    std::vector<float> values(static_cast<std::size_t>(std::max(0, n)), 0.0f);
    if (doc.m_nProtocolResolution != 1 || condition < 0 || condition >= doc.m_nConditions)
        return values;
    const GyProtocolCondition& c = doc.m_aConditions[static_cast<std::size_t>(condition)];
    // The smallest of the stated count and the two array sizes bounds the loop, so a count larger
    // than the arrays cannot index past them.
    const std::size_t intervals = std::min({static_cast<std::size_t>(std::max(0, c.nIntervals)), c.anStart.size(),
                                            c.anEnd.size()});
    // Volumes are 1-based and both ends of an interval belong to it: with n = 4, an interval from
    // 3 to 5 sets elements 2 and 3, and volume 5 is dropped.
    for (std::size_t k = 0; k < intervals; ++k)
        for (int t = std::max(c.anStart[k], 1); t <= c.anEnd[k] && t <= n; ++t)
            values[static_cast<std::size_t>(t - 1)] = 1.0f;
    return values;
}

bool RunGLMFromProtocol(CGyroluxDoc& doc, std::string& message)
{
    if (doc.m_nConditions <= 0)
        return GsmRefuse("ERROR: Unable to run GLM from protocol, no protocol linked!", message);
    const int n = DesignTimePoints(doc);
    if (n <= 1)
        return GsmRefuse("ERROR: Unable to run GLM, no time course data to process!", message);

    // Intervals the time course does not reach count only up to its end: said.
    GySetStatusNote(doc.Protocol().IntervalsBeyondRunText(n, doc.m_fTR));
    const bool milliseconds = doc.m_nProtocolResolution == 2;
    PredictorTable table;
    table.timePoints = n;
    // Condition 0 gets no row, so condition i lies in row i - 1; the events below carry that row
    // number. In a millisecond protocol BuildConditionBoxcar gives a row of zeros, and the
    // intervals travel as events instead.
    for (int i = 1; i < doc.m_nConditions; ++i) {
        const GyProtocolCondition& c = doc.m_aConditions[static_cast<std::size_t>(i)];
        table.rows.push_back(BuildConditionBoxcar(doc, i, n));
        table.names.push_back(c.strName);
        if (!milliseconds)
            continue;
        const std::size_t intervals = std::min({static_cast<std::size_t>(std::max(0, c.nIntervals)), c.anStart.size(),
                                                c.anEnd.size()});
        for (std::size_t k = 0; k < intervals; ++k)
            if (c.anStart[k] >= 0 && c.anEnd[k] >= 0)
                table.events.push_back({c.strName, static_cast<unsigned>(c.anStart[k]),
                                        static_cast<unsigned>(c.anEnd[k]), 1000, i - 1});
    }
    // Tested after the convolution, since the rows of a millisecond protocol hold nothing but
    // zeros before it.
    bool anyValue = false;
    for (int r = 0; r < table.Count(); ++r) {
        ConvolveDesignPredictor(doc, table, r);
        const std::vector<float>& row = table.rows[static_cast<std::size_t>(r)];
        anyValue = anyValue || std::any_of(row.begin(), row.end(), [](float v) { return v != 0.0f; });
    }
    // A design of zeros would leave only the constant: no GLM of the protocol.
    if (!anyValue)
        return GsmRefuse("ERROR: Unable to run GLM from protocol, no condition after the first one has an interval "
                         "inside the time course!",
                         message);

    GlmDesignState& d = doc.m_GLMDesign;
    // The events are moved out before the reset and put back after it, because assigning a fresh
    // state would drop them. Every refusal of this routine comes earlier, so a refused run leaves
    // the document's design as it was.
    std::vector<GlmDesignEvent> events = std::move(d.events);
    d = GlmDesignState();
    d.events = std::move(events);
    d.designPredictors = table.Count();
    d.designTimePoints = n;
    // Values are stored predictor after predictor: time point t of predictor r is at r * n + t.
    for (const std::vector<float>& row : table.rows)
        d.designValues.insert(d.designValues.end(), row.begin(), row.end());
    d.designNames = table.names;
    return ComputeSingleStudyGLM(doc, message);
}

bool ComputeSingleStudyGLM(CGyroluxDoc& doc, std::string& message)
{
    const GlmDesignState& d = doc.m_GLMDesign;
    // Counts below 0 are taken as 0, and the range is cut to the values really held, so a design
    // whose stated size exceeds its data is not read past its end. An empty range counts as all
    // zeros and is refused.
    const std::size_t cells = static_cast<std::size_t>(std::max(0, d.designPredictors)) *
                              static_cast<std::size_t>(std::max(0, d.designTimePoints));
    const auto end = d.designValues.begin() + static_cast<std::ptrdiff_t>(std::min(cells, d.designValues.size()));
    if (std::none_of(d.designValues.begin(), end, [](float v) { return v != 0.0f; }))
        return GsmRefuse("ERROR: The design matrix holds no predictor values; define predictors first using "
                         "\"AddPredictor\" and \"SetPredictorValues\".",
                         message);
    if (!ComputeSingleStudyGLM(doc)) {
        message = "The single-study GLM could not be computed.";
        return false;
    }
    return true;
}

void SelectPredictorInSet(CGyroluxDoc& doc, int n, int weight)
{
    if (!GsmKind(doc))
        return;
    // The inner maximum keeps the upper bound from falling below 0, which std::clamp does not
    // allow. With 4 predictors, n = 0 selects the first and n = 9 the last.
    const int k = std::clamp(n - 1, 0, std::max(0, doc.m_GLM.predictors - 1));
    GsmSetWeight(doc, k, weight);
    GsmContrastEpilogue(doc);
}

bool SetContrastValue(CGyroluxDoc& doc, const std::string& name, int value, std::string& message)
{
    if (!GsmKind(doc))
        return true;
    const GlmState& glm = doc.m_GLM;
    // Bounded by both the predictor count and the number of names, as the two may differ. The
    // weights of the other predictors are left alone.
    const int count = std::min<int>(glm.predictors, static_cast<int>(glm.predictorNames.size()));
    for (int i = 0; i < count; ++i)
        if (glm.predictorNames[static_cast<std::size_t>(i)] == name) {
            GsmSetWeight(doc, i, value);
            GsmContrastEpilogue(doc);
            return true;
        }
    return GsmRefuse("ERROR in \"SetContrastValue\": Unknown predictor name! Define predictor first using "
                     "\"AddPredictor\" command.",
                     message);
}

void ClearContrast(CGyroluxDoc& doc)
{
    if (!GsmKind(doc))
        return;
    for (int i = 0; i < doc.m_GLM.predictors; ++i)
        GsmSetWeight(doc, i, 0);
    GsmContrastEpilogue(doc);
}

void SelectAllPredictors(CGyroluxDoc& doc)
{
    if (!GsmKind(doc))
        return;
    const int n = doc.m_GLM.predictors;
    // The confounds are the last columns, one per study: 5 predictors from 2 studies give the
    // weights 1, 1, 1, 0, 0.
    const int designed = n - std::max(0, doc.m_GLM.studies);
    for (int i = 0; i < n; ++i)
        GsmSetWeight(doc, i, i < designed ? 1 : 0);
    GsmContrastEpilogue(doc);
}

void EnableTwoSetPredictors(CGyroluxDoc& doc, bool colours)
{
    // Only the flag changes; this call neither computes nor draws a map.
    if (GsmKind(doc))
        doc.m_GLM.overlay.twoSetContribution = colours;
}

}  // namespace gy
