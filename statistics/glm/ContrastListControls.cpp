/*
 * Builds the widgets of the contrast lists and turns what the user does on them into plain data. A
 * list made here sends its viewport events through its parent's event filter, which can pass them
 * to ContrastListClickOf and act on the row and x it gets back. Saving first removes all-zero
 * contrasts from the caller's own table, so the table in memory changes along with the file.
 */
#include "statistics/glm/ContrastListControls.h"

#include "app/DialogControls.h"
#include "app/GetValueDlg.h"
#include "platform/DrawnPicture.h"
#include "statistics/glm/ContrastTable.h"
#include "statistics/glm/GlmDocument.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QTreeWidget>

QIcon ContrastStateIcon(int state)
{
    return DrawnIcon(
        QSize(16, 16),
        [state](QPainter& p) {
            p.setPen(QPen(Qt::black, 1));
            p.drawRect(1, 1, 13, 13);
            p.setPen(QPen(Qt::red, 2));
            // States 2 and 3 share the horizontal bar and state 2 adds the vertical one, so 3
            // stays a minus and 1 an empty box.
            if (state >= 2)
                p.drawLine(4, 8, 12, 8);
            if (state == 2)
                p.drawLine(8, 4, 8, 12);
        },
        Qt::white);
}

QTreeWidget* MakeContrastList(QWidget* parent, int id, const QString& first, const QString& second, int firstWidth,
                              int secondWidth)
{
    auto* list = new QTreeWidget(parent);
    list->setObjectName(gyui::IdName(id));
    list->setColumnCount(2);
    list->setHeaderLabels({first, second});
    list->setColumnWidth(0, firstWidth);
    list->setColumnWidth(1, secondWidth);
    list->setRootIsDecorated(false);
    list->setIndentation(0);
    list->setIconSize(QSize(16, 16));
    // Qt delivers the mouse events of an item view to its viewport, so a filter on the list itself
    // would miss the clicks.
    list->viewport()->installEventFilter(parent);
    return list;
}

ContrastListClick ContrastListClickOf(const QTreeWidget* list, const QObject* watched, const QEvent* event)
{
    ContrastListClick click;
    if (watched != list->viewport() || event->type() != QEvent::MouseButtonRelease)
        return click;
    const auto* mouse = static_cast<const QMouseEvent*>(event);
    const QPoint at = mouse->position().toPoint();
    const QModelIndex index = list->indexAt(at);
    if (!index.isValid() || mouse->button() != Qt::LeftButton)
        return click;
    // Column 0 is measured even when the click lands in column 1, so x counts from the row's
    // start.
    const QRect rowRect = list->visualRect(index.siblingAtColumn(0));
    click.hit = true;
    click.row = index.row();
    click.x = at.x() - rowRect.left() - 2;  // the box sits after the item's margin
    click.modifiers = mouse->modifiers();
    return click;
}

bool AskContrastText(QWidget* parent, const QString& caption, QString& value, int extraWidth)
{
    CGetValueDlg dlg(parent);
    dlg.m_strCaption = caption;
    dlg.m_strValue = value;
    dlg.m_nExtraWidth = extraWidth;
    if (dlg.DoModal() != IDOK)
        return false;
    value = dlg.m_strValue;
    return true;
}

ContrastSaveResult SaveContrastTableFile(gy::ContrastTable& table, int n, const std::string& path)
{
    const int before = table.nContrasts;
    gy::RemoveEmptyContrasts(table);
    const bool written = gy::WriteContrastFile(table, path);
    // Removal can only lower the count, so an equal count means that nothing was dropped.
    if (table.nContrasts == before)
        return ContrastSaveResult::Unchanged;
    if (table.nContrasts == 0)
        return ContrastSaveResult::Emptied;
    if (written)
        gy::ReadContrastFile(table, n, path);
    return ContrastSaveResult::Reloaded;
}
