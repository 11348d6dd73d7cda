#pragma once
// Editing one contrast of the table by its listed predictor rows: the click
// cycle of a row's box, a typed value, filling, clearing, balancing the two
// sets, and the two-set check. The overlay dialogs of the GLM, the ROI GLM
// and the ICA components share them. Qt-free.

#include "document/GlmState.h"

#include <string>

namespace gy {

// The state image of a row for a value: 2 (plus) above 0, 3 (minus) below, 1
// (empty box) for 0.
int ContrastStateImage(int value);

// The value a click on the box gives: empty -> 1, plus -> -1, minus -> 0.
int CycledContrastValue(int value);

// A typed value, kept exactly or refused: a whole number (blanks around it
// and a sign allowed; 2.0 and 2e1 are whole too) within the int range gives
// true with the value; anything else (0.5, 1.5, "abc", "", "12abc", a number
// too large) false with the message that says why and what to type instead.
// The contrast table holds whole numbers (and the contrast file writes them
// so); a fractional contrast is typed scaled to whole numbers (2 -1 -1 for
// 1 -0.5 -0.5, which tests the same).
bool ParseContrastValueText(const std::string& text, int& value, std::string& message);

// Fill: 1 for each of the first nonConfound predictors of contrast k, 0 for
// the others; clear: 0 for all n. Both rebuild the text over `listed` rows.
void FillContrast(ContrastTable& table, int k, int n, int nonConfound, int listed);
void ClearContrastValues(ContrastTable& table, int k, int n, int listed);

// "Balance +/-" over the first `listed` values of contrast k: with P the sum
// of the positive and N the sum of the absolute negative values, nothing when
// P <= 0, N = 0 or P = N; else the positives times N and the negatives times
// P, then every non-zero value divided by the smallest greatest common
// divisor of any two of their absolute values (100000 at most), and the text
// rebuilt. False when nothing changed (also when a product would not fit an
// int). +1 +1 -1 becomes +1 +1 -2.
bool BalanceContrast(ContrastTable& table, int k, int listed);

// Whether the first `listed` values of contrast k hold a plus and a minus
// (two-set coding needs both).
bool ContrastHasBothSets(const ContrastTable& table, int k, int listed);

// A table whose contrasts have another value count than n is emptied (a
// table of another GLM). True when it was.
bool DropContrastsOfOtherGLM(ContrastTable& table, int n);

}  // namespace gy
