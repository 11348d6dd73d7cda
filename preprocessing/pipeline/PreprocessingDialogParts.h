#pragma once
// What the FMR and VTC preprocessing dialogs share: the row of the
// "Advanced" button with the dialog's two end buttons, the switch between the
// collapsed and the full form, and the reading of their number edits.

#include <QString>

#include <initializer_list>
#include <utility>

class QDialog;
class QPushButton;
class QVBoxLayout;
class QWidget;

// "Advanced >>" on the left, the OK (1) and Cancel (2) buttons on the right,
// connected to accept and reject. Returns the "Advanced" button.
QPushButton* AddAdvancedButtonRow(QDialog* dialog, QVBoxLayout* layout, int advancedId, const QString& okText,
                                  const QString& cancelText);
// Shows or hides the step options and relabels the button.
void ToggleAdvancedOptions(QWidget* options, QPushButton* button, bool& expanded);
// The float edits (by id) into their members; an edit that still shows its
// member's value keeps the member's full precision. False after a message,
// with the edit focused, for one that holds no number.
bool ReadFloatEdits(QWidget* dialog, std::initializer_list<std::pair<int, float*>> edits);
// The same for integer edits.
bool ReadIntEdits(QWidget* dialog, std::initializer_list<std::pair<int, int*>> edits);
