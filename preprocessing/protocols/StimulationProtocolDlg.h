#pragma once
// CStimulationProtocolDlg: the modeless editor of a document's stimulation
// protocol, dialog 143 " Stimulation Protocol" with menu 229, opened by
// "Analysis > Stimulation protocol..." (32806). It lists the conditions with a
// colour swatch each (list 1797, labels editable), edits the selected
// condition's intervals in volumes or milliseconds (the panel behind
// "Intervals >>"), switches the unit, loads and saves .prt files, imports run
// logs and protocol tables, opens the options dialog (361) and the marking
// plot window (297). Every change goes straight into the document and is shown
// at once in every window that shows the protocol. Once a second the title
// tells whether intervals overlap (" Stimulation Protocol - OK" / "- NOT OK").
//
// One window per document: it is the document's m_pProtocolWindow and keeps
// the document in its "gyDocument" property, which the document clears before
// it closes the window. The values of the fields are a
// gy::StimulationProtocolWindowValues record; what each control does is a
// routine of ProtocolWindowValues.h. Controls carry their resource ids as
// object names.

#include "preprocessing/protocols/ProtocolWindowValues.h"
#include "view2d/plots/PlotHosts.h"

#include "platform/Hook.h"

#include <QDialog>
#include <QPointer>

#include <string>

class CGyroluxDoc;
class CProtocolNumberEdit;
class CProtocolPlotDlg;
class CStimulationProtocolDlg;
class QCheckBox;
class QColor;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QTimer;

// Ids of the window's menu 229.
enum : int {
    ID_PROTOCOL_LOAD = 32908,            // "&Load protocol..."
    ID_PROTOCOL_SAVE = 32909,            // "&Save protocol..."
    ID_PROTOCOL_IMPORT_TDAT = 32991,     // "Import IFIS TDAT file..."
    ID_PROTOCOL_IMPORT_TABLE = 32996,    // "Import table..."
    ID_PROTOCOL_PLOT_WINDOW = 32964,     // "Time course plot window..."
};

// The colour chooser of the protocol dialogs (fully expanded, preset with the
// colour); tests answer it through this hook when it is set.
extern GyHook<bool(QColor& color)> g_hookChooseProtocolColor;
bool ChooseProtocolColor(QWidget* parent, QColor& color);

// "Can not open .prt file !"
extern const char* const kPrtChooseError;

// The command "Analysis > Stimulation protocol...": a new window for the
// document, its m_pProtocolWindow, shown with the main window as parent.
// Returns the window (the open one when there is one already).
CStimulationProtocolDlg* OnStimulationProtocol(CGyroluxDoc& doc);
// Whether the command is offered: a functional project, or a volume with a
// linked VTC (VTC NrOfVolumes above 0), with no protocol window open.
bool CanOpenStimulationProtocol(const CGyroluxDoc& doc);

// The folder beside which a .prt is linked by its bare name: the FMR
// project's folder for functional projects, the loaded VTC's for volumes.
std::string ProtocolDataFolder(const CGyroluxDoc& doc);
// File > "&Load protocol...": "Can not open .prt file !" when there is no
// such file; otherwise the file chosen is read as chosen (never resolved as a
// stored name) and linked by its name relative to the document's
// ProtocolReferrer() (app/core/ReferencedFile.h). A file that is refused (no
// regular file, too large, not a protocol) leaves the protocol and its link
// as they were.
bool LoadProtocolPrt(CGyroluxDoc& doc, const std::string& path);
// File > "&Save protocol...": "Can not open .prt file !" when the folder takes
// no file; otherwise the protocol is written and linked as by the load.
// A file that is not written leaves the link as it was.
bool SaveProtocolPrt(CGyroluxDoc& doc, const std::string& path);

// Registers the command, its menu entry and the document's access to the window.
void RegisterStimulationProtocolWindow();

class CStimulationProtocolDlg : public QDialog, public gy::IPlotProtocolWindow {
    Q_OBJECT

public:
    explicit CStimulationProtocolDlg(CGyroluxDoc& doc, QWidget* pParent = nullptr);
    ~CStimulationProtocolDlg() override;

    // The document while the window works on it, else null.
    CGyroluxDoc* Document() const;

    gy::StimulationProtocolWindowValues m_values;

    // Rebuilds the list and every field from the document.
    void UpdateControls();
    // Makes every other window show the current protocol: the document's ROI
    // time-course windows that copied this protocol file, the open analysis
    // dialogs, the plot window.
    void UpdateViews();
    // 1 when no two intervals overlap, else 0.
    int CheckNoOverlap() const;
    // Runs the time shift dialog and moves the protocol; always 1.
    int ShiftProtocol();
    // Moves a protocol in volumes by `volumes` (the shift dialog's SHIFT).
    void ShiftProtocolBy(int volumes);

    // gy::IPlotProtocolWindow: the hover highlight of the plots.
    void HighlightConditionInterval(int condition, int intervalNumber) override;

    // ---- the controls' handlers (also for tests and scripts) ----
    void OnAddCondition();
    void OnInsertCondition();
    void OnDeleteCondition();
    void OnEditLabel();
    void OnEditColor();
    // End of a label edit of the selected condition: a non-empty text becomes
    // its name (cut to 255 characters with a message).
    void OnLabelEdited(const std::string& text);
    void OnSelectCondition(int condition);
    // A click into the list (after the selection followed it).
    void OnConditionClick(bool rightButton);
    void OnExperimentChanged(const std::string& text);
    void OnIntervalNumberChanged();
    void OnFromChanged();
    void OnToChanged();
    void OnFromSplitChanged();
    void OnToSplitChanged();
    void OnAddInterval();
    void OnDeleteInterval();
    void OnAddSet();
    void OnToggleIntervals();
    void OnVolumes();
    void OnMsecs();
    void OnOptions();
    void OnLoadProtocol();
    void OnSaveProtocol();
    void OnImportTdat();
    void OnImportTable();
    // Opens the plot window when none is open; returns it.
    CProtocolPlotDlg* OnPlotWindow();
    // The title after the overlap check (timer 1).
    void OnTimer();

    CProtocolPlotDlg* PlotWindow() const;
    bool IntervalsShown() const { return m_bIntervalsShown; }
    QListWidget* ConditionList() const { return m_pList; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void done(int result) override;

private:
    void BuildControls();
    void ShowFields();
    void TakeFields();
    void FillConditionList();
    void Refresh();
    void RefreshAndUpdateViews();
    void RefreshRepaintAndUpdateViews();
    // Takes the fields, runs an edit of the window's values on the document's
    // protocol and, when it changed something, refreshes (and updates the
    // other windows).
    void RunProtocolEdit(bool (*edit)(gy::StimulationProtocolWindowValues&, GyStimulationProtocol&),
                         bool updateViews);
    void ReleaseDocument();

    QPointer<CGyroluxDoc> m_pDocument;
    QPointer<CProtocolPlotDlg> m_pPlotWindow;
    bool m_bIntervalsShown = false;
    bool m_bFilling = false;
    QTimer* m_pTimer = nullptr;

    QListWidget* m_pList = nullptr;
    QLineEdit* m_pExperiment = nullptr;
    QWidget* m_pPanel = nullptr;
    QPushButton* m_pIntervalsButton = nullptr;
    QLineEdit* m_pIntervalCount = nullptr;
    CProtocolNumberEdit* m_pInterval = nullptr;
    CProtocolNumberEdit* m_pFrom = nullptr;
    CProtocolNumberEdit* m_pTo = nullptr;
    CProtocolNumberEdit* m_pFromVolume = nullptr;
    CProtocolNumberEdit* m_pFromOffset = nullptr;
    CProtocolNumberEdit* m_pToVolume = nullptr;
    CProtocolNumberEdit* m_pToOffset = nullptr;
    QCheckBox* m_pVolumes = nullptr;
    QCheckBox* m_pMsecs = nullptr;
    QLineEdit* m_pTR = nullptr;
    QLabel* m_pNoSplit = nullptr;
};
