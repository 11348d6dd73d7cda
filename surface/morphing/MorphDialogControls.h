#pragma once
// The rows of the morphing dialogs: a number shown as the dialogs show it
// ("%g"), and a label, a control and an optional unit in a grid row; OK of a
// dialog over its value record.

#include "platform/MessageBox.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

#include <cstdio>
#include <string>

inline void MorphSetEditFloat(QLineEdit* edit, float value)
{
    char text[48];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
    edit->setText(QString::fromLatin1(text));
}

inline void MorphAddRow(QGridLayout* grid, int row, const QString& label, QWidget* control, const QString& unit = {})
{
    grid->addWidget(new QLabel(label), row, 0);
    grid->addWidget(control, row, 1);
    if (!unit.isEmpty())
        grid->addWidget(new QLabel(unit), row, 2);
}

// OK of a dialog over a value record: the controls read into the record and
// the record checked, then the dialog accepted; a refusal shows its message
// and the dialog stays open.
template <class Dialog>
void MorphAcceptIfValid(Dialog& dlg)
{
    if (!dlg.UpdateData(true))
        return;
    const std::string refused = dlg.m_values.Validate();
    if (!refused.empty()) {
        GyMessageBox(refused, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    dlg.accept();
}
