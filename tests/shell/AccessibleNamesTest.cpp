// Every control of every dialog and tool window has a name that a screen
// reader speaks, and no two controls of one kind in one window share it: the
// table of DialogSizes (DialogTable.h) makes each dialog, and the accessibility
// interface of each button, check box, field, spin box and list is asked for
// its name, as an assistive technology asks.

#include "DialogTable.h"
#include "ShellTestApp.h"
#include "app/core/Settings.h"
#include "common/QtWait.h"
#include "shell/MainFrame.h"
#include "view2d/VolumeFixture.h"
#include "app/AccessibleNames.h"
#include "view2d/plots/2DPlotDlg.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QToolButton>
#include <QPointer>

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using dialogtable::DialogRow;
using dialogtable::DialogTable;
using dialogtable::Owners;
using dialogtable::WindowsOf;

// The controls a user operates: buttons and boxes, fields, spin boxes, lists.
bool AnmOperated(QWidget* w)
{
    // Qt's own parts (the menu bar's overflow button, a table's corner
    // button) are Qt's to name.
    if (w->objectName().startsWith(QStringLiteral("qt_")) || QByteArray(w->metaObject()->className()).startsWith("QTable"))
        return false;
    if (qobject_cast<QLineEdit*>(w) && qobject_cast<QAbstractSpinBox*>(w->parentWidget()))
        return false;  // the field inside a spin box speaks as the spin box
    if (qobject_cast<QLineEdit*>(w) && qobject_cast<QComboBox*>(w->parentWidget()))
        return false;  // the same for an editable list
    return qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractSpinBox*>(w) ||
           qobject_cast<QComboBox*>(w);
}

std::string AnmDescribe(QWidget* w)
{
    return std::string(w->metaObject()->className()) + " \"" + w->objectName().toStdString() + "\"";
}

// The controls of a window without a name, and those that share theirs with
// another control of the same kind in the window.
void AnmCheckWindow(QWidget* window, std::vector<std::string>& unnamed, std::vector<std::string>& shared,
                    bool nameFirst = true)
{
    if (nameFirst)
        gyui::NameControlsByTheirLabels(window);
    std::map<std::pair<std::string, std::string>, std::vector<QWidget*>> byName;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        // A control the window never shows is not spoken either.
        if (w->window() != window || !AnmOperated(w) || !w->isVisibleTo(window))
            continue;
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
        const QString name = a ? a->text(QAccessible::Name).trimmed() : QString();
        if (name.isEmpty()) {
            unnamed.push_back(AnmDescribe(w));
            continue;
        }
        const char* kind = qobject_cast<QAbstractButton*>(w) ? "button" : "field";
        byName[{kind, name.toStdString()}].push_back(w);
    }
    for (const auto& [key, widgets] : byName)
        if (widgets.size() > 1)
            shared.push_back(std::to_string(widgets.size()) + " x \"" + key.second + "\" (" +
                             AnmDescribe(widgets.front()) + ")");
}

TEST(AccessibleNames, EveryControlOfEveryDialogHasANameOfItsOwn)
{
    Owners owners;
    int checked = 0;
    for (const DialogRow& row : DialogTable()) {
        SCOPED_TRACE(row.name);
        std::unique_ptr<QWidget> dialog = row.make(owners);
        ASSERT_NE(dialog, nullptr);
        for (QWidget* w : WindowsOf(*dialog)) {
            std::vector<std::string> unnamed, shared;
            AnmCheckWindow(w, unnamed, shared);
            for (const std::string& u : unnamed)
                ADD_FAILURE() << row.name << ": unnamed " << u;
            for (const std::string& s : shared)
                ADD_FAILURE() << row.name << ": shared " << s;
            ++checked;
        }
    }
    EXPECT_GT(checked, 100);
}

}  // namespace

namespace {

// The button that cancels or closes a window, or null.
QAbstractButton* AnmCancelOrClose(QWidget* window)
{
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>()) {
        if (b->window() != window || !b->isVisibleTo(window))
            continue;
        QString text = b->text();
        text.remove(QLatin1Char('&'));
        if (text == QStringLiteral("Cancel") || text == QStringLiteral("Close"))
            return b;
    }
    return nullptr;
}

}  // namespace

TEST(KeyboardUse, EscapeClosesEveryDialogThatHasCancelOrClose)
{
    Owners owners;
    int checked = 0;
    for (const DialogRow& row : DialogTable()) {
        SCOPED_TRACE(row.name);
        std::unique_ptr<QWidget> made = row.make(owners);
        QPointer<QWidget> dialog = made.get();
        auto* d = qobject_cast<QDialog*>(dialog.data());
        if (!d || !AnmCancelOrClose(d))
            continue;
        d->setAttribute(Qt::WA_DeleteOnClose, false);
        d->show();
        QApplication::processEvents();
        QWidget* focus = d->focusWidget() ? d->focusWidget() : d;
        // Escape typed into a script's text keeps the script (the editor's
        // own rule); from its buttons it closes the editor.
        if (std::string(row.name) == "CScriptEditorDlg") {
            focus = AnmCancelOrClose(d);
            focus->setFocus();
        }
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(focus, &press);
        QApplication::processEvents();
        EXPECT_FALSE(dialog && dialog->isVisible()) << row.name << ": Esc left it open";
        if (dialog)
            dialog->hide();
        ++checked;
    }
    EXPECT_GT(checked, 50);
}

TEST(KeyboardUse, EscapeClosesAPlotWindow)
{
    // The "3D Motion Correction Parameters" plot is a plot window.
    auto* plot = new C2DPlotDlg(nullptr);
    QPointer<C2DPlotDlg> alive = plot;
    plot->m_strCaption = "3D Motion Correction Parameters";
    ASSERT_TRUE(plot->Create(nullptr));
    plot->show();
    QApplication::processEvents();
    QWidget* focus = plot->focusWidget() ? plot->focusWidget() : plot;
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(focus, &press);
    QApplication::processEvents();
    EXPECT_TRUE(!alive || !alive->isVisible());
    delete alive.data();
}

TEST(AccessibleNamesApp, TheMainWindowsBarsMenusAndToolsAreNamed)
{
    // Why: the Meshbox's 16 buttons were tiles "1" to "16" without a tip or
    // a name, the tools window's fields were spoken only by their groups,
    // and the Analysis menu's items for the maps, the protocol, the
    // preprocessing, the alignment and both GLMs had no mnemonic.
    ResetSettingsToDefaults();
    QTemporaryDir dir;
    const std::string path = viewtest::WriteVolumeFile(dir, "head.vmr", 32, 32, 32, [](int, int, int) { return 90; });
    TestApp app;
    ASSERT_TRUE(app.InitInstance({}));
    CMainFrame* frame = GetMainFrame();
    ASSERT_NE(frame, nullptr);
    auto* doc = dynamic_cast<CGyroluxDoc*>(app.OpenDocumentFile(path));
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(gytest::WaitFor([&] { return doc->m_p3DToolsFrame && doc->m_p3DToolsFrame->isVisible(); }));

    // The palette bars: every button named, each name its own.
    for (const char* bar : {"Toolbox", "Meshbox"}) {
        auto* palette = frame->findChild<CPaletteBar*>(QString::fromLatin1(bar));
        ASSERT_NE(palette, nullptr) << bar;
        std::set<QString> names;
        for (QToolButton* b : palette->Buttons()) {
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(b);
            const QString name = a ? a->text(QAccessible::Name) : QString();
            EXPECT_FALSE(name.isEmpty()) << bar;
            EXPECT_FALSE(b->toolTip().isEmpty()) << bar << " " << name.toStdString();
            EXPECT_TRUE(names.insert(name).second) << bar << ": \"" << name.toStdString() << "\" twice";
        }
        EXPECT_GE(names.size(), 12u) << bar;
    }

    // The Analysis menu: every item has a mnemonic of its own.
    for (QAction* top : frame->menuBar()->actions()) {
        QMenu* menu = top->menu();
        if (!menu || top->text() != QStringLiteral("&Analysis"))
            continue;
        SCOPED_TRACE(top->text().toStdString());
        std::map<QChar, QString> taken;
        for (QAction* a : menu->actions()) {
            if (a->isSeparator() || a->text().isEmpty() || !a->isVisible())
                continue;
            const QString text = a->text();
            const QString mnemonic = QKeySequence::mnemonic(text).toString();
            EXPECT_FALSE(mnemonic.isEmpty()) << "no mnemonic: " << text.toStdString();
            if (mnemonic.isEmpty())
                continue;
            const QChar key = mnemonic.back().toUpper();
            const auto [it, added] = taken.emplace(key, text);
            EXPECT_TRUE(added) << text.toStdString() << " and " << it->second.toStdString() << " share "
                               << mnemonic.toStdString();
        }
    }

    // The tools window as the program shows it: named as it was shown.
    std::vector<std::string> unnamed, shared;
    AnmCheckWindow(doc->m_p3DToolsFrame, unnamed, shared, false);
    EXPECT_TRUE(unnamed.empty()) << unnamed.size() << " unnamed, first " << (unnamed.empty() ? "" : unnamed[0]);
    EXPECT_TRUE(shared.empty()) << shared.size() << " shared, first " << (shared.empty() ? "" : shared[0]);
    app.ExitInstance();
}
