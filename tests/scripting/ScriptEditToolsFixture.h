/*
 * SetUp gives each test a fresh control, and MakeEdit can supply further ones that share the same
 * formatter. Caret and Select work through the text cursor, while Type goes through Key, which
 * sends its events straight to edit.
 */
#pragma once
// A shown script edit control with the VBScript formatter for the tests of
// its tools (gutter, quick info, find and replace): text, caret, selection
// and keys.

#include "scripting/editor/ScriptEdit.h"
#include "scripting/languages/VBScriptFormater.h"

#include "common/QtWait.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTextBlock>
#include <QTextCursor>

#include <gtest/gtest.h>

#include <memory>

class ScriptEditToolsTest : public ::testing::Test {
protected:
    void SetUp() override { edit = MakeEdit(); }

    std::unique_ptr<CHHScriptEdit> MakeEdit()
    {
        auto e = std::make_unique<CHHScriptEdit>();
        e->Initialize(true);
        e->SetFormatter(&vbs);
        e->resize(600, 400);
        e->show();
        e->activateWindow();
        e->setFocus();
        gytest::WaitFor([&e] { return e->hasFocus(); }, 2000);
        return e;
    }

    void Caret(int position) { Select(position, position); }
    void Select(int start, int end)
    {
        QTextCursor c = edit->textCursor();
        c.setPosition(start);
        c.setPosition(end, QTextCursor::KeepAnchor);
        // textCursor() returned a copy, so the selection reaches the control only here.
        edit->setTextCursor(c);
    }
    // Lines count from 0.
    int LineStart(int line) const { return edit->document()->findBlockByNumber(line).position(); }
    void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = QString())
    {
        QKeyEvent press(QEvent::KeyPress, key, mods, text);
        QApplication::sendEvent(edit.get(), &press);
        QKeyEvent release(QEvent::KeyRelease, key, mods, text);
        QApplication::sendEvent(edit.get(), &release);
    }
    void Type(const QString& text)
    {
        // Only space and '(' get their own key code; other characters go as Key_A and differ in
        // the text alone, so "x (" sends Key_A, Key_Space, Key_ParenLeft.
        for (const QChar c : text)
            Key(c == QLatin1Char(' ') ? Qt::Key_Space : (c == QLatin1Char('(') ? Qt::Key_ParenLeft : Qt::Key_A),
                Qt::NoModifier, QString(c));
    }
    // Qt returns line breaks in a selection as U+2029, not as a newline character.
    QString Selected() const { return edit->textCursor().selectedText(); }

    // Declared before edit, so it is destroyed after the control that was given its address.
    CHHVBScriptFormater vbs;
    std::unique_ptr<CHHScriptEdit> edit;
};
