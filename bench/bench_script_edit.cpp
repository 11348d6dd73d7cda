// Keystroke latency of the script edit control on a 5,000-line JScript
// script (the test sample repeated) with undo snapshots on: a character typed
// in the middle of the text (each keystroke at a fresh place, so each one
// opens an undo step and copies the text), and the "*" that turns a "/"
// into a block-comment opener (the rest of the script becomes comment). The
// anchor is a plain QPlainTextEdit with a QSyntaxHighlighter of the same
// formatter: one insertText and one rehighlightBlock in the same run (its
// own reformatting on changes stays pending, as no event loop runs, so it
// pays exactly that one block).
// Runs on the offscreen platform; drawing is not included.

#include "scripting/editor/SyntaxEdit.h"
#include "scripting/languages/JScriptFormater.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QSyntaxHighlighter>
#include <QTextBlock>
#include <QTextCursor>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace bench_script_edit {

namespace {

QString ScriptEditBenchText()
{
    std::ifstream in(std::string(GY_SOURCE_DIR) + "/tests/data/lexing/sample.js", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    const QString sample = QString::fromStdString(s.str());
    const QStringList lines = sample.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QString text;
    for (int i = 0; i < 5000; ++i)
        text += lines[i % lines.size()] + QLatin1Char('\n');
    return text;
}

void ScriptEditBenchKey(QWidget* w, int key, const QString& text)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(w, &press);
}

// The natural Qt colouring: a highlighter running the formatter line by line.
class ScriptEditBenchHighlighter : public QSyntaxHighlighter {
public:
    ScriptEditBenchHighlighter(QTextDocument* doc, CHHFormater& f) : QSyntaxHighlighter(doc), m_f(f)
    {
        m_comment.setForeground(Qt::darkGreen);
        m_keyword.setForeground(Qt::blue);
    }

protected:
    void highlightBlock(const QString& text) override
    {
        m_classes.assign(static_cast<std::size_t>(text.size()), 0);
        const bool open = m_classifier.Classify(m_f, reinterpret_cast<const char16_t*>(text.utf16()),
                                                static_cast<int>(text.size()), previousBlockState() == 1,
                                                m_classes.data());
        for (int i = 0; i < text.size(); ++i)
            if (m_classes[static_cast<std::size_t>(i)])
                setFormat(i, 1, m_classes[static_cast<std::size_t>(i)] & kFormatComment ? m_comment : m_keyword);
        setCurrentBlockState(open ? 1 : 0);
    }

private:
    CHHFormater& m_f;
    ScriptLineClassifier m_classifier;
    std::vector<std::uint16_t> m_classes;
    QTextCharFormat m_comment, m_keyword;
};

struct ScriptEditBenchControl {
    CHHJScriptFormater js;
    CHHSyntaxEdit edit;
    int middle = 0;
    ScriptEditBenchControl()
    {
        edit.Initialize(true);
        edit.SetFormatter(&js);
        edit.resize(800, 600);
        edit.show();
        edit.SetText(ScriptEditBenchText());
        middle = edit.document()->findBlockByNumber(2500).position();
    }
    void Caret(int p)
    {
        QTextCursor c = edit.textCursor();
        c.setPosition(p);
        edit.setTextCursor(c);
    }
};

void BM_ScriptEditTypeInTheMiddle(benchmark::State& state)
{
    ScriptEditBenchControl c;
    for (auto _ : state) {
        c.Caret(c.middle + 4);
        ScriptEditBenchKey(&c.edit, Qt::Key_X, QStringLiteral("x"));
    }
    state.counters["undo_steps"] = c.edit.UndoHistory().RecordCount();
}
BENCHMARK(BM_ScriptEditTypeInTheMiddle)->Unit(benchmark::kMillisecond);

void BM_ScriptEditOpenBlockComment(benchmark::State& state)
{
    ScriptEditBenchControl c;
    for (auto _ : state) {
        c.Caret(c.middle);
        ScriptEditBenchKey(&c.edit, Qt::Key_Slash, QStringLiteral("/"));
        const auto t0 = std::chrono::steady_clock::now();
        ScriptEditBenchKey(&c.edit, Qt::Key_Asterisk, QStringLiteral("*"));
        const auto t1 = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        ScriptEditBenchKey(&c.edit, Qt::Key_Backspace, QString());
        ScriptEditBenchKey(&c.edit, Qt::Key_Backspace, QString());
    }
    // The line after the removed opener is code again ("var" a keyword).
    const int next = c.edit.document()->findBlockByNumber(2501).position();
    if (c.edit.ColourIndexAt(c.middle) != 1 || c.edit.ColourIndexAt(next) != 1)
        state.SkipWithError("the comment was not removed");
}
BENCHMARK(BM_ScriptEditOpenBlockComment)->UseManualTime()->Unit(benchmark::kMillisecond);

struct ScriptEditBenchPlain {
    CHHJScriptFormater js;
    QPlainTextEdit edit;
    std::unique_ptr<ScriptEditBenchHighlighter> highlighter;
    int middle = 0;
    ScriptEditBenchPlain()
    {
        edit.setLineWrapMode(QPlainTextEdit::NoWrap);
        edit.resize(800, 600);
        edit.show();
        edit.setPlainText(ScriptEditBenchText());
        highlighter = std::make_unique<ScriptEditBenchHighlighter>(edit.document(), js);
        highlighter->rehighlight();
        middle = edit.document()->findBlockByNumber(2500).position();
    }
};

void BM_PlainEditInsertAndRehighlightBlock(benchmark::State& state)
{
    ScriptEditBenchPlain p;
    for (auto _ : state) {
        QTextCursor c(p.edit.document());
        c.setPosition(p.middle + 4);
        c.insertText(QStringLiteral("x"));
        p.highlighter->rehighlightBlock(c.block());
    }
}
BENCHMARK(BM_PlainEditInsertAndRehighlightBlock)->Unit(benchmark::kMillisecond);

void BM_PlainEditOpenBlockComment(benchmark::State& state)
{
    ScriptEditBenchPlain p;
    for (auto _ : state) {
        QTextCursor c(p.edit.document());
        c.setPosition(p.middle);
        c.insertText(QStringLiteral("/"));
        const auto t0 = std::chrono::steady_clock::now();
        c.insertText(QStringLiteral("*"));
        p.highlighter->rehighlightBlock(c.block());
        const auto t1 = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        c.deletePreviousChar();
        c.deletePreviousChar();
    }
}
BENCHMARK(BM_PlainEditOpenBlockComment)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

} // namespace bench_script_edit
