#pragma once
// The contrast table's operations and the contrast file (.ctr): the full
// form with texts and the headerless single-contrast form.

#include "document/GlmState.h"

#include <string>
#include <vector>

namespace gy {

// Appends a contrast of n zeros and makes it current (nothing when n = 0).
// nonConfound: the predictors shown in the texts.
void AddContrast(ContrastTable& table, int n, int nonConfound);
// Empties values and texts; the current index stays.
void ClearContrasts(ContrastTable& table);
// The text of contrast k: "  %i" per value >= 0, " %i" per negative value,
// over the first nonConfound predictors.
void FormatContrastRow(ContrastTable& table, int k, int nonConfound);
// The value of predictor i in contrast k (0 when there is none).
int ContrastValue(const ContrastTable& table, int k, int i);
// Sets it, growing the values as needed.
void SetContrastValue(ContrastTable& table, int k, int i, int value);
// Removes all-zero contrasts (see the routine's notes).
void RemoveEmptyContrasts(ContrastTable& table);

// A predictor name "prefix: condition": false without a colon.
bool SplitPredictorName(const std::string& name, std::string& prefix, std::string& condition);
// Sets the value in contrast k of every non-confound predictor whose name
// splits into another prefix than `prefix` and the same condition.
void SetContrastValueForCondition(ContrastTable& table, const std::vector<std::string>& names, int nonConfound,
                                  const std::string& prefix, const std::string& condition, int k, int value);
// -1 when a non-confound name holds no colon; else the number of distinct
// prefixes (0 when there is none).
int CountGLMSubjects(const std::vector<std::string>& names, int nonConfound);

// "" when the table can be written so that it reads back; else the refusal
// (more contrasts than a file holds, a text longer than the one limit of
// stored names, platform/StoredNames.h, or holding a line break).
std::string ContrastFileRefusal(const ContrastTable& table);
// The .ctr text of a table (empty when it holds no contrast). A double quote
// inside a text is written twice; a line end (which ContrastFileRefusal
// refuses) becomes a blank.
std::string FormatContrastFile(const ContrastTable& table);
// Parses a .ctr text for a GLM of n predictors; on failure the message (the
// table untouched). A text longer than the one limit of stored names or
// holding a line end is refused.
bool ParseContrastFile(const std::string& text, int n, ContrastTable& table, std::string& message);

// The single-contrast form: the count, an empty line, then "+1", "-1" or " 0"
// per predictor.
std::string FormatSingleContrastFile(const std::vector<int>& values);
// Any value other than 1 and -1 reads as 0; a count other than n is refused.
bool ParseSingleContrastFile(const std::string& text, int n, std::vector<int>& values, std::string& message);

}  // namespace gy
