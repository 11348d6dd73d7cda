#pragma once
// The document-with-view of the targets that open whole documents as the
// program does: CGyroluxDoc::OnOpenDocument with a CGyroluxView attached.
// Messages are recorded (headless, default answers).

#include "document/GyroluxDoc.h"
#include "fuzz/FuzzQt.h"
#include "platform/MessageBox.h"
#include "view2d/GyroluxView.h"

namespace gyfuzz {

// A document with its 2D view, as a child frame holds them.
struct OpenDocument {
    MessageRecorder messages;
    CGyroluxDoc* doc = new CGyroluxDoc;
    CGyroluxView view;
    std::filesystem::path cwd;

    OpenDocument()
    {
        std::error_code ec;
        cwd = std::filesystem::current_path(ec);
        if (ec)
            cwd = WorkFolder();
        doc->m_bAutoDelete = false;
        view.SetDocument(doc);
        doc->AddView(&view);
    }
    ~OpenDocument()
    {
        doc->RemoveView(&view);
        view.SetDocument(nullptr);
        delete doc;
        std::error_code ec;
        std::filesystem::current_path(cwd, ec);  // opening changes the current folder
    }
};

}  // namespace gyfuzz
