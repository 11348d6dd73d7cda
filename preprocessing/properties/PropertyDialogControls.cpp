/*
 * Builds the labelled edits of the property dialogs, formats their float values and reports a
 * refused field, so that the dialogs share one layout and one way of refusing.
 */
#include "preprocessing/properties/PropertyDialogControls.h"

#include "app/DialogControls.h"
#include "platform/FormatText.h"
#include "platform/MessageBox.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

#include <cstdio>

QLineEdit* AddPropertyEdit(QWidget* parent, QGridLayout* grid, int row, int column, const QString& label, int id,
                           bool readOnly, int width)
{
    grid->addWidget(gyui::MakeLabel(parent, label), row, column);
    QLineEdit* edit = gyui::MakeEdit(parent, id, width);
    edit->setReadOnly(readOnly);
    grid->addWidget(edit, row, column + 1);
    return edit;
}

// "%g" keeps six significant digits and drops trailing zeros: 2000 shows as "2000" and 1.25 as
// "1.25".
std::string PropertyFloatText(float value)
{
    return GyFormatDisplay("%g", static_cast<double>(value));
}

bool RefusePropertyField(QWidget* dialog, const gy::FieldProblem& problem)
{
    if (problem.Ok())
        return false;
    GyMessageBox(problem.message, MB_OK | MB_ICONEXCLAMATION);
    // Without a dialog, or when no edit has this id, the message alone is the refusal.
    if (auto* field = dialog ? gyui::FindControl<QLineEdit>(dialog, problem.control) : nullptr) {
        field->setFocus();
        field->selectAll();
    }
    return true;
}
