#pragma once
// Helpers of the document command tests: a stand-in for the 2D view that
// records what the document asks of it, the command route of one document,
// and the answering of the modal dialogs a command opens.

#include "document/DocumentView.h"
#include "document/GyroluxDoc.h"
#include "platform/CmdTarget.h"
#include "platform/DIB.h"

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

namespace doccmdtest {

class RecordingView : public QWidget, public IDocumentView {
public:
    RecordingView() { m_buffer.CreateImage(8, 6); }

    void RefreshFromDocument(bool bFromDIB) override
    {
        RebuildFromDocument(bFromDIB);
        FitToImageAndFocus();
        RenderAndDraw();
    }
    void RebuildFromDocument(bool bFromDIB) override
    {
        ++rebuilds;
        lastFromDIB = bFromDIB;
    }
    void FitToImageAndFocus() override { ++fits; }
    void RenderAndDraw() override { ++draws; }
    void RepaintMaps(bool, bool) override { ++draws; }
    void InvalidateMapClusterSizes() override {}
    const CDIB* DisplayBuffer() const override { return &m_buffer; }
    const CPalette* DisplayPalette() const override { return nullptr; }
    void DetachDocument() override {}
    QWidget* ViewWidget() override { return this; }
    void AddSpriteAndRedraw(CSprite* pSprite) override { sprites.push_back(pSprite); }

    int rebuilds = 0;
    int fits = 0;
    int draws = 0;
    bool lastFromDIB = false;
    std::vector<CSprite*> sprites;
    CDIB m_buffer;
};

// The state of a command on the route of one document.
inline CCmdUI State(CGyroluxDoc& doc, int id)
{
    CCmdUI ui(id);
    RouteUpdate({&doc}, ui);
    return ui;
}

inline bool Enabled(CGyroluxDoc& doc, int id)
{
    return State(doc, id).m_bEnabled;
}

inline bool Execute(CGyroluxDoc& doc, int id)
{
    return RouteCommand({&doc}, id);
}

// Answers the next modal dialog named `name` with `act` once it shows; while it
// lives. `answered` tells whether it did.
class DialogAnswer {
public:
    DialogAnswer(const QString& name, std::function<void(QDialog&)> act) : m_name(name), m_act(std::move(act))
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dlg || dlg->objectName() != m_name || m_done)
                return;
            m_done = true;
            m_timer.stop();
            m_act(*dlg);
        });
        m_timer.start();
    }
    bool answered() const { return m_done; }

private:
    QString m_name;
    std::function<void(QDialog&)> m_act;
    QTimer m_timer;
    bool m_done = false;
};

}  // namespace doccmdtest
