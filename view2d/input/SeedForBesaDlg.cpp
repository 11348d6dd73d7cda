#include "view2d/input/SeedForBesaDlg.h"
#include "platform/QtUnansweredDialogs.h"

#include "platform/FixedPitchFont.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/MessageBox.h"

GyHook<int(SeedForBesaValues& values)> g_hookSeedForBesaDialog;

CSeedForBesaDlg::CSeedForBesaDlg(const SeedForBesaValues& values, QWidget* pParent)
    : QDialog(pParent), m_values(values)
{
    setObjectName(QStringLiteral("353"));
    setWindowTitle(QStringLiteral(" Seed for BESA"));
    auto* group = new QGroupBox(QStringLiteral("Cluster informations"), this);
    auto* message = new QLabel(QString::fromStdString(m_values.strMessage), group);
    message->setObjectName(QStringLiteral("2400"));
    message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    message->setFont(FixedPitchFont(0, QStringLiteral("Courier New")));
    auto* groupLayout = new QVBoxLayout(group);
    groupLayout->addWidget(message);

    auto* send = new QPushButton(QStringLiteral("Send to BESA"), this);
    send->setObjectName(QStringLiteral("1"));
    send->setDefault(true);
    auto* join = new QPushButton(QStringLiteral("Join cluster"), this);
    join->setObjectName(QStringLiteral("2401"));
    auto* quit = new QPushButton(QStringLiteral("Quit"), this);
    quit->setObjectName(QStringLiteral("2"));
    connect(send, &QPushButton::clicked, this, &QDialog::accept);
    connect(quit, &QPushButton::clicked, this, &QDialog::reject);
    connect(join, &QPushButton::clicked, this, [this] {
        m_values.bJoinCluster = 1;
        reject();
    });

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(send);
    buttons->addWidget(join);
    buttons->addWidget(quit);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addLayout(buttons);
}

int CSeedForBesaDlg::DoModal() { return exec() == QDialog::Accepted ? IDOK : IDCANCEL; }

int RunSeedForBesaDialog(SeedForBesaValues& values, QWidget* pParent)
{
    if (g_hookSeedForBesaDialog.IsSet())
        return g_hookSeedForBesaDialog(values) == IDOK ? IDOK : IDCANCEL;
    if (WindowsReachNobody())
        return IDCANCEL;
    CSeedForBesaDlg dialog(values, pParent);
    const int result = dialog.DoModal();
    values = dialog.m_values;
    return result;
}

#include "moc_SeedForBesaDlg.cpp"
