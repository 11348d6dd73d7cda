#pragma once
// Controls of the dialogs, named by their resource ids (the object names the
// tests and scripts find them by), and the reading and quiet setting of their
// values.

#include <QLabel>
#include <QString>
#include <QWidget>

#include <string>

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
// unchanged, when it is none.
bool ReadEditInt(const QLineEdit* edit, int& out);
bool ReadEditFloat(const QLineEdit* edit, float& out);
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
