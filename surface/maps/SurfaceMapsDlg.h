#pragma once
// CSurfaceMapsDlg (dialog 398, "Surface Maps", menu 399): the surface maps
// of the surface window's current mesh in a list with check boxes (a ticked
// row is a shown map), the settings of the selected map, Create, Smooth,
// Delete all, Set values, Update SRF, and .smp load, add and save. The
// dialog binds its controls to m_values (SurfaceMapsValues.h); the map
// operations are the window's.

#include "surface/maps/SurfaceMapsValues.h"

#include <QDialog>
#include <QPointer>

#include <string>

class COpenGLView;
class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class QColor;
struct SurfaceMapSet;

class CSurfaceMapsDlg : public QDialog {
    Q_OBJECT

public:
    enum Id {
        kDialog = 398,
        kMenu = 399,
        kLoadMaps = 32965,
        kAddMaps = 32981,
        kSaveMaps = 32966,
        kList = 1163,
        kCreateSMP = 2302,
        kClusterThreshold = 2303,
        kMinimum = 2304,
        kMaximum = 2305,
        kLagValues = 2306,
        kCorrelationValues = 2307,
        kLagRangeMin = 2308,
        kLagRangeMax = 2309,
        kRepeatValue = 2310,
        kRangeGroup = 2311,
        kLags = 2312,
        kSignificance = 2313,
        kUpdateImmediately = 2314,
        kUpdateSRF = 2315,
        kUpdateSRFImmediately = 2416,
        kOptions = 2446,
        kDeleteAll = 2450,
        kSetValues = 2506,
        kMapName = 2507,
        kMaxColor = 2508,
        kMinColor = 2509,
        kTransparentColorFactor = 2510,
        kLagsCircular = 2013,
        kUseSMPColors = 2000,
        kUseLUTColors = 1050,
        kClusterEnable = 1067,
        kSmoothSMP = 1927,
    };

    explicit CSurfaceMapsDlg(COpenGLView& view, QWidget* pParent = nullptr);

    // IDOK or IDCANCEL ("Quit").
    int DoModal();
    // Controls to values (false after a message when an entry is no number
    // and quiet is not set) or values to controls.
    bool UpdateData(bool bSaveAndValidate, bool quiet = false);

    // The dialog's commands (the menu's file commands take the chosen path).
    void LoadFile(const std::string& path);
    void AddFile(const std::string& path);
    void SaveFile(const std::string& path);
    void OnCreateSMP();
    void OnSmoothSMP();
    void OnUpdateSRF();
    void OnDeleteAll();
    void OnSetValues();
    void OnOptions();
    void OnOK();
    // A colour taken for the minimum or maximum colour button.
    void TakeColor(bool maximum, const QColor& color);

    // The row that is selected and has the focus, or -1.
    int FocusedRow() const;
    // Selects and focuses a row and loads its map (a click on the row).
    void SelectRow(int row);
    // Ticks or clears a row (a click on its check box).
    void SetRowChecked(int row, bool checked);

    SurfaceMapsDialogValues m_values;

private:
    SurfaceMapSet* Maps() const;
    void FillList();
    void UpdateRow(int row);
    void UpdateEnabling();
    void LoadRow(int row);
    void RepaintColorButtons();
    void Apply(bool updateSRF = true);
    void UpdateSRFIfImmediate();
    void OnRowClicked(QTreeWidgetItem* item);
    void OnColorButton(bool maximum);
    void OnEditChanged(int id, const QString& text);

    QPointer<COpenGLView> m_pView;
    QTreeWidget* m_pList = nullptr;
    QGroupBox* m_pRangeGroup = nullptr;
    QLineEdit *m_pClusterThreshold = nullptr, *m_pMinimum = nullptr, *m_pMaximum = nullptr, *m_pLagMin = nullptr,
              *m_pLagMax = nullptr, *m_pRepeat = nullptr, *m_pMapName = nullptr, *m_pTransparent = nullptr;
    QCheckBox *m_pClusterEnable = nullptr, *m_pLagValues = nullptr, *m_pCorrelationValues = nullptr,
              *m_pLagsCircular = nullptr, *m_pLags = nullptr, *m_pSignificance = nullptr,
              *m_pUpdateImmediately = nullptr, *m_pUseSMPColors = nullptr, *m_pUseLUTColors = nullptr,
              *m_pUpdateSRFImmediately = nullptr;
    QPushButton *m_pMinColor = nullptr, *m_pMaxColor = nullptr, *m_pOptions = nullptr;
    bool m_bCheckToggled = false;
    bool m_bFilling = false;
    int m_nLoadedRow = -1;
};
