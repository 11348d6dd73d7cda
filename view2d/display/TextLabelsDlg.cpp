#include "view2d/display/TextLabelsDlg.h"
#include "platform/QtUnansweredDialogs.h"

#include <QAction>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFontDialog>
#include <QFontInfo>
#include <QHBoxLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

#include "app/FileDialogEx.h"
#include "app/core/FileHelpers.h"
#include "document/DocumentView.h"
#include "document/GyroluxDoc.h"
#include "platform/MessageBox.h"
#include "resources/CommandIds.h"
#include "view2d/ViewToolHooks.h"

namespace {

constexpr const char* kLblFilter = "Text label files (*.lbl)|*.lbl||";

void RenderAndDraw(CGyroluxDoc& doc)
{
    if (IDocumentView* pView = doc.GetView())
        pView->RenderAndDraw();
}

}  // namespace

bool ChooseLabelFontAndColor(QWidget* parent, QFont& font, std::uint32_t& color)
{
    if (g_hookChooseLabelFont.IsSet())
        return g_hookChooseLabelFont(font, color);
    if (WindowsReachNobody())
        return false;
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, font, parent, QStringLiteral("Font"));
    if (!ok)
        return false;
    font = chosen;
    const QColor initial(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                         static_cast<int>((color >> 16) & 0xFF));
    const QColor c = QColorDialog::getColor(initial, parent, QStringLiteral("Label colour"));
    if (c.isValid())
        color = static_cast<std::uint32_t>(c.red()) | (static_cast<std::uint32_t>(c.green()) << 8) |
                (static_cast<std::uint32_t>(c.blue()) << 16);
    return true;
}

gy::TextLabelSet TextLabelSetOf(const CGyroluxDoc& doc)
{
    gy::TextLabelSet set;
    set.sourceFile = doc.m_strFMRPath.empty() ? std::string() : StripCurrentDirectory(doc.m_strFMRPath);
    set.fontName = doc.m_strLabelFontName;
    set.fontColor = doc.m_crLabelFontColor;
    set.fontHeight = doc.m_nLabelFontHeight;
    set.fontWeight = doc.m_nLabelFontWeight;
    set.penColor = doc.m_crLabelPenColor;
    set.penWidth = doc.m_nLabelPenWidth;
    std::size_t n = static_cast<std::size_t>(std::max(0, doc.m_nTextLabels));
    n = std::min(n, doc.m_astrTextLabels.size());
    n = std::min(n, doc.m_anTextLabelPoints.size() / gy::kTextLabelInts);
    set.texts.assign(doc.m_astrTextLabels.begin(), doc.m_astrTextLabels.begin() + static_cast<std::ptrdiff_t>(n));
    set.points.assign(doc.m_anTextLabelPoints.begin(),
                      doc.m_anTextLabelPoints.begin() + static_cast<std::ptrdiff_t>(n * gy::kTextLabelInts));
    return set;
}

void SetTextLabels(CGyroluxDoc& doc, const gy::TextLabelSet& set)
{
    doc.m_strLabelFontName = set.fontName;
    doc.m_crLabelFontColor = set.fontColor;
    doc.m_nLabelFontHeight = set.fontHeight;
    doc.m_nLabelFontWeight = set.fontWeight;
    doc.m_crLabelPenColor = set.penColor;
    doc.m_nLabelPenWidth = set.penWidth;
    doc.m_astrTextLabels = set.texts;
    doc.m_anTextLabelPoints = set.points;
    doc.m_nTextLabels = set.Count();
    doc.m_nDraggedLabel = -1;
}

void RemoveAllTextLabels(CGyroluxDoc& doc)
{
    doc.m_astrTextLabels.clear();
    doc.m_anTextLabelPoints.clear();
    doc.m_nTextLabels = 0;
    doc.m_nDraggedLabel = -1;
    RenderAndDraw(doc);
}

bool ChangeTextLabelFont(CGyroluxDoc& doc, QWidget* pParent)
{
    QFont font(QString::fromStdString(doc.m_strLabelFontName));
    font.setPixelSize(std::max(1, gy::LabelFontChooserHeight(doc.m_nLabelFontHeight)));
    font.setWeight(static_cast<QFont::Weight>(std::clamp(doc.m_nLabelFontWeight, 100, 900)));
    std::uint32_t color = doc.m_crLabelFontColor;
    if (!ChooseLabelFontAndColor(pParent, font, color))
        return false;
    doc.m_strLabelFontName = font.family().toStdString();
    doc.m_crLabelFontColor = color;
    doc.m_nLabelFontWeight = gy::LabelFontWeightFromChosen(static_cast<int>(font.weight()));
    const double points = font.pointSizeF() > 0 ? font.pointSizeF() : QFontInfo(font).pointSizeF();
    doc.m_nLabelFontHeight =
        std::max(1, gy::LabelFontHeightFromPointTenths(static_cast<int>(std::lround(points * 10.0))));
    RenderAndDraw(doc);
    return true;
}

bool SaveTextLabels(CGyroluxDoc& doc, const std::string& path)
{
    const gy::TextLabelSet set = TextLabelSetOf(doc);
    if (set.Count() == 0) {
        GyMessageBox("No text labels to save!");
        return false;
    }
    std::string message;
    if (!gy::WriteTextLabelFile(path, set, message)) {
        GyMessageBox(message);
        return false;
    }
    return true;
}

bool LoadTextLabels(CGyroluxDoc& doc, const std::string& path)
{
    gy::TextLabelSet set;
    std::string message;
    if (!gy::ReadTextLabelFile(path, set, message)) {
        GyMessageBox(message);
        return false;
    }
    if (set.sourceFile != TextLabelSetOf(doc).sourceFile)
        GyMessageBox(gy::kLabelSourceWarning);
    SetTextLabels(doc, set);
    RenderAndDraw(doc);
    return true;
}

void OnOptionsTextLabels(CGyroluxDoc& doc)
{
    IDocumentView* pView = doc.GetView();
    CTextLabelsDlg dlg(&doc, pView ? pView->ViewWidget() : nullptr);
    if (dlg.DoModal() == IDOK)
        RenderAndDraw(doc);
}

CTextLabelsDlg::CTextLabelsDlg(CGyroluxDoc* pDoc, QWidget* pParent) : QDialog(pParent), m_pDoc(pDoc)
{
    setObjectName(QStringLiteral("222"));
    setWindowTitle(QStringLiteral("Text labels"));

    auto* top = new QVBoxLayout(this);
    auto* menuBar = new QMenuBar(this);
    menuBar->setObjectName(QStringLiteral("223"));
    QMenu* file = menuBar->addMenu(QStringLiteral("&File"));
    QAction* load = file->addAction(QStringLiteral("&Load text labels..."));
    load->setObjectName(QString::number(ID_TEXT_LABELS_LOAD));
    QAction* save = file->addAction(QStringLiteral("Save text labels..."));
    save->setObjectName(QString::number(ID_TEXT_LABELS_SAVE));
    connect(load, &QAction::triggered, this, [this] { OnLoadLabels(); });
    connect(save, &QAction::triggered, this, [this] { OnSaveLabels(); });
    top->setMenuBar(menuBar);

    auto* row = new QHBoxLayout;
    auto* removeAll = new QPushButton(QStringLiteral("Remove All"), this);
    removeAll->setObjectName(QStringLiteral("1720"));
    removeAll->setAutoDefault(false);
    auto* font = new QPushButton(QStringLiteral("Change font..."), this);
    font->setObjectName(QStringLiteral("1721"));
    font->setAutoDefault(false);
    row->addWidget(removeAll);
    row->addWidget(font);
    top->addLayout(row);
    connect(removeAll, &QPushButton::clicked, this, [this] { OnRemoveAll(); });
    connect(font, &QPushButton::clicked, this, [this] { OnChangeFont(); });

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("1"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("2"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    top->addWidget(buttons);
}

int CTextLabelsDlg::DoModal() { return exec() == QDialog::Accepted ? IDOK : IDCANCEL; }

void CTextLabelsDlg::OnRemoveAll()
{
    if (m_pDoc)
        RemoveAllTextLabels(*m_pDoc);
}

void CTextLabelsDlg::OnChangeFont()
{
    if (m_pDoc)
        ChangeTextLabelFont(*m_pDoc, this);
}

void CTextLabelsDlg::OnLoadLabels()
{
    if (!m_pDoc)
        return;
    CFileDialogEx dlg(true, "lbl", "", OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, kLblFilter, this);
    if (dlg.DoModal() == IDOK)
        LoadTextLabels(*m_pDoc, dlg.GetPathName());
}

void CTextLabelsDlg::OnSaveLabels()
{
    if (!m_pDoc)
        return;
    if (TextLabelSetOf(*m_pDoc).Count() == 0) {
        GyMessageBox("No text labels to save!");
        return;
    }
    CFileDialogEx dlg(false, "lbl", "", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, kLblFilter, this);
    if (dlg.DoModal() == IDOK)
        SaveTextLabels(*m_pDoc, dlg.GetPathName());
}

#include "moc_TextLabelsDlg.cpp"
