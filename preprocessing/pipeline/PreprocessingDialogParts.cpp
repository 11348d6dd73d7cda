/*
 * Builds the button row for a preprocessing dialog, switches its advanced options on and off, and
 * moves edit texts into the caller's numbers. The caller owns the state: the expanded flag and the
 * target variables are passed in and changed in place.
 */
#include "preprocessing/pipeline/PreprocessingDialogParts.h"

#include "app/DialogControls.h"
#include "preprocessing/pipeline/PreprocessingChoices.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// The "Advanced" button is returned unconnected, so the caller has to wire it, for example to
// ToggleAdvancedOptions.
QPushButton* AddAdvancedButtonRow(QDialog* dialog, QVBoxLayout* layout, int advancedId, const QString& okText,
                                  const QString& cancelText)
{
    auto* buttons = new QHBoxLayout;
    QPushButton* advanced = gyui::MakeButton(dialog, advancedId, QStringLiteral("Advanced >>"));
    QPushButton* ok = gyui::MakeButton(dialog, 1, okText);
    QPushButton* cancel = gyui::MakeButton(dialog, 2, cancelText);
    ok->setDefault(true);
    buttons->addWidget(advanced);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    return advanced;
}

void ToggleAdvancedOptions(QWidget* options, QPushButton* button, bool& expanded)
{
    expanded = !expanded;
    options->setVisible(expanded);
    button->setText(expanded ? QStringLiteral("Advanced <<") : QStringLiteral("Advanced >>"));
}

bool ReadFloatEdits(QWidget* dialog, std::initializer_list<std::pair<int, float*>> edits)
{
    for (const auto& [id, member] : edits) {
        QLineEdit* edit = gyui::FindControl<QLineEdit>(dialog, id);
        // Suppose the text shows fewer digits than the member holds: parsing it again would round
        // a value the user never touched.
        if (gyui::EditText(edit) == gy::FloatEditText(*member))
            continue;
        if (!gyui::ExchangeFloat(edit, *member))
            return false;
    }
    return true;
}

bool ReadIntEdits(QWidget* dialog, std::initializer_list<std::pair<int, int*>> edits)
{
    // Reading stops at the first failure, so members earlier in the list may already hold their
    // new values.
    for (const auto& [id, member] : edits)
        if (!gyui::ExchangeInt(gyui::FindControl<QLineEdit>(dialog, id), *member))
            return false;
    return true;
}
