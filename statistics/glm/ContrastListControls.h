#pragma once
// The pieces the contrast lists of the GLM dialogs share: the three state
// images of a predictor row, the click on a row's box, the prompt for a typed
// weight, and saving a table with its all-zero contrasts dropped.

#include "document/GlmState.h"

#include <QIcon>
#include <QString>

#include <string>

class QEvent;
class QObject;
class QTreeWidget;
class QWidget;

// An empty box (weight 0), a box with a red plus (positive), with a red
// minus (negative): state 1, 2 or 3 as ContrastStateImage gives it.
QIcon ContrastStateIcon(int state);

// The contrast list of the GLM dialogs: two columns with their headers and
// widths, one row per predictor or component, its box as the first icon; the
// parent watches its viewport for the box clicks.
QTreeWidget* MakeContrastList(QWidget* parent, int id, const QString& first, const QString& second, int firstWidth,
                              int secondWidth);

// A left-button release on a row of the list's viewport: the row and the x
// position from the row's left edge (the box is the first 16 pixels).
struct ContrastListClick {
    bool hit = false;
    int row = -1;
    int x = 0;
    Qt::KeyboardModifiers modifiers;
};
ContrastListClick ContrastListClickOf(const QTreeWidget* list, const QObject* watched, const QEvent* event);

// The value dialog (CGetValueDlg) with a caption; false on Cancel.
bool AskContrastText(QWidget* parent, const QString& caption, QString& value, int extraWidth = 0);

// How saving changed the table.
enum class ContrastSaveResult {
    Unchanged,  // no contrast was dropped
    Reloaded,   // contrasts were dropped; the rest was written and read back
    Emptied,    // every contrast was all zero: nothing was written
};
// Drops the all-zero contrasts of a table of n predictors and writes the
// rest to the .ctr file (messages shown by the writer).
ContrastSaveResult SaveContrastTableFile(gy::ContrastTable& table, int n, const std::string& path);
