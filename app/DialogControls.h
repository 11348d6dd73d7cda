#pragma once
// Controls of the dialogs, named by their resource ids (the object names the
// tests and scripts find them by), and the reading and quiet setting of their
// values.

#include <QLabel>
#include <QString>
#include <QWidget>

#include <initializer_list>
#include <string>
#include <variant>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace gyui {

QString IdName(int id);
// An edit of a fixed width in pixels.
QLineEdit* MakeEdit(QWidget* parent, int id, int width = 48);
QCheckBox* MakeCheck(QWidget* parent, int id, const QString& text);
QRadioButton* MakeRadio(QWidget* parent, int id, const QString& text);
// A push button that is not made the default by getting the focus.
QPushButton* MakeButton(QWidget* parent, int id, const QString& text);
QLabel* MakeLabel(QWidget* parent, const QString& text);
// The control of that id below `parent`; null when there is none.
template <class Control>
Control* FindControl(const QWidget* parent, int id)
{
    return parent->findChild<Control*>(IdName(id));
}

std::string EditText(const QLineEdit* edit);
// The edit's text (blanks around it ignored) as a number; false, out
// unchanged, when it is none. Numbers are read alike in every locale: an
// integer is an optional sign and decimal digits, a number may also have a
// point before its decimals and an exponent ("2.5", "-1e-3"). "2,5" is
// neither, "2.5" is no integer, and a number that is not finite is none.
bool ReadEditInt(const QLineEdit* edit, int& out);
bool ReadEditFloat(const QLineEdit* edit, float& out);

// The data exchange of a number field, the one way a dialog takes a number
// the user typed: the edit read as above into value. Text that is not such a
// number is refused: a box names the text and what the field takes (the
// refusal text below), the field gets the focus with its text selected, the
// member keeps its value and the call answers false, so that the dialog
// stays open. Range checks stay with the dialog.
bool ExchangeInt(QLineEdit* edit, int& value);
bool ExchangeFloat(QLineEdit* edit, float& value);
// One number field of a dialog: its edit and its int or float member.
struct NumberField {
    QLineEdit* edit;
    std::variant<int*, float*> member;
};
// The exchange of a dialog's number fields, in order; true when all read.
// With report the first that is no number is refused as above and the rest
// are not read. Without (a read the dialog makes for its plot, or while a
// value is typed) nothing is shown: each field that reads is taken and the
// others keep their members' values for a button to refuse.
bool ExchangeNumbers(std::initializer_list<NumberField> fields, bool report = true);
// The refusal of a text that is not an integer (integer) or not a number.
std::string NumberRefusal(const QString& text, bool integer);
// Shows the refusal of typed, then gives the edit the focus with its text
// selected, as the exchange does; false.
bool RefuseNumber(QLineEdit* edit, const QString& typed, bool integer);
// A number as a field or label shows it (QString::number's format and
// precision), with a value that reads as zero never shown as -0.
QString NumberText(double value, char format = 'g', int precision = 6);
// Sets the text without running the edit's change handlers.
void SetEditTextQuietly(QLineEdit* edit, const std::string& text);
// Sets a box without running its click handler.
void SetCheckQuietly(QCheckBox* box, bool checked);

// Whether Shift is held at this moment (for the buttons whose Shift variant
// does something else).
bool ShiftHeld();

}  // namespace gyui
