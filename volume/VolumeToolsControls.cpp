#include "volume/VolumeToolsControls.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "volume/VolumeToolsValues.h"

CUpDown::CUpDown(int id, QLineEdit* buddy, QWidget* parent) : QWidget(parent), m_pBuddy(buddy)
{
    setObjectName(gyui::IdName(id));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_pUp = new QToolButton(this);
    m_pUp->setArrowType(Qt::UpArrow);
    m_pUp->setObjectName(QStringLiteral("up"));
    m_pDown = new QToolButton(this);
    m_pDown->setArrowType(Qt::DownArrow);
    m_pDown->setObjectName(QStringLiteral("down"));
    for (QToolButton* b : {m_pUp, m_pDown}) {
        b->setFixedSize(14, 10);
        b->setFocusPolicy(Qt::NoFocus);
        b->setAutoRepeat(true);
        layout->addWidget(b);
    }
    connect(m_pUp, &QToolButton::clicked, this, [this] { Step(1); });
    connect(m_pDown, &QToolButton::clicked, this, [this] { Step(-1); });
}

void CUpDown::SetRange(int lower, int upper)
{
    m_lower = lower;
    m_upper = upper;
}

void CUpDown::SetPos(int pos)
{
    m_pos = std::clamp(pos, std::min(m_lower, m_upper), std::max(m_lower, m_upper));
}

void CUpDown::Step(int delta)
{
    const int from = m_pBuddy ? gy::ParseIntText(gyui::EditText(m_pBuddy)) : m_pos;
    SetPos(from + delta);
    if (m_pBuddy)
        m_pBuddy->setText(QString::number(m_pos));
}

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

unsigned VirtualKeyOf(const QKeyEvent* e)
{
    const int key = e->key();
    const bool keypad = (e->modifiers() & Qt::KeypadModifier) != 0;
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return static_cast<unsigned>('A' + (key - Qt::Key_A));
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return keypad ? static_cast<unsigned>(0x60 + (key - Qt::Key_0)) : static_cast<unsigned>('0' + (key - Qt::Key_0));
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return static_cast<unsigned>(0x70 + (key - Qt::Key_F1));
    switch (key) {
    case Qt::Key_Backspace: return 0x08;
    case Qt::Key_Tab: return 0x09;
    case Qt::Key_Return:
    case Qt::Key_Enter: return 0x0D;
    case Qt::Key_Shift: return 0x10;
    case Qt::Key_Control: return 0x11;
    case Qt::Key_Alt: return 0x12;
    case Qt::Key_Escape: return 0x1B;
    case Qt::Key_Space: return 0x20;
    case Qt::Key_PageUp: return 0x21;
    case Qt::Key_PageDown: return 0x22;
    case Qt::Key_End: return 0x23;
    case Qt::Key_Home: return 0x24;
    case Qt::Key_Left: return 0x25;
    case Qt::Key_Up: return 0x26;
    case Qt::Key_Right: return 0x27;
    case Qt::Key_Down: return 0x28;
    case Qt::Key_Insert: return 0x2D;
    case Qt::Key_Delete: return 0x2E;
    case Qt::Key_Asterisk: return keypad ? 0x6A : 0;
    case Qt::Key_Plus: return keypad ? 0x6B : 0xBB;
    case Qt::Key_Minus: return keypad ? 0x6D : 0xBD;
    case Qt::Key_Slash: return keypad ? 0x6F : 0xBF;
    case Qt::Key_Period: return keypad ? 0x6E : 0xBE;
    case Qt::Key_Comma: return 0xBC;
    default: return 0;
    }
}

bool ShiftHeld() { return (QApplication::queryKeyboardModifiers() & Qt::ShiftModifier) != 0; }

}  // namespace gyui
