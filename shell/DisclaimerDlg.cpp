#include "shell/DisclaimerDlg.h"
#include "platform/DrawnPicture.h"

#include "shell/Artwork.h"
#include "shell/MainFrame.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

std::string CDisclaimerDlg::DisclaimerText()
{
    return std::string("\r\n") + " The software package Gyrolux is not a medical\r\n" +
           " product. It is not allowed to use this software directly or\r\n" +
           " indirectly for medical diagnosis and/or treatment of humans.\r\n" +
           " The software may be used exclusively in the field of scientific\r\n" +
           " research and not for commercial and curative purposes.\r\n" +
           " This program is provided \"as is\" without warranty of any kind.\r\n" +
           " Any usage of the results or images of the Gyrolux\r\n" +
           " software package is at your own risk and liability.";
}

CDisclaimerDlg::CDisclaimerDlg(QWidget* parent) : QDialog(parent), m_strText(DisclaimerText())
{
    setObjectName(QStringLiteral("216"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    // 299 x 97 dialog units.
    resize(520, 200);

    m_ctrlAnimate = new QLabel(this);
    m_ctrlAnimate->setObjectName(QStringLiteral("1583"));
    m_ctrlAnimate->setPixmap(QPixmap::fromImage(MakeDisclaimerPicture(PictureRatio(this))));
    m_ctrlAnimate->setFixedSize(64, 64);

    m_pEdit = new QPlainTextEdit(this);
    m_pEdit->setObjectName(QStringLiteral("1695"));
    m_pEdit->setReadOnly(true);

    auto* accept = new QPushButton(QStringLiteral("&Accept"), this);
    accept->setObjectName(QStringLiteral("1"));
    accept->setDefault(true);
    auto* quit = new QPushButton(QStringLiteral("&Quit"), this);
    quit->setObjectName(QStringLiteral("1735"));
    quit->setAutoDefault(false);
    connect(accept, &QPushButton::clicked, this, &CDisclaimerDlg::OnAccept);
    connect(quit, &QPushButton::clicked, this, &CDisclaimerDlg::OnQuit);

    auto* top = new QHBoxLayout;
    top->addWidget(m_ctrlAnimate, 0, Qt::AlignTop);
    top->addWidget(m_pEdit, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(accept);
    buttons->addWidget(quit);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(buttons);

    qApp->installEventFilter(this);
}

void CDisclaimerDlg::showEvent(QShowEvent* event)
{
    // Data exchange: the text into the edit.
    m_pEdit->setPlainText(QString::fromStdString(m_strText).remove(QLatin1Char('\r')));
    QDialog::showEvent(event);
    // Centred horizontally over the main window, 50 pixels below its top.
    if (const QWidget* main = GetMainFrame()) {
        const QRect r = main->frameGeometry();
        move(r.left() + r.width() / 2 - width() / 2, r.top() + 50);
    }
}

void CDisclaimerDlg::OnAccept()
{
    if (m_bEscapeHeld)
        return;
    accept();
}

void CDisclaimerDlg::OnQuit()
{
    if (m_bEscapeHeld)
        return;
    reject();
}

void CDisclaimerDlg::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        OnAccept();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CDisclaimerDlg::keyReleaseEvent(QKeyEvent* event)
{
    QDialog::keyReleaseEvent(event);
}

bool CDisclaimerDlg::eventFilter(QObject* watched, QEvent* event)
{
    // Follows the Escape key wherever it is pressed or released.
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape && !key->isAutoRepeat())
            m_bEscapeHeld = event->type() == QEvent::KeyPress;
    }
    return QDialog::eventFilter(watched, event);
}

#include "moc_DisclaimerDlg.cpp"
