// The one-value entry dialog: caption, initial text, the entered value on OK
// and the extra width.
#include "app/GetValueDlg.h"
#include "platform/MessageBox.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Runs the dialog and, once it is shown, acts on it as a user would.
int RunWith(CGetValueDlg& dlg, const std::function<void(CGetValueDlg&)>& act)
{
    // Queued before DoModal, which blocks until the dialog closes; the timer then fires inside its
    // event loop. The references stay valid because this function is still running. The action
    // must close the dialog, or DoModal never returns.
    QTimer::singleShot(0, &dlg, [&] { act(dlg); });
    return dlg.DoModal();
}

} // namespace

TEST(GetValueDlgTest, StartsWithTheCallersTextAndCaption)
{
    CGetValueDlg dlg;
    EXPECT_EQ(dlg.m_strCaption, QStringLiteral(" Get Value"));
    EXPECT_EQ(dlg.m_nExtraWidth, 0);
    EXPECT_TRUE(dlg.m_strValue.isEmpty());
    dlg.m_strCaption = QStringLiteral(" Threshold");
    dlg.m_strValue = QStringLiteral("100");
    QString shownText, shownTitle;
    bool editHasFocus = false;
    const int answer = RunWith(dlg, [&](CGetValueDlg& d) {
        // The controls are found by object name, which is their resource number as text: "2380" is
        // the edit, "1" the OK button and "2" Cancel.
        shownText = d.findChild<QLineEdit*>(QStringLiteral("2380"))->text();
        shownTitle = d.windowTitle();
        // Asks the dialog for its own focus widget, which works even when the window system has
        // not made the window active.
        editHasFocus = d.focusWidget() == d.ValueEdit();
        d.findChild<QPushButton*>(QStringLiteral("2"))->click();
    });
    EXPECT_EQ(answer, IDCANCEL);
    EXPECT_EQ(shownText, QStringLiteral("100"));
    EXPECT_EQ(shownTitle, QStringLiteral(" Threshold"));
    EXPECT_TRUE(editHasFocus);
    EXPECT_EQ(dlg.m_strValue, QStringLiteral("100")); // Cancel keeps the value
}

TEST(GetValueDlgTest, OkStoresTheEnteredText)
{
    CGetValueDlg dlg;
    dlg.m_strValue = QStringLiteral("1");
    const int answer = RunWith(dlg, [](CGetValueDlg& d) {
        // With no kind of number asked for, the text is stored exactly as typed, blanks included.
        d.ValueEdit()->setText(QStringLiteral("  42.5 "));
        d.findChild<QPushButton*>(QStringLiteral("1"))->click();
    });
    EXPECT_EQ(answer, IDOK);
    EXPECT_EQ(dlg.m_strValue, QStringLiteral("  42.5 "));
}

// Why: a caller that asks for a number (the value of condition intervals, the
// white/grey matter cut) gets it whole or not at all: "2,5" is refused and
// the box stays open, where the caller's reading took the leading 2.
TEST(GetValueDlgTest, ANumberIsTakenWholeOrRefusedAndTheBoxStaysOpen)
{
    struct Row {
        CGetValueDlg::Takes takes;
        const char* typed;
        const char* refusal;
    };
    const Row rows[] = {
        {CGetValueDlg::Takes::Number, "2,5",
         "\"2,5\" is not a number. Please enter a number, with a point before the decimals (as in 2.5)."},
        {CGetValueDlg::Takes::Integer, "2.5", "\"2.5\" is not an integer. Please enter an integer."},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.typed);
        CGetValueDlg dlg;
        dlg.m_takes = r.takes;
        // Created before the dialog runs, so that it is there to note the refusal raised by the
        // first OK click.
        MessageRecorder messages;
        bool openAfterRefusal = false;
        const int answer = RunWith(dlg, [&](CGetValueDlg& d) {
            d.ValueEdit()->setText(QString::fromLatin1(r.typed));
            d.findChild<QPushButton*>(QStringLiteral("1"))->click();
            // click() runs the button's handler before it returns, so this is the state right
            // after the refusal.
            openAfterRefusal = d.isVisible();
            // Blanks around a number are no reason to refuse it. The second OK also ends the
            // dialog, without which the test would hang.
            d.ValueEdit()->setText(QStringLiteral(" 3 "));
            d.findChild<QPushButton*>(QStringLiteral("1"))->click();
        });
        EXPECT_TRUE(openAfterRefusal);
        EXPECT_EQ(messages.LastText(), r.refusal);
        EXPECT_EQ(answer, IDOK);
        // The kind decides which member receives the value: m_fValue for Number, m_nValue for
        // Integer.
        if (r.takes == CGetValueDlg::Takes::Number)
            EXPECT_FLOAT_EQ(dlg.m_fValue, 3.0f);
        else
            EXPECT_EQ(dlg.m_nValue, 3);
    }
}

// Measures a plain dialog and one with 40 extra pixels while each is shown, then compares them, so
// the test needs no fixed coordinates that would depend on font or style.
TEST(GetValueDlgTest, ExtraWidthWidensTheDialogAndTheEditAndShiftsTheButtons)
{
    CGetValueDlg plain;
    QRect plainEdit, plainOK, plainCancel;
    QSize plainSize;
    RunWith(plain, [&](CGetValueDlg& d) {
        plainEdit = d.ValueEdit()->geometry();
        plainOK = d.findChild<QPushButton*>(QStringLiteral("1"))->geometry();
        plainCancel = d.findChild<QPushButton*>(QStringLiteral("2"))->geometry();
        plainSize = d.size();
        d.reject();
    });

    CGetValueDlg wide;
    wide.m_nExtraWidth = 40;
    QRect edit, ok, cancel;
    QSize size;
    RunWith(wide, [&](CGetValueDlg& d) {
        edit = d.ValueEdit()->geometry();
        ok = d.findChild<QPushButton*>(QStringLiteral("1"))->geometry();
        cancel = d.findChild<QPushButton*>(QStringLiteral("2"))->geometry();
        size = d.size();
        d.reject();
    });
    EXPECT_EQ(size, plainSize + QSize(40, 0));
    // adjusted() moves only the right edge here, so the edit grows in place; the buttons below are
    // translated, which keeps their size.
    EXPECT_EQ(edit, plainEdit.adjusted(0, 0, 40, 0));
    EXPECT_EQ(ok, plainOK.translated(40, 0));
    EXPECT_EQ(cancel, plainCancel.translated(40, 0));
    // Without extra width the resource layout stays: the OK button right of the edit.
    EXPECT_GT(plainOK.left(), plainEdit.right());
    // The two buttons stand one above the other, OK on top.
    EXPECT_LT(plainOK.bottom(), plainCancel.top());
}

TEST(GetValueDlgTest, ALongerPromptStandsWrappedAboveAFullWidthField)
{
    CGetValueDlg dlg;
    dlg.m_strCaption = QStringLiteral("Subject");
    // A long prompt changes the layout: without one the edit stands left of the buttons, here it
    // must move below both.
    dlg.m_strPrompt = QStringLiteral("Enter the subject's code as it stands in the project's file names, "
                                     "for example CG_0412 or the code of the second session:");
    dlg.m_strValue = QStringLiteral("CG_0412");
    dlg.m_nExtraWidth = 120;
    QRect label, field, ok, cancel, client;
    QString labelText;
    const int answer = RunWith(dlg, [&](CGetValueDlg& d) {
        const QWidget* l = d.findChild<QLabel*>();
        labelText = d.findChild<QLabel*>()->text();
        label = l->geometry();
        field = d.ValueEdit()->geometry();
        ok = d.findChild<QPushButton*>(QStringLiteral("1"))->geometry();
        cancel = d.findChild<QPushButton*>(QStringLiteral("2"))->geometry();
        client = d.rect();
        // Changed and confirmed only after the measuring, since OK closes the dialog.
        d.ValueEdit()->setText(QStringLiteral("CG_0413"));
        d.findChild<QPushButton*>(QStringLiteral("1"))->click();
    });
    EXPECT_EQ(answer, IDOK);
    EXPECT_EQ(dlg.m_strValue, QStringLiteral("CG_0413"));
    EXPECT_EQ(labelText, dlg.m_strPrompt);
    // The field is below the prompt and the buttons, inside the dialog, and wider than the prompt's column.
    EXPECT_GE(field.top(), label.bottom());
    EXPECT_GE(field.top(), cancel.bottom());
    // The label shares its rows with the buttons, so wrapped text must stay within its own column.
    EXPECT_FALSE(label.intersects(ok) || label.intersects(cancel));
    EXPECT_TRUE(client.contains(field));
    // Below the buttons the field can use the width that the prompt has to leave to them.
    EXPECT_GT(field.width(), label.width());
}
