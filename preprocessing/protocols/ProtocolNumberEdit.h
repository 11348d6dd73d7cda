#pragma once
// CProtocolNumberEdit: a number field with up-down arrows of the protocol
// dialogs. It takes only what gy::ParseProtocolNumber reads ("," and "." are
// allowed and ignored, so "1.000" is 1000; letters are refused as they are
// typed), may stand empty, and steps within its range with the arrows and
// keys. Its object name is the edit's resource id.
//
// `committed` is emitted when the user finished a changed text (Return or
// leaving the field) and after each step; `edited` after each change the user
// types. Setting the text from the program emits neither. A finished text
// that is no number ("2,5") is refused with a message and the field shows
// its number again.

#include <QAbstractSpinBox>

#include <string>

class CProtocolNumberEdit : public QAbstractSpinBox {
    Q_OBJECT

public:
    CProtocolNumberEdit(QWidget* parent, int id, int minimum, int maximum);

    // The field's number; false (out unchanged) when it holds none.
    bool Value(int& out) const;
    // The dialog's data exchange of the field: its number into out, or the
    // refusal of its text as the number fields of every dialog refuse it
    // (gyui::RefuseNumber); false then, out unchanged.
    bool Exchange(int& out);
    std::string Text() const;
    void SetValueQuietly(int value);
    void ClearQuietly();

    int Minimum() const { return m_nMinimum; }
    int Maximum() const { return m_nMaximum; }

    // Wide enough for every number of the range.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void committed();
    void edited();

protected:
    QValidator::State validate(QString& input, int& pos) const override;
    void fixup(QString& input) const override;
    void stepBy(int steps) override;
    StepEnabled stepEnabled() const override;

private:
    void OnEditingFinished();

    int m_nMinimum;
    int m_nMaximum;
    QString m_lastText;  // the text set or committed last
};
