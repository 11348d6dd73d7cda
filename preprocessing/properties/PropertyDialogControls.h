#pragma once
// Pieces the data-set property dialogs share: a labelled edit in a grid, the
// text of a float field, and the refusal of a field (message, focus).

#include "preprocessing/properties/PropertyDialogValues.h"

#include <QString>

#include <string>

class QGridLayout;
class QLineEdit;
class QWidget;

// A label at (row, column) and the edit with resource id `id` beside it.
QLineEdit* AddPropertyEdit(QWidget* parent, QGridLayout* grid, int row, int column, const QString& label, int id,
                           bool readOnly = false, int width = 60);

// A float as a field shows it ("%g").
std::string PropertyFloatText(float value);

// Shows the problem's message and puts the focus into its field (found by
// its resource id below `dialog`); false when there is no problem.
bool RefusePropertyField(QWidget* dialog, const gy::FieldProblem& problem);
