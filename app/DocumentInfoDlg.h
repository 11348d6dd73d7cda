#pragma once
// "Document informations" (dialog 227): a read-only list (1788) of a
// document's properties with a "Quit" button. The caller sets m_astrLines (for
// a document: DocumentInfoLines, document/DocumentInfo.h) and runs DoModal(). The list can be enlarged with the size grip.

#include "app/ResizableDialog.h"

#include <string>
#include <vector>

class QListWidget;
class QPushButton;

class CDocumentInfoDlg : public CResizableDialog {
    Q_OBJECT

public:
    explicit CDocumentInfoDlg(QWidget* parent = nullptr);

    int DoModal();
    bool OnInitDialog() override;

    // The lines shown; tabs separate the columns.
    std::vector<std::string> m_astrLines;

    QListWidget* List() const { return m_pList; }

private:
    QListWidget* m_pList = nullptr;
    QPushButton* m_pQuit = nullptr;
};
