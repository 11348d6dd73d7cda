#pragma once
// "Get Value" (dialog 350): a one-value entry box. The caller sets m_strCaption,
// m_strValue (shown at the start) and, when wanted, m_nExtraWidth (pixels that
// widen the dialog and its edit field), runs DoModal() and reads m_strValue
// after IDOK; it converts the text itself, unless it asks for a number
// (m_takes), which OK then reads as every dialog's number field does and
// leaves in m_nValue or m_fValue. The dialog does not place itself.
// A caller with a longer question sets m_strPrompt: it stands, wrapped, above
// a field as wide as the dialog.

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;

class CGetValueDlg : public QDialog {
    Q_OBJECT

public:
    explicit CGetValueDlg(QWidget* parent = nullptr);

    // Runs the dialog; IDOK (1) or IDCANCEL (2).
    int DoModal();

    QString m_strValue;
    int m_nExtraWidth = 0;
    QString m_strCaption = QStringLiteral(" Get Value");
    QString m_strPrompt; // empty: the label "Enter value:" beside the field
    // What the field takes: any text, or an integer or number, which OK
    // refuses when the text is none and stays open (gyui::ExchangeInt/Float).
    enum class Takes { Text, Integer, Number };
    Takes m_takes = Takes::Text;
    int m_nValue = 0;       // the integer taken on OK
    float m_fValue = 0.0f;  // the number taken on OK

    QLineEdit* ValueEdit() const { return m_pEdit; }

protected:
    bool OnInitDialog();
    void accept() override;

private:
    QRect DialogUnits(int left, int top, int right, int bottom) const;

    QLabel* m_pLabel = nullptr;
    QLineEdit* m_pEdit = nullptr;
    QPushButton* m_pOK = nullptr;
    QPushButton* m_pCancel = nullptr;
};
