#pragma once
// CViewpointSettingsDlg (dialog 334, "Viewpoint Settings"): the surface
// window's viewpoint by numbers, by sliders and by six preset views, and the
// projection switch. Every change goes into the window's values at once and
// is applied (the projection reloaded, the trackball set from the angles)
// and drawn through the callback its opener gives.

#include <QDialog>
#include <QPixmap>

#include <functional>

class QCheckBox;
class QLineEdit;
class QPainter;
class QSlider;
class SurfaceModel;

class CViewpointSettingsDlg : public QDialog {
    Q_OBJECT

public:
    enum Id { kDialog = 334 };

    // applyAndRedraw: ApplyViewpoint and Redraw on the window.
    CViewpointSettingsDlg(SurfaceModel& model, std::function<void()> applyAndRedraw, QWidget* pParent = nullptr);

    // Copies the window's values into the dialog; with withText writes the
    // six edits ("%6.0f"); always sets the sliders.
    void UpdateControls(bool withText);
    void OnPreset(int preset);
    void OnPerspective();
    void OnSliderMoved(int row, int position);
    void OnEditChanged(int row);

    // The picture of a preset button (a small head seen from that side),
    // 32 x 32 logical pixels at `ratio` device pixels per logical pixel.
    static QPixmap PresetPicture(int preset, qreal ratio = 1.0);
    static void DrawPresetPicture(QPainter& p, int preset);

    // "Quit": the values are applied already; a field that holds no number
    // (its text was not taken) is refused and the dialog stays open.
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Apply();

    SurfaceModel& m_model;
    std::function<void()> m_applyAndRedraw;
    QLineEdit* m_pEdits[6] = {};
    QSlider* m_pSliders[6] = {};
    QCheckBox* m_pPerspective = nullptr;
    float m_afValues[6] = {};
    int m_bPerspective = 0;
    bool m_bPlaced = false;
};
