#include "preprocessing/protocols/ProtocolNumberEdit.h"

#include "app/DialogControls.h"
#include "preprocessing/protocols/ProtocolEditing.h"

#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionSpinBox>

#include <algorithm>
#include <climits>

CProtocolNumberEdit::CProtocolNumberEdit(QWidget* parent, int id, int minimum, int maximum)
    : QAbstractSpinBox(parent), m_nMinimum(minimum), m_nMaximum(maximum)
{
    setObjectName(QString::number(id));
    setKeyboardTracking(false);
    setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
    connect(this, &QAbstractSpinBox::editingFinished, this, &CProtocolNumberEdit::OnEditingFinished);
    connect(lineEdit(), &QLineEdit::textEdited, this, &CProtocolNumberEdit::edited);
}

bool CProtocolNumberEdit::Value(int& out) const
{
    return gy::ParseProtocolNumber(Text(), out);
}

bool CProtocolNumberEdit::Exchange(int& out)
{
    return Value(out) || gyui::RefuseNumber(lineEdit(), lineEdit()->text(), true);
}

std::string CProtocolNumberEdit::Text() const
{
    return lineEdit()->text().toStdString();
}

void CProtocolNumberEdit::SetValueQuietly(int value)
{
    m_lastText = QString::number(value);
    if (lineEdit()->text() != m_lastText)
        lineEdit()->setText(m_lastText);
}

void CProtocolNumberEdit::ClearQuietly()
{
    m_lastText.clear();
    lineEdit()->clear();
}

QValidator::State CProtocolNumberEdit::validate(QString& input, int&) const
{
    return gy::IsProtocolNumberText(input.toStdString(), m_nMinimum < 0) ? QValidator::Acceptable
                                                                          : QValidator::Invalid;
}

QSize CProtocolNumberEdit::sizeHint() const
{
    ensurePolished();
    const QFontMetrics metrics(font());
    const int digits = std::max(metrics.horizontalAdvance(QString::number(m_nMinimum)),
                                metrics.horizontalAdvance(QString::number(m_nMaximum)));
    // The widest number, a blank's room on either side, the frame and the arrows.
    const int textWidth = digits + 2 * metrics.horizontalAdvance(QLatin1Char(' ')) + 4;
    const QSize base = QAbstractSpinBox::sizeHint();
    QStyleOptionSpinBox option;
    initStyleOption(&option);
    const QSize content(textWidth, base.height());
    const QSize hint = style()->sizeFromContents(QStyle::CT_SpinBox, &option, content, this);
    return {std::max(base.width(), hint.width()), base.height()};
}

QSize CProtocolNumberEdit::minimumSizeHint() const
{
    return sizeHint();
}

void CProtocolNumberEdit::fixup(QString&) const {}

void CProtocolNumberEdit::stepBy(int steps)
{
    int value = 0;
    if (!Value(value))
        value = std::clamp(0, m_nMinimum, m_nMaximum);
    const long long next = std::clamp<long long>(static_cast<long long>(value) + steps, m_nMinimum, m_nMaximum);
    SetValueQuietly(static_cast<int>(next));
    emit committed();
}

QAbstractSpinBox::StepEnabled CProtocolNumberEdit::stepEnabled() const
{
    if (isReadOnly() || !isEnabled())
        return StepNone;
    int value = 0;
    if (!Value(value))
        return StepUpEnabled | StepDownEnabled;
    StepEnabled e = StepNone;
    if (value < m_nMaximum)
        e |= StepUpEnabled;
    if (value > m_nMinimum)
        e |= StepDownEnabled;
    return e;
}

void CProtocolNumberEdit::OnEditingFinished()
{
    const QString text = lineEdit()->text();
    if (text == m_lastText)
        return;
    int value = 0;
    if (!text.trimmed().isEmpty() && !Value(value)) {
        // The number shown again first, so that the box taking the focus
        // finishes nothing new.
        lineEdit()->setText(m_lastText);
        gyui::RefuseNumber(lineEdit(), text, true);
        return;
    }
    m_lastText = text;
    emit committed();
}
