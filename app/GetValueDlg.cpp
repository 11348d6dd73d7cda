#include "app/GetValueDlg.h"

#include "app/DialogControls.h"
#include "platform/MessageBox.h"

#include <algorithm>

#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Size of the dialog in dialog units.
constexpr int kDialogWidthDlu = 174;
constexpr int kDialogHeightDlu = 45;

} // namespace

CGetValueDlg::CGetValueDlg(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("350"));
    setWindowTitle(QStringLiteral("Get Value"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    m_pLabel = new QLabel(QStringLiteral("Enter value:"), this);
    m_pEdit = new QLineEdit(this);
    m_pEdit->setObjectName(QStringLiteral("2380"));
    m_pLabel->setBuddy(m_pEdit);
    m_pOK = new QPushButton(QStringLiteral("OK"), this);
    m_pOK->setObjectName(QStringLiteral("1"));
    m_pOK->setDefault(true);
    m_pCancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_pCancel->setObjectName(QStringLiteral("2"));
    connect(m_pOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_pCancel, &QPushButton::clicked, this, &QDialog::reject);

    // The layout of the dialog resource.
    const QRect client = DialogUnits(0, 0, kDialogWidthDlu, kDialogHeightDlu);
    setFixedSize(client.size());
    m_pLabel->setGeometry(DialogUnits(7, 18, 53, 28));
    m_pEdit->setGeometry(DialogUnits(55, 16, 102, 30));
    m_pOK->setGeometry(DialogUnits(117, 7, 167, 21));
    m_pCancel->setGeometry(DialogUnits(117, 24, 167, 38));
}

QRect CGetValueDlg::DialogUnits(int left, int top, int right, int bottom) const
{
    const QFontMetrics metrics(font());
    const int baseX = metrics.averageCharWidth();
    const int baseY = metrics.height();
    const int x0 = left * baseX / 4;
    const int y0 = top * baseY / 8;
    const int x1 = right * baseX / 4;
    const int y1 = bottom * baseY / 8;
    return QRect(x0, y0, x1 - x0, y1 - y0);
}

bool CGetValueDlg::OnInitDialog()
{
    setWindowTitle(m_strCaption);
    m_pEdit->setText(m_strValue);
    if (m_nExtraWidth > 0) {
        setFixedSize(width() + m_nExtraWidth, height());
        m_pOK->setGeometry(DialogUnits(117, 7, 167, 21).translated(m_nExtraWidth, 0));
        m_pCancel->setGeometry(DialogUnits(117, 24, 167, 38).translated(m_nExtraWidth, 0));
        m_pEdit->setGeometry(DialogUnits(55, 16, 102, 30).adjusted(0, 0, m_nExtraWidth, 0));
    }
    if (!m_strPrompt.isEmpty()) {
        m_pLabel->setText(m_strPrompt);
        m_pLabel->setWordWrap(true);
        const QRect area = DialogUnits(7, 7, 110, 17).adjusted(0, 0, m_nExtraWidth, 0);
        const int labelHeight = std::max(m_pLabel->heightForWidth(area.width()), area.height());
        m_pLabel->setGeometry(area.x(), area.y(), area.width(), labelHeight);
        const int gap = DialogUnits(0, 0, 0, 4).height();
        const int top = std::max(area.y() + labelHeight, m_pCancel->geometry().bottom()) + gap;
        const QRect field = DialogUnits(7, 0, 167, 12).adjusted(0, 0, m_nExtraWidth, 0).translated(0, top);
        m_pEdit->setGeometry(field);
        setFixedSize(width(), field.bottom() + DialogUnits(0, 0, 0, 7).height());
    }
    m_pEdit->setFocus();
    m_pEdit->selectAll();
    return false; // the focus has been set
}

int CGetValueDlg::DoModal()
{
    OnInitDialog();
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void CGetValueDlg::accept()
{
    if (m_takes == Takes::Integer && !gyui::ExchangeInt(m_pEdit, m_nValue))
        return;
    if (m_takes == Takes::Number && !gyui::ExchangeFloat(m_pEdit, m_fValue))
        return;
    m_strValue = m_pEdit->text();
    QDialog::accept();
}

#include "moc_GetValueDlg.cpp"
