// The dialogs that nobody can answer (a program without a display): while
// they are refused, a modal dialog and a file prompt end at once as
// cancelled, with the reason as an error message that names them and that a
// witness keeps; a dialog that ends by itself is left alone; once no longer
// refused, a dialog waits for its answer again.
#include "platform/MessageBox.h"
#include "platform/QtUnansweredDialogs.h"
#include "platform/UnansweredDialogs.h"

#include "common/QtWait.h"

#include <QDialog>
#include <QFileDialog>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

class UnansweredDialogs : public testing::Test {
protected:
    void SetUp() override { RefuseUnansweredDialogs(); }
    void TearDown() override { StopRefusingUnansweredDialogs(); }
};

} // namespace

TEST_F(UnansweredDialogs, ADialogAndAFilePromptEndAtOnceAsCancelledWithTheirReason)
{
    EXPECT_TRUE(DialogsAreRefused());
    MessageRecorder rec;
    RefusedDialogWitness witness;
    gytest::ModalWatchdog watchdog;

    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Create Project"));
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    EXPECT_FALSE(dialog.isVisible());
    const std::string reason =
        "ERROR: The dialog \"Create Project\" waits for an answer, and nobody can give one here: the program runs "
        "without a display (Qt's offscreen platform). It was not opened; what asked for it was cancelled.";
    EXPECT_EQ(rec.LastText(), reason);
    EXPECT_EQ(witness.LastRefusal(), reason);

    EXPECT_EQ(QFileDialog::getOpenFileName(nullptr, QString(), QString(), QStringLiteral("Volumes (*.vmr)")),
              QString());
    // (Qt's file prompt has the title "Open".)
    EXPECT_EQ(rec.LastText().rfind("ERROR: The file prompt \"Open\" waits for an answer, and nobody can give one here",
                                   0),
              0u)
        << rec.LastText();
    EXPECT_EQ(rec.Count(), 2u);
    EXPECT_FALSE(watchdog.Closed());
}

TEST_F(UnansweredDialogs, ADialogThatEndsByItselfAndAnAnsweredOneAreShown)
{
    MessageRecorder rec;
    // The "Computing..." dialog of a task ends when its task has run.
    QDialog progress;
    progress.setProperty(kDialogNeedsNoAnswer, true);
    QTimer::singleShot(50, &progress, [&progress] { progress.accept(); });
    EXPECT_EQ(progress.exec(), QDialog::Accepted);
    EXPECT_EQ(rec.Count(), 0u);

    // With someone to answer again, a dialog waits for the answer.
    StopRefusingUnansweredDialogs();
    EXPECT_FALSE(DialogsAreRefused());
    QDialog asked;
    gytest::OnModal("asked", [](QWidget* d) { static_cast<QDialog*>(d)->accept(); });
    asked.setObjectName(QStringLiteral("asked"));
    EXPECT_EQ(asked.exec(), QDialog::Accepted);
    EXPECT_EQ(rec.Count(), 0u);
    RefusedDialogWitness witness;
    EXPECT_EQ(witness.LastRefusal(), "");
}
