#include "app/DocumentInfoDlg.h"

#include "document/GyroluxDoc.h"
#include "platform/MessageBox.h"
#include "view2d/DIB.h"

#include <QFontMetrics>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTextOption>

#include <cstdio>

namespace {

template <typename... Args>
std::string Format(const char* format, Args... args)
{
    char buffer[1024];
    std::snprintf(buffer, sizeof buffer, format, args...);
    return buffer;
}

bool Is(const std::string& kind, const char* lower, const char* upper)
{
    return kind == lower || kind == upper;
}

// Draws the list's texts with the dialog's two tab stops.
class CTabStopDelegate : public QStyledItemDelegate {
public:
    CTabStopDelegate(QList<qreal> stops, QObject* parent) : QStyledItemDelegate(parent), m_stops(std::move(stops)) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem opt = option;
        initStyleOption(&opt, index);
        const QString text = opt.text;
        opt.text.clear();
        QStyledItemDelegate::paint(painter, opt, index);
        QTextOption textOption(Qt::AlignLeft | Qt::AlignVCenter);
        QList<QTextOption::Tab> tabs;
        for (qreal stop : m_stops)
            tabs.append(QTextOption::Tab(stop, QTextOption::LeftTab));
        textOption.setTabs(tabs);
        textOption.setWrapMode(QTextOption::NoWrap);
        painter->save();
        painter->setPen(opt.palette.color((opt.state & QStyle::State_Selected) ? QPalette::HighlightedText
                                                                                 : QPalette::Text));
        painter->drawText(QRectF(opt.rect.adjusted(2, 0, 0, 0)), text, textOption);
        painter->restore();
    }

private:
    QList<qreal> m_stops;
};

} // namespace

std::vector<std::string> DocumentInfoLines(const CGyroluxDoc& doc)
{
    std::vector<std::string> lines;
    lines.push_back("Document");
    lines.push_back(Format("\tName:\t%s", doc.m_strFileName.c_str()));

    const std::string& kind = doc.m_strDataType;
    std::string type = "\tType:";
    if (Is(kind, ".fmr", ".FMR"))
        type += "\tFunctional MRI data set";
    else if (Is(kind, ".vmr", ".VMR"))
        type += "\t3D MRI volume";
    else if (Is(kind, ".amr", ".AMR"))
        type += "\tAnatomical MRI";
    else if (Is(kind, ".bmp", ".BMP"))
        type += "\tBitmap";
    else if (Is(kind, ".slc", ".SLC"))
        type += "\tSingle image";
    else if (Is(kind, ".ima", ".IMA"))
        type += "\tSiemens image";
    lines.push_back(type);

    if (!Is(kind, ".fmr", ".FMR"))
        return lines;

    lines.push_back(Format("\tResolution:\tX: %i  Y: %i", doc.m_nDimX, doc.m_nDimY));
    const bool namesAnatomy = !doc.m_strLoadAMRFile.empty() && doc.m_strLoadAMRFile != "<none>";
    if (namesAnatomy) {
        lines.push_back(Format("\tAnatomical scan:\t%s", doc.m_strLoadAMRFile.c_str()));
        if (const CDIB* first = doc.m_apAMRSlices[0])
            lines.push_back(Format("\tAMR resolution:\tX: %i  Y: %i", first->GetWidth(), first->GetHeight()));
    } else {
        lines.push_back("\tRef.AMR:\t<none>");
    }

    lines.push_back("");
    lines.push_back("2D maps");
    if (doc.m_apMap2D1[0]) {
        lines.push_back(Format("\tMap 1:\t%s", doc.m_strMap2DFile1.c_str()));
        lines.push_back(Format("\tbased on:\t%s", doc.m_strMap2DName1.c_str()));
    } else {
        lines.push_back("\t<none>");
    }
    const struct {
        float* const* maps;
        const std::string* file;
        const std::string* name;
    } others[] = {{doc.m_apMap2D2, &doc.m_strMap2DFile2, &doc.m_strMap2DName2},
                  {doc.m_apMap2D3, &doc.m_strMap2DFile3, &doc.m_strMap2DName3},
                  {doc.m_apMap2D4, &doc.m_strMap2DFile4, &doc.m_strMap2DName4}};
    int number = 2;
    for (const auto& map : others) {
        if (map.maps[0]) {
            lines.push_back(Format("\tMap %i:\t%s", number, map.file->c_str()));
            lines.push_back(Format("\tbased on:\t%s", map.name->c_str()));
        }
        ++number;
    }
    return lines;
}

CDocumentInfoDlg::CDocumentInfoDlg(QWidget* parent) : CResizableDialog(227, parent)
{
    setWindowTitle(QStringLiteral("Document informations"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    resize(360, 300);
    m_pList = new QListWidget(this);
    m_pList->setObjectName(QStringLiteral("1788"));
    m_pList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_pList->setGeometry(10, 10, 340, 240);
    m_pQuit = new QPushButton(QStringLiteral("Quit"), this);
    m_pQuit->setObjectName(QStringLiteral("2"));
    m_pQuit->setGeometry(140, 262, 80, 26);
    m_pQuit->setDefault(true);
    connect(m_pQuit, &QPushButton::clicked, this, &QDialog::reject);

    // Tab stops of 10 and 80 dialog units.
    const int baseX = QFontMetrics(font()).averageCharWidth();
    m_pList->setItemDelegate(new CTabStopDelegate({10.0 * baseX / 4.0, 80.0 * baseX / 4.0}, m_pList));
}

bool CDocumentInfoDlg::OnInitDialog()
{
    CResizableDialog::OnInitDialog();
    AddControl(m_pList, TOP_LEFT, BOTTOM_RIGHT);
    AddControl(m_pQuit, BOTTOM_CENTER, NOANCHOR);
    m_pList->clear();
    if (m_pDoc)
        for (const std::string& line : DocumentInfoLines(*m_pDoc))
            m_pList->addItem(QString::fromStdString(line));
    return true;
}

int CDocumentInfoDlg::DoModal()
{
    OnInitDialog();
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}
