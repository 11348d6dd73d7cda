#pragma once
// The values of the "Overlay cortex-based ICA" dialog (345) and the edits it
// makes to the first contrast of the document's table: the click cycle of a
// component's box, Select All and Deselect All, the two-set rule, and the
// single-contrast file of the component rows. The ids of its controls (their
// object names) and of its menu items. Qt-free.

#include "document/GlmState.h"

#include <string>
#include <vector>

namespace gy {

enum OverlayIcaIds : int {
    IDD_OVERLAY_ICA = 345,
    IDR_OVERLAY_ICA_MENU = 238,
    IDC_OI_INTERPOLATION = 1937, // "Interpolation"
    IDC_OI_COMPONENTS = 2457,    // the component list
    IDC_OI_SELECT_ALL = 2458,    // "Select All"
    IDC_OI_DESELECT_ALL = 2459,  // "Deselect All"
    IDC_OI_EDIT_NAME = 2460,     // "Edit Name"
    IDC_OI_EDIT_COLOR = 2461,    // "Edit Color"
    IDC_OI_NEGATIVE = 2462,      // "Negative component values"
    IDC_OI_POSITIVE = 2463,      // "Positive component values"
    IDC_OI_TWO_SET = 2464,       // "Two set color coding (RC)"
    ID_OI_LOAD_ICA = 32978,      // File > "&Load cbICA map..."
    ID_OI_LOAD_CONTRAST = 32979, // File > "Load &contrast..."
    ID_OI_SAVE_CONTRAST = 32980, // File > "Save con&trast..."
    ID_OI_SAVE_ICA = 32989,      // File > "&Save cbICA map..."
};

extern const char* const kOverlayIcaTwoSetMessage;  // GO with two-set coding but not both sets

// The dialog's display options.
struct OverlayIcaValues {
    bool interpolation = true;
    bool positive = true;
    bool negative = true;
    bool twoSet = false;

    // Ticking "Two set color coding (RC)" (or clicking "Negative component
    // values" while it is ticked) unticks "Negative component values".
    void TwoSetOrNegativeClicked();
};

// The value of component row `row` in the first contrast (0 without one).
int IcaComponentValue(const GlmState& glm, int row);
// A click on a row's box: minus -> 0, plus -> -1, empty -> 1. False without a
// contrast or for a row beyond the components.
bool CycleIcaComponent(GlmState& glm, int row);
// Select All: 1 for every component before the confounds, 0 for the
// confounds; Deselect All: 0 for every row. False without a contrast.
bool SelectAllIcaComponents(GlmState& glm);
bool DeselectAllIcaComponents(GlmState& glm);
// The first contrast's row values and their single-contrast text.
std::vector<int> IcaContrastValues(const GlmState& glm);
// Takes the values of a single-contrast file over (1 and -1 kept, anything
// else 0). False with the message when its count is not the number of rows
// or the text is not such a file; the contrast is then unchanged.
bool ReadIcaContrastText(GlmState& glm, const std::string& text, std::string& message);

}  // namespace gy
