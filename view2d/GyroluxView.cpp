#include "view2d/GyroluxView.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QScreen>
#include <QStyle>

#include <algorithm>

#include "app/ApplicationPrinter.h"
#include "platform/MessageBox.h"
#include "platform/DIBDraw.h"
#include "resources/CommandIds.h"
#include "view2d/input/VirtualKey.h"

// Commands the view handles: File > Print, File > Print Preview and
// Window > Fit to Image.

CGyroluxView::CGyroluxView(QWidget* pParent) : COSBView(pParent)
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_DeleteOnClose, false);
    // Every pointer move shows the readout.
    viewport()->setMouseTracking(true);
    OnCommand(ID_FILE_PRINT, &CGyroluxView::OnFilePrint);
    OnCommand(ID_FILE_PRINT_PREVIEW, &CGyroluxView::OnFilePrintPreview);
    OnCommand(ID_TOOL_FIT_TO_IMAGE, &CGyroluxView::OnWindowFitToImage);
}

CGyroluxView::~CGyroluxView() { OnDestroy(); }

int CGyroluxView::Create(QWidget* pParent)
{
    if (pParent && parentWidget() != pParent)
        setParent(pParent);
    viewport()->setCursor(Qt::ArrowCursor);
    QPalette pal = viewport()->palette();
    pal.setColor(QPalette::Window, QColor(128, 128, 128));
    pal.setColor(QPalette::Base, QColor(128, 128, 128));
    viewport()->setPalette(pal);
    viewport()->setAutoFillBackground(true);
    return 1;
}

CCmdTarget* CGyroluxView::GetDocumentTarget() const { return DocumentCommandTarget(GetDocument()); }

DocumentDisplayState CGyroluxView::GetDisplayState() const { return ReadDocumentDisplayState(GetDocument()); }

BufferSize CGyroluxView::LayoutBufferSize() const
{
    const DocumentDisplayState st = GetDisplayState();
    return PlanDisplayBuffer(st.nZoomLevel, st.nLayoutColumns, st.nLayoutRows, st.nDimX, st.nDimY).size;
}

bool CGyroluxView::PlanBuffer(const DocumentDisplayState& st, BufferSize& size)
{
    const DisplayBufferPlan plan = PlanDisplayBuffer(st.nZoomLevel, st.nLayoutColumns, st.nLayoutRows, st.nDimX, st.nDimY);
    size = plan.size;
    m_bBufferTooLarge = plan.outcome == DisplayBufferPlan::Outcome::TooLarge;
    switch (plan.outcome) {
    case DisplayBufferPlan::Outcome::Empty:
        return true;  // nothing to show; CreateImage refuses the empty size
    case DisplayBufferPlan::Outcome::TooLarge:
        GyMessageBox(DisplayBufferTooLargeText(plan), MB_OK | MB_ICONERROR);
        return false;
    case DisplayBufferPlan::Outcome::Fits:
        // The renderers draw at the document's zoom: it becomes the one that fits.
        if (plan.zoom != st.nZoomLevel)
            SetDocumentZoomLevel(GetDocument(), plan.zoom);
        return true;
    }
    return false;
}

int CGyroluxView::RebuildDisplayBuffer()
{
    m_bPictureWaiting = false;  // a new buffer: the picture that waited goes with the old one
    m_bBufferTooLarge = false;
    SetComputingDocument(GetDocument());
    const DocumentDisplayState st = GetDisplayState();
    const bool multiMap = st.nMaps2DSelected > 1 || st.nMaps3DSelected > 1;
    if (st.pDisplayLUT)
        LoadDisplayTables(st.pDisplayLUT, multiMap);
    BufferSize size;
    int result = 0;
    if (PlanBuffer(st, size)) {
        CDIB image;
        if (image.CreateImage(size.width, size.height))
            result = CreateBuffer(&image);
    }
    OnInitialUpdate();
    return result;
}

int CGyroluxView::RebuildDisplayBufferFromDIB(const CDIB* pSourceDIB)
{
    m_bPictureWaiting = false;  // a new buffer: the picture that waited goes with the old one
    m_bBufferTooLarge = false;
    SetComputingDocument(GetDocument());
    const DocumentDisplayState st = GetDisplayState();
    if (st.pDisplayLUT)
        LoadDisplayTables(st.pDisplayLUT, st.nLoaded2DMaps > 1);
    CPalette palette;
    if (!pSourceDIB || !CreatePaletteFromDIB(&palette, pSourceDIB)) {
        GyMessageBox("Failed to create palette");
        return 0;
    }
    MakeIdentityPalette(&palette);
    BufferSize size;
    int result = 0;
    if (PlanBuffer(st, size)) {
        CDIB image;
        if (image.CreateImage(size.width, size.height)) {
            image.SetColorTableFromPalette(&palette);
            result = CreateBuffer(&image);
        }
    }
    OnInitialUpdate();
    return result;
}

void CGyroluxView::OnInitialUpdate()
{
    if (const CDIB* buffer = GetBuffer())
        SetScrollSizes(buffer->GetWidth(), buffer->GetHeight());
    else
        SetScrollSizes(640, 480);
}

void CGyroluxView::FitFrameToImage()
{
    // The frame is the MDI child window around the view; a view shown on its
    // own is its own frame, with the screen as client area.
    QWidget* frame = nullptr;
    QRect client;
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        if (auto* sub = qobject_cast<QMdiSubWindow*>(w)) {
            frame = sub;
            if (QMdiArea* area = sub->mdiArea())
                client = area->viewport()->rect();
            break;
        }
    }
    if (!frame)
        frame = window();
    if (client.isNull()) {
        const QScreen* scr = frame->screen() ? frame->screen() : QGuiApplication::primaryScreen();
        client = scr ? scr->availableGeometry() : QRect(0, 0, 1024, 768);
    }

    // Size the frame exactly around the scroll size: the picture, the view's
    // own border and whatever the frame puts around the view.
    const QSize total = GetTotalSize();
    const QSize decoration = frame->size() - size();
    const QSize border(2 * frameWidth(), 2 * frameWidth());
    QRect rect(frame->geometry().topLeft(), total + border + decoration);
    frame->resize(rect.size());

    bool clamped = false;
    if (rect.bottom() > client.bottom()) {
        rect.setBottom(client.bottom());
        const int scrollBarWidth = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
        rect.setWidth(rect.width() + scrollBarWidth + 1);
        clamped = true;
    }
    if (rect.right() > client.right()) {
        rect.setRight(client.right());
        clamped = true;
    }
    if (clamped)
        frame->resize(rect.size());
}

void CGyroluxView::FitToImageAndFocus()
{
    FitFrameToImage();
    setFocus(Qt::OtherFocusReason);
}

void CGyroluxView::OnWindowFitToImage()
{
    OnInitialUpdate();
    FitFrameToImage();
}

void CGyroluxView::DrawBufferAtUnitZoom(QPainter* pDC)
{
    g_fDisplayZoom = 1.0f;
    DrawBuffer(pDC, nullptr);
}

int CGyroluxView::DoRealizePalette(bool bBackground)
{
    // A true-colour display changes no colour when a palette is realised; a
    // background realisation still repaints, as other views expect.
    if (bBackground)
        viewport()->update();
    return 0;
}

void CGyroluxView::OnActivateView(bool bActivate)
{
    if (bActivate)
        DoRealizePalette(false);
}

void CGyroluxView::OnDestroy()
{
    if (m_bDestroyed)
        return;
    m_bDestroyed = true;
    if (CGyroluxDoc* doc = GetDocument())
        CloseDocumentSurfaceWindows(doc);
}

void CGyroluxView::closeEvent(QCloseEvent* pEvent)
{
    OnDestroy();
    COSBView::closeEvent(pEvent);
}

void CGyroluxView::focusInEvent(QFocusEvent* pEvent)
{
    COSBView::focusInEvent(pEvent);
    OnActivateView(true);
}

bool CGyroluxView::OnPreparePrinting(QPrinter* pPrinter)
{
    QPrintDialog dialog(pPrinter, this);
    // Printing into a file goes where the user says, not silently into a
    // print.pdf of the current folder.
    return dialog.exec() == QDialog::Accepted && AskWherePrintFileGoes(*pPrinter, this);
}

void CGyroluxView::PrintTo(QPrinter* pPrinter)
{
    QPainter painter(pPrinter);
    if (!painter.isActive())
        return;
    PrintPage(painter, QSize(pPrinter->width(), pPrinter->height()));
}

void CGyroluxView::PrintPage(QPainter& painter, const QSize& printable)
{
    g_fDisplayZoom = 1.0f;
    // A layout wider or taller than the page (a zoomed volume, many tiles)
    // would otherwise be cut off at the page's edge.
    if (const CDIB* buffer = GetBuffer()) {
        const QSize size(buffer->GetWidth(), buffer->GetHeight());
        const QRectF target = PrintTarget(size, QRectF(QPointF(0, 0), QSizeF(printable)));
        if (size.width() > 0 && target.width() < size.width())
            painter.scale(target.width() / size.width(), target.height() / size.height());
    }
    OnDraw(&painter);
}

QRectF CGyroluxView::PrintTarget(const QSize& buffer, const QRectF& printable)
{
    const QRectF whole(printable.topLeft(), QSizeF(buffer));
    if (buffer.isEmpty() || printable.isEmpty() ||
        (buffer.width() <= printable.width() && buffer.height() <= printable.height()))
        return whole;
    const double scale = std::min(printable.width() / buffer.width(), printable.height() / buffer.height());
    return QRectF(printable.topLeft(), QSizeF(buffer.width() * scale, buffer.height() * scale));
}

void CGyroluxView::OnFilePrint()
{
    QPrinter printer;
    if (OnPreparePrinting(&printer))
        PrintTo(&printer);
}

void CGyroluxView::OnFilePrintPreview()
{
    QPrinter printer;
    QPrintPreviewDialog preview(&printer, this);
    connect(&preview, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* p) { PrintTo(p); });
    preview.exec();
}

bool CGyroluxView::PreTranslateKey(QKeyEvent* pEvent)
{
    if (pEvent->type() != QEvent::KeyPress || pEvent->key() != Qt::Key_F2)
        return false;
    QWidget* sheet = DocumentToolsSheet(GetDocument());
    if (!sheet)
        return false;
    sheet->setFocus(Qt::OtherFocusReason);
    QCoreApplication::postEvent(sheet, new QKeyEvent(QEvent::KeyPress, pEvent->key(), pEvent->modifiers(),
                                                     pEvent->text(), pEvent->isAutoRepeat(),
                                                     static_cast<ushort>(pEvent->count())));
    return true;
}

void CGyroluxView::keyPressEvent(QKeyEvent* pEvent)
{
    if (PreTranslateKey(pEvent))
        return;
    const unsigned vk = VirtualKeyOf(pEvent);
    if (vk != 0)
        m_keyState.Press(vk);
    m_nKeyModifiers = static_cast<int>(pEvent->modifiers());
    if (vk == 0) {
        COSBView::keyPressEvent(pEvent);
        return;
    }
    OnKeyDown(vk, static_cast<unsigned>(std::max(1, pEvent->count())), pEvent->isAutoRepeat() ? 0x4000u : 0u);
}

int CGyroluxView::SampleMean3x3x3(int x, int y, int z, const uint8_t* volume, int sliceSize, int rowLength)
{
    return ::SampleMean3x3x3(x, y, z, volume, sliceSize, rowLength);
}

void CGyroluxView::ClearBuffer()
{
    if (CDIB* buffer = GetBuffer())
        buffer->Fill(0);
}

#include "moc_GyroluxView.cpp"
