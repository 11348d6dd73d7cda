/*
 * Fills a PredictorTable from a stimulation protocol and edits its rows. Each builder clears the
 * table, takes its main rows from PbNextRow, fills them and names them; the condition and factor
 * builders do this through PbFillRow, which draws the conditions, applies the response if asked
 * and then sets the name. Effect coding and interactions work on these finished rows, so they
 * subtract or multiply values that already carry the response. A volume protocol writes conditions
 * straight into a row's points, while a millisecond protocol stores them as events tied to the row
 * by index, so deleting a row must renumber events too.
 */
#include "statistics/designs/PredictorBuilders.h"

#include "view2d/plots/PlotEditing.h"

#include <algorithm>
#include <cstdio>

namespace gy {

const char* const kDeconvolutionNoProtocol =
    "INFO: Operation can not be performed, no protocol available to define predictors!";
const char* const kDeconvolutionMilliseconds =
    "INFO: The operation can not be performed\n\nAt present, deconvolution design matrices are generated\n"
    "only for protocols with \"volume\" resolution.";

namespace {

bool PbValidRow(const PredictorTable& table, int row)
{
    return row >= 0 && row < table.Count();
}

// Brings the row to exactly timePoints values, padding with 0, so that callers can index two rows
// with the same t. The index must be valid. The reference points into table.rows and must not be
// used after AddPredictor or an erase, which can move the rows.
std::vector<float>& PbRowOf(PredictorTable& table, int row)
{
    std::vector<float>& r = table.rows[static_cast<std::size_t>(row)];
    r.resize(static_cast<std::size_t>(std::max(0, table.timePoints)), 0.0f);
    return r;
}

void PbNameRow(PredictorTable& table, int row, const std::string& name)
{
    if (table.names.size() < table.rows.size())
        table.names.resize(table.rows.size());
    table.names[static_cast<std::size_t>(row)] = name;
}

// The conditions (or levels) 0 .. count - 1 a builder takes.
bool PbIncluded(int index, int count, PredictorExclusion exclusion)
{
    if (exclusion == PredictorExclusion::First)
        return index != 0;
    if (exclusion == PredictorExclusion::Last)
        return index != count - 1;
    return true;
}

int PbExcluded(int count, PredictorExclusion exclusion)
{
    if (exclusion == PredictorExclusion::First)
        return 0;
    if (exclusion == PredictorExclusion::Last)
        return count - 1;
    return -1;
}

// SetConditionValue with 1.0: the row's points over the condition's intervals,
// or its events in a millisecond protocol.
void PbSetConditionOne(PredictorTable& table, const PlotProtocol& protocol, int condition, int row)
{
    // Millisecond conditions go only into table.events; the row's points stay as they are until
    // ConvolvePredictorWithHRF turns the events into values.
    if (protocol.InMilliseconds()) {
        ApplyConditionEvents(protocol, condition, 1.0f, row, table.events);
        return;
    }
    std::vector<float>& r = PbRowOf(table, row);
    ApplyConditionValue(protocol, condition, 1.0f, false, r.data(), table.timePoints);
}

// The next row of a builder: the first row of the cleared table, then new ones.
int PbNextRow(PredictorTable& table, bool& first)
{
    // ClearAllPredictors leaves one zero row, which is handed out here before any is added;
    // otherwise a built table would begin with an unused zero row. The caller keeps one `first`
    // for the whole build, across both factors of a factorial design.
    if (first) {
        first = false;
        return 0;
    }
    AddPredictor(table);
    return table.Count() - 1;
}

// A row over the given conditions, convolved when asked, named.
void PbFillRow(PredictorTable& table, int row, const PlotProtocol& protocol, const std::vector<int>& conditions,
                    bool applyHRF, const PredictorResponse& response, const std::string& name)
{
    // All conditions are drawn before the response is applied: in a volume protocol the
    // convolution replaces the row's points, so a pass per condition would convolve the earlier
    // ones again.
    for (int c : conditions)
        PbSetConditionOne(table, protocol, c, row);
    if (applyHRF)
        ConvolvePredictorWithHRF(table, row, protocol, response);
    PbNameRow(table, row, name);
}

// Effect coding: a "TEMP" row over the excluded conditions is subtracted from
// rows first .. last and deleted again.
void PbSubtractExcluded(PredictorTable& table, int first, int last, const PlotProtocol& protocol,
                         const std::vector<int>& excluded, bool applyHRF, const PredictorResponse& response)
{
    // The temporary row lands behind `last`, which the callers compute before this call, so it is
    // not subtracted from itself. Without the response, a volume row ends up with 1 in its own
    // condition, -1 in the excluded one and 0 elsewhere, as long as their intervals do not
    // overlap.
    AddPredictor(table);
    const int temp = table.Count() - 1;
    PbFillRow(table, temp, protocol, excluded, applyHRF, response, "TEMP");
    SubtractPredictor(table, first, last, temp);
    DeletePredictor(table, temp);
}

// The conditions of the cells of one level of A (byA) or B.
std::vector<int> PbLevelConditions(const FactorialDesign& design, const PlotProtocol& protocol, bool byA, int level)
{
    std::vector<int> out;
    // Cells are stored with A running fastest. With levelsA = 2 and levelsB = 3, level 1 of A
    // takes cells 1, 3 and 5, while level 1 of B takes cells 2 and 3.
    const int other = byA ? design.levelsB : design.levelsA;
    for (int k = 0; k < other; ++k) {
        const int a = byA ? level : k;
        const int b = byA ? k : level;
        const std::size_t cell = static_cast<std::size_t>(b) * static_cast<std::size_t>(design.levelsA) + a;
        // A cell list shorter than levelsA x levelsB is accepted, the absent cells adding no
        // condition. If no cell qualifies the result is empty and the level's row stays zero.
        if (cell >= design.cells.size())
            continue;
        const unsigned c = design.cells[cell];
        if (c < protocol.conditions.size())
            out.push_back(static_cast<int>(c));
    }
    return out;
}

// Falls back to the factor letter and the 1-based level when the name is missing or empty: level 0
// of factor A becomes "A1".
std::string PbLevelName(const std::vector<std::string>& names, int level, char factor)
{
    if (level >= 0 && static_cast<std::size_t>(level) < names.size() && !names[static_cast<std::size_t>(level)].empty())
        return names[static_cast<std::size_t>(level)];
    return std::string(1, factor) + std::to_string(level + 1);
}

// The main-effect rows of one factor; the levels they stand for.
std::vector<int> PbAddFactorRows(PredictorTable& table, bool& first, const PlotProtocol& protocol,
                               const FactorialDesign& design, bool byA, PredictorExclusion exclusion, bool applyHRF,
                               const PredictorResponse& response)
{
    const int levels = byA ? design.levelsA : design.levelsB;
    const std::vector<std::string>& names = byA ? design.namesA : design.namesB;
    // Read before PbNextRow resets `first`: the first factor to get rows starts at the cleared row
    // 0, a later one behind the existing rows.
    const int firstRow = first ? 0 : table.Count();
    std::vector<int> levelsOfRows;
    for (int level = 0; level < levels; ++level) {
        if (!PbIncluded(level, levels, exclusion))
            continue;
        const int row = PbNextRow(table, first);
        PbFillRow(table, row, protocol, PbLevelConditions(design, protocol, byA, level), applyHRF, response,
                       PbLevelName(names, level, byA ? 'A' : 'B'));
        levelsOfRows.push_back(level);
    }
    const int excluded = PbExcluded(levels, exclusion);
    // The range ends at the last row before the temporary one is added, so it covers this factor's
    // rows and leaves the other factor's alone. If the only level is the excluded one, no row was
    // added and nothing is subtracted.
    if (excluded >= 0 && !levelsOfRows.empty())
        PbSubtractExcluded(table, firstRow, table.Count() - 1, protocol,
                            PbLevelConditions(design, protocol, byA, excluded), applyHRF, response);
    return levelsOfRows;
}

} // namespace

void ClearAllPredictors(PredictorTable& table)
{
    table.rows.assign(1, std::vector<float>(static_cast<std::size_t>(std::max(0, table.timePoints)), 0.0f));
    table.names.assign(1, "P 1");
    table.events.clear();
}

int AddPredictor(PredictorTable& table)
{
    // Brings the names level with the rows first, so that the name pushed below lands at the new
    // row's index.
    table.names.resize(table.rows.size());
    table.rows.emplace_back(static_cast<std::size_t>(std::max(0, table.timePoints)), 0.0f);
    table.names.push_back("P " + std::to_string(table.Count()));
    return table.Count();
}

void ClearPredictor(PredictorTable& table, int row)
{
    if (!PbValidRow(table, row))
        return;
    std::vector<float>& r = PbRowOf(table, row);
    std::fill(r.begin(), r.end(), 0.0f);
    std::erase_if(table.events, [row](const PlotEvent& e) { return e.nRow == row; });
}

bool DeletePredictor(PredictorTable& table, int row)
{
    if (table.Count() < 2 || !PbValidRow(table, row))
        return false;
    // The row's events have to go before the indices shift, or the row moving into its place would
    // take them over. Deleting row 1 turns the events of row 2 into events of row 1.
    ClearPredictor(table, row);
    table.rows.erase(table.rows.begin() + row);
    if (static_cast<std::size_t>(row) < table.names.size())
        table.names.erase(table.names.begin() + row);
    // The events of the later rows keep belonging to their rows.
    for (PlotEvent& e : table.events)
        if (e.nRow > row && e.nRow != kPlotEventReferenceRow)
            --e.nRow;
    return true;
}

void ConvolvePredictorWithHRF(PredictorTable& table, int row, const PlotProtocol& protocol,
                              const PredictorResponse& response)
{
    if (!PbValidRow(table, row))
        return;
    HemodynamicReferenceInput in;
    in.milliseconds = protocol.InMilliseconds();
    in.model = response.convolve;
    // The model takes precedence: a response with both flags set is convolved and not shifted.
    in.shift = !response.convolve && response.shift;
    in.TR = response.TR;
    in.deltaSeconds = response.deltaSeconds;
    in.tauSeconds = response.tauSeconds;
    in.shiftVolumes = response.shiftVolumes;
    for (const PlotEvent& e : table.events)
        if (e.nRow == row)
            in.events.push_back({e.nStart, e.nEnd, e.nValue});
    ApplyHemodynamicPredictor(PbRowOf(table, row), in);
}

void SubtractPredictor(PredictorTable& table, int first, int last, int subtracted)
{
    if (!PbValidRow(table, subtracted))
        return;
    // A copy, because the range may include the subtracted row itself; once that row had become
    // zero, the rows after it would lose nothing.
    const std::vector<float> s = PbRowOf(table, subtracted);
    for (int r = std::max(0, first); r <= last && r < table.Count(); ++r) {
        std::vector<float>& row = PbRowOf(table, r);
        for (std::size_t t = 0; t < row.size(); ++t)
            row[t] -= s[t];
    }
}

void MultiplyPredictors(PredictorTable& table, int a, int b, int target)
{
    if (!PbValidRow(table, a) || !PbValidRow(table, b) || !PbValidRow(table, target))
        return;
    const std::vector<float> ra = PbRowOf(table, a);
    const std::vector<float> rb = PbRowOf(table, b);
    std::vector<float>& out = PbRowOf(table, target);
    for (std::size_t t = 0; t < out.size(); ++t)
        out[t] = rb[t] * ra[t];
}

void DefinePredictorsFromConditions(PredictorTable& table, const PlotProtocol& protocol, PredictorExclusion exclusion,
                                    bool effectCoding, bool applyHRF, const PredictorResponse& response)
{
    ClearAllPredictors(table);
    const int conditions = static_cast<int>(protocol.conditions.size());
    bool first = true;
    for (int c = 0; c < conditions; ++c) {
        if (!PbIncluded(c, conditions, exclusion))
            continue;
        const int row = PbNextRow(table, first);
        PbFillRow(table, row, protocol, {c}, applyHRF, response, protocol.conditions[static_cast<std::size_t>(c)].name);
    }
    const int excluded = PbExcluded(conditions, exclusion);
    if (effectCoding && excluded >= 0)
        PbSubtractExcluded(table, 0, table.Count() - 1, protocol, {excluded}, applyHRF, response);
}

void DefineFactorialPredictors(PredictorTable& table, const PlotProtocol& protocol, const FactorialDesign& design,
                               PredictorExclusion exclusion, bool interaction, bool applyHRF,
                               const PredictorResponse& response)
{
    ClearAllPredictors(table);
    bool first = true;
    const std::vector<int> levelsA =
        PbAddFactorRows(table, first, protocol, design, true, exclusion, applyHRF, response);
    const int rowsA = static_cast<int>(levelsA.size());
    const std::vector<int> levelsB =
        PbAddFactorRows(table, first, protocol, design, false, exclusion, applyHRF, response);
    if (!interaction || rowsA == 0)
        return;
    for (int i = 0; i < rowsA; ++i)
        for (int j = 0; j < static_cast<int>(levelsB.size()); ++j) {
            AddPredictor(table);
            const int target = table.Count() - 1;
            // The A rows fill 0 .. rowsA - 1 and the B rows follow. With 3 x 3 levels and the last
            // excluded, A has rows 0 and 1, B rows 2 and 3, and rows 4 to 7 are the products of
            // (0,2), (0,3), (1,2) and (1,3). The factors already carry the response, so the
            // product is not convolved again.
            MultiplyPredictors(table, i, rowsA + j, target);
            // levelsA and levelsB map a row back to its level: with the first level excluded, row
            // 0 stands for level 1, whose fallback name is "A2".
            PbNameRow(table, target,
                          PbLevelName(design.namesA, levelsA[static_cast<std::size_t>(i)], 'A') + " x " +
                              PbLevelName(design.namesB, levelsB[static_cast<std::size_t>(j)], 'B'));
        }
}

std::string DefineDeconvolutionPredictors(PredictorTable& table, const PlotProtocol& protocol, int points,
                                          PredictorExclusion exclusion)
{
    if (protocol.conditions.empty())
        return kDeconvolutionNoProtocol;
    if (protocol.InMilliseconds())
        return kDeconvolutionMilliseconds;
    ClearAllPredictors(table);
    const int conditions = static_cast<int>(protocol.conditions.size());
    bool first = true;
    for (int c = 0; c < conditions; ++c) {
        if (!PbIncluded(c, conditions, exclusion))
            continue;
        const std::string& name = protocol.conditions[static_cast<std::size_t>(c)].name;
        for (int k = 0; k < points; ++k) {
            const int row = PbNextRow(table, first);
            std::vector<float>& r = PbRowOf(table, row);
            ApplyPredictorValueInIntervals(protocol, c, k, 1.0f, r.data(), table.timePoints);
            char text[300];
            // Keeps at most 255 characters of the name; with "_D", up to ten digits and the
            // terminator that makes 268, which fits the buffer.
            std::snprintf(text, sizeof text, "%.255s_D%i", name.c_str(), k);
            PbNameRow(table, row, text);
        }
    }
    return {};
}

} // namespace gy
