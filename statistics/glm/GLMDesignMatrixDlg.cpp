/*
 * Shows a design matrix in a read-only table, as formatted numbers or as grey cells. The
 * constructor builds the controls and their connections; the opener then sets m_View, and DoModal
 * fills the table before the dialog runs. The zoom buttons change a percentage from which
 * ApplyZoom derives fonts and row heights, without refilling cells. The correlation button
 * computes from the same m_View, writes a page and opens it in a text window that can outlive the
 * dialog.
 */
#include "statistics/glm/GLMDesignMatrixDlg.h"

#include "app/DialogControls.h"
#include "app/TextInfosDlg.h"
#include "document/scanner/UserFileFormat.h"
#include "platform/MessageBox.h"
#include "platform/ReplacingFile.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QPushButton>
#include <QResizeEvent>
#include <QTableWidget>
#include <QTimer>

#include <filesystem>

CGLMDesignMatrixDlg::CGLMDesignMatrixDlg(QWidget* pParent) : CResizableDialog(267, pParent)
{
    setWindowTitle(QStringLiteral(" General Linear Model"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    resize(640, 520);

    auto* group = new QGroupBox(QStringLiteral("Design matrix"), this);
    group->setGeometry(8, 6, 500, 506);
    // The table is a child of the dialog, not of the group box, so both use dialog coordinates;
    // created later, it lies above the frame.
    m_pGrid = new QTableWidget(this);
    m_pGrid->setObjectName(gyui::IdName(IDC_DESIGN_GRID));
    m_pGrid->setGeometry(16, 26, 484, 478);
    m_pGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Qt gives -1 as the point size of a font set in pixels; the lower bound of 1 keeps the zoomed
    // size positive.
    m_nBaseFontPoints = std::max(1, m_pGrid->font().pointSize());

    QPushButton* ok = gyui::MakeButton(this, 1, QStringLiteral("OK"));
    QPushButton* cancel = gyui::MakeButton(this, 2, QStringLiteral("Cancel"));
    QPushButton* zoomIn = gyui::MakeButton(this, IDC_ZOOM_IN, QStringLiteral("Zoom in"));
    QPushButton* zoomOut = gyui::MakeButton(this, IDC_ZOOM_OUT, QStringLiteral("Zoom out"));
    m_pSpmStyle = gyui::MakeCheck(this, IDC_SPM_STYLE, QStringLiteral("SPM style"));
    QPushButton* correlation = gyui::MakeButton(this, IDC_CORRELATION_MX, QStringLiteral("Correlation mx"));
    ok->setDefault(true);
    const int x = 520;
    ok->setGeometry(x, 12, 110, 26);
    cancel->setGeometry(x, 44, 110, 26);
    zoomIn->setGeometry(x, 100, 110, 26);
    zoomOut->setGeometry(x, 132, 110, 26);
    m_pSpmStyle->setGeometry(x, 168, 110, 22);
    correlation->setGeometry(x, 200, 110, 26);
    connect(ok, &QPushButton::clicked, this, [this] { accept(); });
    connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
    connect(zoomIn, &QPushButton::clicked, this, [this] { OnZoomIn(); });
    connect(zoomOut, &QPushButton::clicked, this, [this] { OnZoomOut(); });
    // Qt does not emit clicked on setChecked, so code that sets the box that way has to call
    // FillGrid itself.
    connect(m_pSpmStyle, &QCheckBox::clicked, this, [this] { FillGrid(); });
    connect(correlation, &QPushButton::clicked, this, [this] { OnCorrelationMatrix(); });

    m_pTimer = new QTimer(this);
    m_pTimer->setSingleShot(true);
    connect(m_pTimer, &QTimer::timeout, this, [this] {
        m_bResizePending = false;
        m_pGrid->viewport()->update();
    });

    CResizableDialog::OnInitDialog();
    // The frame and the table are held at opposite corners and grow with the window; the buttons
    // stay at the top right.
    AddControl(group, TOP_LEFT, BOTTOM_RIGHT);
    AddControl(m_pGrid, TOP_LEFT, BOTTOM_RIGHT);
    for (QWidget* w : {static_cast<QWidget*>(ok), static_cast<QWidget*>(cancel), static_cast<QWidget*>(zoomIn),
                       static_cast<QWidget*>(zoomOut), static_cast<QWidget*>(m_pSpmStyle), static_cast<QWidget*>(correlation)})
        AddControl(w, TOP_RIGHT, TOP_RIGHT);
}

CGLMDesignMatrixDlg::~CGLMDesignMatrixDlg() = default;

int CGLMDesignMatrixDlg::DoModal()
{
    FillGrid();
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void CGLMDesignMatrixDlg::FillGrid()
{
    const gy::GlmDesignMatrix& x = m_View.x;
    const bool spm = m_pSpmStyle->isChecked();
    // Painting is held back until the table is complete, since setting an item would otherwise ask
    // for a repaint.
    m_pGrid->setUpdatesEnabled(false);
    m_pGrid->clear();
    m_pGrid->setRowCount(x.rows);
    m_pGrid->setColumnCount(x.cols);
    QStringList headers;
    for (int k = 0; k < x.cols; ++k)
        headers << QString::fromStdString(gy::DesignColumnHeader(m_View, k));
    m_pGrid->setHorizontalHeaderLabels(headers);
    for (int j = 0; j < x.rows; ++j)
        for (int k = 0; k < x.cols; ++k) {
            const float v = x.At(j, k);
            auto* item = new QTableWidgetItem;
            if (spm) {
                const int g = gy::DesignGreyLevel(v);
                item->setBackground(QColor(g, g, g));
            } else {
                item->setText(QString::fromStdString(gy::DesignCellText(v)));
                item->setBackground(Qt::white);
            }
            m_pGrid->setItem(j, k, item);
        }
    m_pGrid->horizontalHeader()->resizeSections(QHeaderView::ResizeToContents);
    m_pGrid->setUpdatesEnabled(true);
}

void CGLMDesignMatrixDlg::ApplyZoom()
{
    QFont font = m_pGrid->font();
    // The size comes from the base font, not from the current one, so repeated zooming does not
    // pile up. With a base of 9 and a zoom of 150 the font has 13.5 points and a row 30 pixels; a
    // row never falls below 4. The columns are fitted last because their widths depend on the new
    // fonts.
    font.setPointSizeF(m_nBaseFontPoints * m_nZoom / 100.0);
    m_pGrid->setFont(font);
    m_pGrid->horizontalHeader()->setFont(font);
    m_pGrid->verticalHeader()->setDefaultSectionSize(std::max(4, 20 * m_nZoom / 100));
    m_pGrid->horizontalHeader()->resizeSections(QHeaderView::ResizeToContents);
}

void CGLMDesignMatrixDlg::OnZoomIn()
{
    m_nZoom = gy::DesignZoomIn(m_nZoom);
    ApplyZoom();
}

void CGLMDesignMatrixDlg::OnZoomOut()
{
    m_nZoom = gy::DesignZoomOut(m_nZoom);
    ApplyZoom();
}

std::string CGLMDesignMatrixDlg::CorrelationPagePath()
{
    return UserDataFolder() + gy::kPredictorCorrelationPageName;
}

CTextInfosDlg* CGLMDesignMatrixDlg::OnCorrelationMatrix()
{
    const std::string path = CorrelationPagePath();
    const std::string page = gy::FormatPredictorCorrelationPage(m_View, gy::PredictorCorrelationMatrix(m_View.x));
    std::error_code ec;
    // A failure here is not reported on its own: if the folder is missing, the write below fails
    // and its message is shown.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    std::string error;
    if (!WriteFileReplacing(path, page, error)) {
        GyErrorBox("ERROR: Can not write the file <" + path + ">: " + error);
        return nullptr;
    }
    // A window of this dialog while it runs; it goes over to the opener after.
    CTextInfosDlg* window = ShowTextInfos(path, this);
    if (window)
        window->setWindowIcon(windowIcon());
    return window;
}

void CGLMDesignMatrixDlg::resizeEvent(QResizeEvent* event)
{
    CResizableDialog::resizeEvent(event);
    // The first resize of a series starts the timer and later ones are ignored until it fires, so
    // a long drag repaints the table about every half second instead of pushing the repaint back
    // each time.
    if (m_bInitDone && isVisible() && !m_bResizePending) {
        m_bResizePending = true;
        m_pTimer->start(500);
    }
}

// OK and Cancel both end here through accept() and reject(). The text windows are handed over
// before the base class ends the dialog.
void CGLMDesignMatrixDlg::done(int result)
{
    m_pTimer->stop();
    HandOverTextInfos(this);
    CResizableDialog::done(result);
}
