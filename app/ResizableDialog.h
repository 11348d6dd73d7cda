#pragma once
// CResizableDialog: the base of the program's resizable dialogs. Each child
// control added with AddControl is anchored by two points given as percentages
// of the client area (its top-left and its bottom-right corner), so that when
// the user drags the size grip the controls move and stretch in proportion.
//
// Use: lay the controls out with absolute geometry (no QLayout on the dialog),
// call CResizableDialog::OnInitDialog() once they are in place (it records the
// opening size as the smallest size), then AddControl() once per control.

#include <QDialog>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>

#include <vector>

// An anchor point: percent of the client width and of the client height.
struct CResizableAnchor {
    int x;
    int y;
    friend bool operator==(const CResizableAnchor&, const CResizableAnchor&) = default;
};

inline constexpr CResizableAnchor TOP_LEFT{0, 0};
inline constexpr CResizableAnchor TOP_CENTER{50, 0};
inline constexpr CResizableAnchor TOP_RIGHT{100, 0};
inline constexpr CResizableAnchor MIDDLE_LEFT{0, 50};
inline constexpr CResizableAnchor MIDDLE_CENTER{50, 50};
inline constexpr CResizableAnchor MIDDLE_RIGHT{100, 50};
inline constexpr CResizableAnchor BOTTOM_LEFT{0, 100};
inline constexpr CResizableAnchor BOTTOM_CENTER{50, 100};
inline constexpr CResizableAnchor BOTTOM_RIGHT{100, 100};
inline constexpr CResizableAnchor NOANCHOR{-1, -1};

class CResizableDialog : public QDialog {
    Q_OBJECT

public:
    // Size types of OnSize.
    enum { SIZE_RESTORED = 0, SIZE_MINIMIZED = 1, SIZE_MAXIMIZED = 2, SIZE_MAXSHOW = 3, SIZE_MAXHIDE = 4 };

    // One anchored control.
    struct LayoutEntry {
        QPointer<QWidget> window;
        bool bListBox = false; // a list box
        bool bRefresh = false; // a static text or image, repainted at once after a move
        int tlAnchorX = 0, tlAnchorY = 0;
        int tlMarginX = 0, tlMarginY = 0;
        int brAnchorX = 0, brAnchorY = 0;
        int brMarginX = 0, brMarginY = 0;
    };

    explicit CResizableDialog(QWidget* parent = nullptr);
    // The dialog id becomes the dialog's object name.
    CResizableDialog(int nIDTemplate, QWidget* parent);
    ~CResizableDialog() override;

    // Adds a control; with NOANCHOR as bottom-right anchor the top-left anchor
    // is used for both corners (the control moves without stretching).
    void AddControl(QWidget* control, CResizableAnchor topLeft, CResizableAnchor bottomRight = NOANCHOR);
    void AddControl(QWidget* control, int tlx, int tly, int brx, int bry);

    // Records the opening size and the grip; derived dialogs call it first in
    // their own initialisation, after their controls have their geometry.
    virtual bool OnInitDialog();

    // Moves the anchored controls to the client size cx x cy; the size types
    // SIZE_MAXSHOW and SIZE_MAXHIDE (another window restored or maximised) are
    // ignored.
    void OnSize(int nType, int cx, int cy);

    const std::vector<LayoutEntry>& LayoutEntries() const { return m_listLayout; }

    // The placement text written to the profile: "left,top,right,bottom,show,flags".
    QString PlacementText() const;

    bool m_bShowGrip = true;
    bool m_bUseMaxTrack = false;
    bool m_bUseMinTrack = true;
    bool m_bUseMaxRect = false;
    bool m_bEnableSaveRestore = false;
    QString m_strSection;
    QString m_strEntry;
    bool m_bInitDone = false;
    int m_cxGrip = 0;
    int m_cyGrip = 0;
    QRect m_rcGrip;
    QSize m_sizeMinTrack;
    QSize m_sizeMaxTrack;
    QPoint m_ptMaxPos;
    QSize m_sizeMax;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void done(int result) override;

    // Writes the placement to the profile when m_bEnableSaveRestore is set.
    void OnDestroy();

private:
    void Init();
    void UpdateGripRect();
    void ApplyTrackLimits();

    std::vector<LayoutEntry> m_listLayout;
    bool m_bPlacementSaved = false;
};
