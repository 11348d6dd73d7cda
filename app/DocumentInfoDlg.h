#pragma once
// "Document informations" (dialog 227): a read-only list (1788) of a
// document's properties with a "Quit" button. The caller sets m_pDoc and runs
// DoModal(). The list can be enlarged with the size grip.

#include "app/ResizableDialog.h"

#include <string>
#include <vector>

class CGyroluxDoc;
class QListWidget;
class QPushButton;

class CDocumentInfoDlg : public CResizableDialog {
    Q_OBJECT

public:
    explicit CDocumentInfoDlg(QWidget* parent = nullptr);

    int DoModal();
    bool OnInitDialog() override;

    // The document described.
    CGyroluxDoc* m_pDoc = nullptr;

    QListWidget* List() const { return m_pList; }

private:
    QListWidget* m_pList = nullptr;
    QPushButton* m_pQuit = nullptr;
};

// The lines of the list for a document; tabs separate the columns (tab stops
// at 10 and 80 dialog units).
std::vector<std::string> DocumentInfoLines(const CGyroluxDoc& doc);
