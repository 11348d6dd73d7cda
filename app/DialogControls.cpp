#include "app/DialogControls.h"

#include "platform/FormatText.h"
#include "platform/MessageBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>

#include <cmath>
#include <type_traits>

namespace gyui {

QString IdName(int id) { return QString::number(id); }

QLineEdit* MakeEdit(QWidget* parent, int id, int width)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(IdName(id));
    e->setFixedWidth(width);
    return e;
}

QCheckBox* MakeCheck(QWidget* parent, int id, const QString& text)
{
    auto* b = new QCheckBox(text, parent);
    b->setObjectName(IdName(id));
    return b;
}

QRadioButton* MakeRadio(QWidget* parent, int id, const QString& text)
{
    auto* b = new QRadioButton(text, parent);
    b->setObjectName(IdName(id));
    return b;
}

QPushButton* MakeButton(QWidget* parent, int id, const QString& text)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(IdName(id));
    b->setAutoDefault(false);
    return b;
}

QLabel* MakeLabel(QWidget* parent, const QString& text) { return new QLabel(text, parent); }

std::string EditText(const QLineEdit* edit) { return edit ? edit->text().toStdString() : std::string(); }

// QString's conversions read the C locale's numbers whatever the user's
// locale is, with no group separators.
bool ReadEditInt(const QLineEdit* edit, int& out)
{
    bool ok = false;
    const int v = edit->text().trimmed().toInt(&ok, 10);
    if (ok)
        out = v;
    return ok;
}

bool ReadEditFloat(const QLineEdit* edit, float& out)
{
    bool ok = false;
    const float v = edit->text().trimmed().toFloat(&ok);
    if (!ok || !std::isfinite(v))
        return false;
    out = v;
    return true;
}

std::string NumberRefusal(const QString& text, bool integer)
{
    const std::string typed = "\"" + text.trimmed().toStdString() + "\"";
    if (integer)
        return typed + " is not an integer. Please enter an integer.";
    return typed + " is not a number. Please enter a number, with a point before the decimals (as in 2.5).";
}

bool RefuseNumber(QLineEdit* edit, const QString& typed, bool integer)
{
    GyMessageBox(NumberRefusal(typed, integer), MB_OK | MB_ICONEXCLAMATION);
    edit->setFocus();
    edit->selectAll();
    return false;
}

bool ExchangeInt(QLineEdit* edit, int& value)
{
    return ReadEditInt(edit, value) || RefuseNumber(edit, edit->text(), true);
}

bool ExchangeFloat(QLineEdit* edit, float& value)
{
    return ReadEditFloat(edit, value) || RefuseNumber(edit, edit->text(), false);
}

bool ExchangeNumbers(std::initializer_list<NumberField> fields, bool report)
{
    bool all = true;
    for (const NumberField& f : fields) {
        const bool read = std::visit(
            [&](auto* member) {
                if constexpr (std::is_same_v<decltype(member), int*>)
                    return report ? ExchangeInt(f.edit, *member) : ReadEditInt(f.edit, *member);
                else
                    return report ? ExchangeFloat(f.edit, *member) : ReadEditFloat(f.edit, *member);
            },
            f.member);
        if (!read && report)
            return false;
        all = all && read;
    }
    return all;
}

QString NumberText(double value, char format, int precision)
{
    return QString::fromStdString(WithoutNegativeZero(QString::number(value, format, precision).toStdString()));
}

void SetEditTextQuietly(QLineEdit* edit, const std::string& text)
{
    if (!edit)
        return;
    const QSignalBlocker blocker(edit);
    edit->setText(QString::fromStdString(text));
}

void SetCheckQuietly(QCheckBox* box, bool checked)
{
    if (!box)
        return;
    const QSignalBlocker blocker(box);
    box->setChecked(checked);
}

bool ShiftHeld() { return (QApplication::queryKeyboardModifiers() & Qt::ShiftModifier) != 0; }

}  // namespace gyui
