#include "app/AccessibleNames.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QBoxLayout>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QToolButton>

#include <algorithm>
#include <map>
#include <vector>

namespace gyui {

namespace {

// A field the user types into or picks from; the edit inside a spin box or
// an editable list speaks as its owner.
bool AnIsField(const QWidget* w)
{
    if (qobject_cast<const QLineEdit*>(w))
        return !qobject_cast<QAbstractSpinBox*>(w->parentWidget()) && !qobject_cast<QComboBox*>(w->parentWidget());
    return qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QComboBox*>(w);
}

bool AnIsOperated(const QWidget* w)
{
    return AnIsField(w) || qobject_cast<const QAbstractButton*>(w);
}

QString AnSpoken(QWidget* w)
{
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
    return a ? a->text(QAccessible::Name).trimmed() : QString();
}

// A label's text as spoken: mnemonic marks and a closing colon dropped.
QString AnCleanText(QString text)
{
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    text = text.simplified();
    while (text.endsWith(QLatin1Char(':')))
        text.chop(1);
    return text.trimmed();
}

// The text of a check box or radio button, which names the field it
// switches on when it stands before it.
QString AnSwitchText(const QWidget* w)
{
    auto* b = qobject_cast<const QAbstractButton*>(w);
    return b && b->isCheckable() ? AnCleanText(b->text()) : QString();
}

// The first label an item shows: the label itself, or the first label of a
// layout it holds.
QString AnLabelOfItem(QLayoutItem* item)
{
    if (!item)
        return {};
    if (auto* label = qobject_cast<QLabel*>(item->widget()))
        return label->isVisibleTo(label->parentWidget()) || !label->parentWidget() ? AnCleanText(label->text())
                                                                                     : QString();
    if (QLayout* layout = item->layout())
        for (int i = 0; i < layout->count(); ++i)
            if (const QString text = AnLabelOfItem(layout->itemAt(i)); !text.isEmpty())
                return text;
    return {};
}

// The layout under `layout` that holds `target` (a widget or a layout) as
// one of its own items, with the item's index.
QLayout* AnHolder(QLayout* layout, const QObject* target, int& index)
{
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (item->widget() == target || item->layout() == target) {
            index = i;
            return layout;
        }
    }
    for (int i = 0; i < layout->count(); ++i)
        if (QLayout* inner = layout->itemAt(i)->layout())
            if (QLayout* found = AnHolder(inner, target, index))
                return found;
    return nullptr;
}

// The label beside the item at `index` of `layout`: in a grid the label of
// its row (left of it) and the heading of its column (above it), in a form
// its row's label, in a row of widgets the label before it.
QString AnLabelBeside(QLayout* layout, int index, bool switches)
{
    if (auto* form = qobject_cast<QFormLayout*>(layout)) {
        int row = 0;
        QFormLayout::ItemRole role;
        form->getItemPosition(index, &row, &role);
        if (role == QFormLayout::FieldRole)
            return AnLabelOfItem(form->itemAt(row, QFormLayout::LabelRole));
        return {};
    }
    if (auto* grid = qobject_cast<QGridLayout*>(layout)) {
        int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
        grid->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
        QString rowLabel, heading;
        for (int c = column - 1; c >= 0 && rowLabel.isEmpty(); --c) {
            QLayoutItem* left = grid->itemAtPosition(row, c);
            rowLabel = AnLabelOfItem(left);
            if (rowLabel.isEmpty() && left && switches)
                rowLabel = AnSwitchText(left->widget());
        }
        for (int r = row - 1; r >= 0 && heading.isEmpty(); --r)
            heading = AnLabelOfItem(grid->itemAtPosition(r, column));
        if (!rowLabel.isEmpty() && !heading.isEmpty())
            return rowLabel + QLatin1Char(' ') + heading;
        return rowLabel.isEmpty() ? heading : rowLabel;
    }
    if (auto* box = qobject_cast<QBoxLayout*>(layout)) {
        const bool across = box->direction() == QBoxLayout::LeftToRight || box->direction() == QBoxLayout::RightToLeft;
        for (int i = index - 1; i >= 0; --i) {
            QLayoutItem* item = box->itemAt(i);
            if (qobject_cast<QLabel*>(item->widget()))
                return AnLabelOfItem(item);
            // A check box that switches the field on names it.
            if (const QString text = across && switches ? AnSwitchText(item->widget()) : QString(); !text.isEmpty())
                return text;
            if (!across || (item->widget() && AnIsOperated(item->widget())))
                return {};  // down a column only the label right above counts
        }
    }
    return {};
}

// The label of a control in its layout, looked for from the innermost
// layout that holds it outwards (an edit with its arrows forms a row of its
// own inside a grid's cell), and on out of the widgets that hold it up to
// its window.
QString AnLabelInLayout(QWidget* w)
{
    const bool switches = AnIsField(w);  // a check box names a field, not another button
    const QObject* target = w;
    for (QWidget* parent = w->parentWidget(); parent; parent = parent->parentWidget()) {
        QLayout* top = parent->layout();
        for (int depth = 0; top && depth < 8; ++depth) {
            int index = -1;
            QLayout* holder = AnHolder(top, target, index);
            if (!holder)
                break;
            if (const QString label = AnLabelBeside(holder, index, switches); !label.isEmpty())
                return label;
            if (holder == top)
                break;
            target = holder;
        }
        if (parent->isWindow() || qobject_cast<QGroupBox*>(parent))
            return {};
        target = parent;
    }
    return {};
}

// A label's text, or the text of a check box or radio button.
QString AnPlacedText(const QWidget* w)
{
    if (auto* label = qobject_cast<const QLabel*>(w))
        return AnCleanText(label->text());
    return AnSwitchText(w);
}

// The label placed beside a control that no layout places (a dialog laid
// out by coordinates): the nearest label on its line to its left, else the
// nearest one just above it.
QString AnLabelByPlace(QWidget* w)
{
    QWidget* parent = w->parentWidget();
    if (!parent)
        return {};
    const QRect r = w->geometry();
    const QWidget* left = nullptr;
    const QWidget* above = nullptr;
    for (QObject* o : parent->children()) {
        auto* label = qobject_cast<QWidget*>(o);
        if (!label || label == w || label->isHidden() || AnPlacedText(label).isEmpty())
            continue;
        const QRect g = label->geometry();
        const int overlapY = std::min(g.bottom(), r.bottom()) - std::max(g.top(), r.top());
        const int overlapX = std::min(g.right(), r.right()) - std::max(g.left(), r.left());
        if (overlapY >= std::min(g.height(), r.height()) / 2 && g.right() <= r.left() + 4 && r.left() - g.right() < 200) {
            if (!left || g.right() > left->geometry().right())
                left = label;
        } else if (overlapX > 0 && g.bottom() <= r.top() + 4 && r.top() - g.bottom() < 30) {
            if (!above || g.bottom() > above->geometry().bottom())
                above = label;
        }
    }
    if (left)
        return AnPlacedText(left);
    return above && qobject_cast<const QLabel*>(above) ? AnPlacedText(above) : QString();
}

// What an arrow button without text does.
QString AnArrowName(QWidget* w)
{
    auto* tool = qobject_cast<QToolButton*>(w);
    if (!tool)
        return {};
    switch (tool->arrowType()) {
    case Qt::UpArrow:
        return QStringLiteral("Increase");
    case Qt::DownArrow:
        return QStringLiteral("Decrease");
    case Qt::LeftArrow:
        return QStringLiteral("Previous");
    case Qt::RightArrow:
        return QStringLiteral("Next");
    default:
        return {};
    }
}

// A button that shows no text of its own (a picture or an arrow).
bool AnShowsNoText(const QWidget* w)
{
    auto* b = qobject_cast<const QAbstractButton*>(w);
    return b && AnCleanText(b->text()).isEmpty();
}

// Whether `part` stands in `name` as whole words (an axis "y" is no part of
// "System").
bool AnHasWords(const QString& name, const QString& part)
{
    const QRegularExpression words(QStringLiteral("(^|\\W)") + QRegularExpression::escape(part) +
                                   QStringLiteral("($|\\W)"));
    return words.match(name).hasMatch();
}

// The title of the group box the control lies in, inside its window.
QString AnGroupTitle(QWidget* w)
{
    for (QWidget* p = w->parentWidget(); p && !p->isWindow(); p = p->parentWidget())
        if (auto* group = qobject_cast<QGroupBox*>(p))
            if (const QString title = AnCleanText(group->title()); !title.isEmpty())
                return title;
    return {};
}

// Whether a label of the window names the control as its buddy.
bool AnHasBuddy(QWidget* w, QWidget* window)
{
    for (QLabel* label : window->findChildren<QLabel*>())
        if (label->buddy() == w)
            return true;
    return false;
}

}  // namespace

void NameControlsByTheirLabels(QWidget* window)
{
    if (!window)
        return;
    std::vector<QWidget*> controls;
    for (QWidget* w : window->findChildren<QWidget*>())
        if (w->window() == window && AnIsOperated(w))
            controls.push_back(w);
    // Fields spoken only by their group (or not at all), and buttons without
    // text: named by their label, or a button by its tip.
    for (QWidget* w : controls) {
        if (!w->accessibleName().isEmpty())
            continue;
        if (AnIsField(w)) {
            if (AnHasBuddy(w, window))
                continue;
            QString label = AnLabelInLayout(w);
            if (label.isEmpty())
                label = AnLabelByPlace(w);
            if (!label.isEmpty())
                w->setAccessibleName(label);
        } else if (AnSpoken(w).isEmpty() || AnShowsNoText(w)) {
            // A button showing only a picture would speak its group's title,
            // the same for every picture of the group.
            QString name = AnCleanText(w->toolTip());
            if (name.isEmpty())
                name = AnArrowName(w);
            if (name.isEmpty())
                name = AnLabelInLayout(w);
            if (!name.isEmpty())
                w->setAccessibleName(name);
        }
    }
    // Controls of one kind spoken alike: the group's title, then the row's
    // label, added where they tell them apart, and at last their number.
    const auto clashes = [&controls] {
        std::map<std::pair<bool, QString>, std::vector<QWidget*>> byName;
        for (QWidget* w : controls)
            if (const QString name = AnSpoken(w); !name.isEmpty())
                byName[{AnIsField(w), name}].push_back(w);
        std::vector<std::vector<QWidget*>> out;
        for (auto& [key, list] : byName)
            if (list.size() > 1)
                out.push_back(list);
        return out;
    };
    for (int pass = 0; pass < 3; ++pass)
        for (const std::vector<QWidget*>& same : clashes()) {
            // Still alike at the end: numbered in the order of the window.
            if (pass == 2) {
                for (std::size_t k = 0; k < same.size(); ++k)
                    same[k]->setAccessibleName(AnSpoken(same[k]) + QStringLiteral(" (%1 of %2)").arg(k + 1).arg(same.size()));
                continue;
            }
            for (QWidget* w : same) {
                const QString name = AnSpoken(w);
                const QString more = pass == 0 ? AnGroupTitle(w) : AnLabelInLayout(w);
                if (!more.isEmpty() && !AnHasWords(name, more))
                    w->setAccessibleName(pass == 0 ? more + QStringLiteral(": ") + name
                                                   : name + QStringLiteral(" (") + more + QLatin1Char(')'));
            }
        }
}

namespace {

// Names a window's controls when it is shown, and again on later showings
// (a dialog may add controls after its first showing).
class AnNamingFilter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto* w = static_cast<QWidget*>(watched);
            if (w->isWindow())
                NameControlsByTheirLabels(w);
        }
        return false;
    }
};

}  // namespace

void InstallAccessibleNaming(QApplication& app)
{
    static QPointer<AnNamingFilter> installed;
    if (installed)
        return;
    installed = new AnNamingFilter(&app);
    app.installEventFilter(installed);
}

}  // namespace gyui
