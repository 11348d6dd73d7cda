#include "view2d/display/OverlaySelectionDlg.h"

#include "app/DialogControls.h"
#include "resources/CommandIds.h"

#include "document/GyroluxDoc.h"
#include "document/maps/StatMapRecord.h"

#include <QAction>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QLineEdit* MakeOverlayEdit(QWidget* parent, int id)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::number(id));
    return e;
}

// The map file commands of menu 136: id and text.
struct MapCommand {
    int id;
    const char* text;
};
const MapCommand kMapCommands[] = {
    {ID_MAPS_LOAD_2D, "&Load 2D map..."},
    {ID_MAPS_ADD_2D, "&Add 2D map..."},
    {ID_MAPS_SAVE_2D, "&Save 2D map..."},
    {ID_MAPS_LOAD_3D, "L&oad 3D map..."},
    {ID_MAPS_ADD_3D, "A&dd 3D map..."},
    {ID_MAPS_SAVE_3D, "Sa&ve 3D map..."},
    {ID_MAPS_LOAD_SPM_ANALYZE_3D, "Load SPM ANALYZE 3D map..."},
    {ID_MAPS_LOAD_ANALYZE_2D, "Load ANALYZE 2D map..."},
    {ID_MAPS_LOAD_NO_HEADER_2D, "Load no-header 2D map..."},
};
}  // namespace

COverlayStatisticalMapsDlg::COverlayStatisticalMapsDlg(CGyroluxDoc* pDoc, QWidget* pParent)
    : QDialog(pParent), m_pDoc(pDoc)
{
    setObjectName(QStringLiteral("135"));
    setWindowTitle(QStringLiteral("Overlay Statistical Maps"));

    auto* top = new QVBoxLayout(this);
    m_pMenuBar = new QMenuBar(this);
    m_pMenuBar->setObjectName(QStringLiteral("136"));
    QMenu* file = m_pMenuBar->addMenu(QStringLiteral("&File"));
    for (const auto& c : kMapCommands) {
        QAction* a = file->addAction(QString::fromLatin1(c.text));
        a->setObjectName(QString::number(c.id));
        a->setEnabled(false);
        const int id = c.id;
        connect(a, &QAction::triggered, this, [this, id] {
            auto it = m_handlers.find(id);
            if (it != m_handlers.end() && it->second)
                it->second();
        });
        m_actions[c.id] = a;
    }
    top->setMenuBar(m_pMenuBar);

    m_pRangeGroup = new QGroupBox(QStringLiteral("Confidence range"), this);
    m_pRangeGroup->setObjectName(QStringLiteral("1252"));
    auto* g = new QGridLayout(m_pRangeGroup);
    m_pMin = MakeOverlayEdit(m_pRangeGroup, 1155);
    m_pMax = MakeOverlayEdit(m_pRangeGroup, 1156);
    g->addWidget(new QLabel(QStringLiteral("min:"), m_pRangeGroup), 0, 0);
    g->addWidget(m_pMin, 0, 1);
    g->addWidget(new QLabel(QStringLiteral("max:"), m_pRangeGroup), 1, 0);
    g->addWidget(m_pMax, 1, 1);
    top->addWidget(m_pRangeGroup);

    auto* values = new QHBoxLayout;
    auto* cluster = new QGroupBox(QStringLiteral("Cluster"), this);
    auto* cg = new QGridLayout(cluster);
    m_pSize = MakeOverlayEdit(cluster, 1158);
    cg->addWidget(new QLabel(QStringLiteral("Size:"), cluster), 0, 0);
    cg->addWidget(m_pSize, 0, 1);
    values->addWidget(cluster);
    auto* signs = new QGroupBox(QStringLiteral("Overlay values"), this);
    auto* sg = new QVBoxLayout(signs);
    m_pPositive = gyui::MakeCheck(signs, 1334, "Positive");
    m_pNegative = gyui::MakeCheck(signs, 1333, "Negative");
    sg->addWidget(m_pPositive);
    sg->addWidget(m_pNegative);
    values->addWidget(signs);
    top->addLayout(values);

    auto* lags = new QHBoxLayout;
    auto* lagBox = new QGroupBox(QStringLiteral("CC lag range"), this);
    auto* lg = new QGridLayout(lagBox);
    m_pLagMin = MakeOverlayEdit(lagBox, 1343);
    m_pLagMax = MakeOverlayEdit(lagBox, 1344);
    lg->addWidget(new QLabel(QStringLiteral("min:"), lagBox), 0, 0);
    lg->addWidget(m_pLagMin, 0, 1);
    lg->addWidget(new QLabel(QStringLiteral("max:"), lagBox), 1, 0);
    lg->addWidget(m_pLagMax, 1, 1);
    lags->addWidget(lagBox);
    auto* typeBox = new QGroupBox(QStringLiteral("CC overlay type"), this);
    auto* tg = new QVBoxLayout(typeBox);
    m_pLagValues = gyui::MakeCheck(typeBox, 1406, "Lag values");
    m_pCorrelationValues = gyui::MakeCheck(typeBox, 1405, "Correlation values");
    tg->addWidget(m_pLagValues);
    tg->addWidget(m_pCorrelationValues);
    lags->addWidget(typeBox);
    top->addLayout(lags);
    connect(m_pCorrelationValues, &QCheckBox::clicked, this, [this] { OnCorrelationValuesClicked(); });
    connect(m_pLagValues, &QCheckBox::clicked, this, [this] { OnLagValuesClicked(); });

    auto* maps = new QGridLayout;
    const int mapIds[4] = {1558, 1557, 1081, 1748};
    const char* mapTexts[4] = {"Maps 1", "Maps 2", "Maps 3", "Maps 4"};
    for (int k = 0; k < 4; ++k) {
        m_pMaps[k] = gyui::MakeCheck(this, mapIds[k], mapTexts[k]);
        maps->addWidget(m_pMaps[k], k / 2, k % 2);
    }
    top->addLayout(maps);
    auto* maps3D = new QGroupBox(QStringLiteral("3D maps"), this);
    auto* m3 = new QVBoxLayout(maps3D);
    m_pClusterBorders = gyui::MakeCheck(maps3D, 2008, "Show 3D cluster borders");
    m3->addWidget(m_pClusterBorders);
    top->addWidget(maps3D);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("1"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("2"));
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (UpdateData(true))
            accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    top->addWidget(buttons);
}

bool COverlayStatisticalMapsDlg::UpdateData(bool bSave)
{
    auto check = [bSave](QCheckBox* c, int& v) {
        if (bSave)
            v = c->isChecked() ? 1 : 0;
        else
            c->setChecked(v != 0);
    };
    if (!bSave) {
        m_pMin->setText(gyui::NumberText(static_cast<double>(m_values.fThresholdMin), 'g', 7));
        m_pMax->setText(gyui::NumberText(static_cast<double>(m_values.fThresholdMax), 'g', 7));
        m_pSize->setText(QString::number(m_values.nClusterSize));
        m_pLagMin->setText(QString::number(m_values.nLagMin));
        m_pLagMax->setText(QString::number(m_values.nLagMax));
    } else {
        OverlayMapsValues v = m_values;
        if (!gyui::ExchangeFloat(m_pMin, v.fThresholdMin) || !gyui::ExchangeFloat(m_pMax, v.fThresholdMax) ||
            !gyui::ExchangeInt(m_pSize, v.nClusterSize) || !gyui::ExchangeInt(m_pLagMin, v.nLagMin) ||
            !gyui::ExchangeInt(m_pLagMax, v.nLagMax))
            return false;
        m_values.fThresholdMin = v.fThresholdMin;
        m_values.fThresholdMax = v.fThresholdMax;
        m_values.nClusterSize = v.nClusterSize;
        m_values.nLagMin = v.nLagMin;
        m_values.nLagMax = v.nLagMax;
    }
    check(m_pPositive, m_values.bPositive);
    check(m_pNegative, m_values.bNegative);
    check(m_pLagValues, m_values.bLagValues);
    check(m_pCorrelationValues, m_values.bCorrelationValues);
    check(m_pMaps[0], m_values.bMaps1);
    check(m_pMaps[1], m_values.bMaps2);
    check(m_pMaps[2], m_values.bMaps3);
    check(m_pMaps[3], m_values.bMaps4);
    check(m_pClusterBorders, m_values.bShowClusterBorders3D);
    return true;
}

void COverlayStatisticalMapsDlg::SetRangeCaption(const QString& caption) { m_pRangeGroup->setTitle(caption); }

QString COverlayStatisticalMapsDlg::RangeCaption() const { return m_pRangeGroup->title(); }

void COverlayStatisticalMapsDlg::EnableLagControls(bool bEnable)
{
    m_pLagMin->setEnabled(bEnable);
    m_pLagMax->setEnabled(bEnable);
    m_pLagValues->setEnabled(bEnable);
    m_pCorrelationValues->setEnabled(bEnable);
}

void COverlayStatisticalMapsDlg::SetCommandHandler(int id, std::function<void()> handler)
{
    auto it = m_actions.find(id);
    if (it == m_actions.end())
        return;
    it->second->setEnabled(static_cast<bool>(handler));
    m_handlers[id] = std::move(handler);
}

QAction* COverlayStatisticalMapsDlg::CommandAction(int id) const
{
    auto it = m_actions.find(id);
    return it == m_actions.end() ? nullptr : it->second;
}

int COverlayStatisticalMapsDlg::DoModal() { return exec() == QDialog::Accepted ? 1 : 2; }

void COverlayStatisticalMapsDlg::showEvent(QShowEvent* pEvent)
{
    if (!m_bInitialised) {
        m_bInitialised = true;
        OnInitDialog();
    }
    QDialog::showEvent(pEvent);
}

void COverlayStatisticalMapsDlg::OnInitDialog()
{
    bool lagMap = false;
    if (m_pDoc) {
        lagMap = m_pDoc->m_nMapType == gy::MapTypeLag || m_pDoc->m_nByteMapMode == 2;
        if (lagMap)
            SetRangeCaption(QStringLiteral("Max CrossCorr range"));
        else if (m_pDoc->m_nMapType == gy::MapTypeR)
            SetRangeCaption(QStringLiteral("Correlation range"));
        else
            SetRangeCaption(QStringLiteral("Confidence range"));
    }
    EnableLagControls(lagMap);
    UpdateData(false);
}

void COverlayStatisticalMapsDlg::OnCorrelationValuesClicked()
{
    if (m_pCorrelationValues->isChecked())
        m_pLagValues->setChecked(false);
}

void COverlayStatisticalMapsDlg::OnLagValuesClicked()
{
    if (m_pLagValues->isChecked())
        m_pCorrelationValues->setChecked(false);
}

#include "moc_OverlaySelectionDlg.cpp"
