#include "view2d/View2DRegistration.h"

#include "app/Registry.h"
#include "document/DocumentHooks.h"
#include "document/GyroluxDoc.h"
#include "document/maps/StatMapRecord.h"
#include "platform/QtDIBFilePrompt.h"
#include "resources/CommandIds.h"
#include "view2d/display/DisplayDialogsRegistration.h"
#include "view2d/GyroluxView.h"
#include "view2d/display/OverlaySelectionDlg.h"
#include "view2d/timecourses/RegionTimeCourseWindows.h"

#include <QAction>

namespace {

void RefreshOverlayMapsDialog(CGyroluxDoc& doc, bool bCopyThresholds, int nMap)
{
    auto* pDlg = qobject_cast<COverlayStatisticalMapsDlg*>(doc.m_pOverlayMapsDlg.data());
    if (!pDlg)
        return;
    if (bCopyThresholds) {
        pDlg->m_values.fThresholdMin = doc.m_fMapThresholdMin;
        pDlg->m_values.fThresholdMax = doc.m_fMapThresholdMax;
        pDlg->m_values.nClusterSize = doc.m_nClusterSize;
    }
    if (doc.m_nMapType == gy::MapTypeLag)
        pDlg->SetRangeCaption(QStringLiteral("Max CrossCorr range"));
    else if (doc.m_nMapType == gy::MapTypeR)
        pDlg->SetRangeCaption(QStringLiteral("Correlation range"));
    else
        pDlg->SetRangeCaption(QStringLiteral("Confidence range"));
    pDlg->m_values.nLagMin = 0;
    pDlg->m_values.nLagMax = doc.m_nMapType == gy::MapTypeLag ? doc.m_nLags - 1 : 0;
    pDlg->EnableLagControls(doc.m_nMapType == gy::MapTypeLag);
    switch (nMap) {
    case 2:
        doc.m_bShowMap2 = 1;
        pDlg->m_values.bMaps2 = 1;
        break;
    case 3:
        doc.m_bShowMap3 = 1;
        pDlg->m_values.bMaps3 = 1;
        break;
    case 4:
        doc.m_bShowMap4 = 1;
        pDlg->m_values.bMaps4 = 1;
        break;
    default:
        doc.m_bShowMap1 = 1;
        pDlg->m_values.bMaps1 = 1;
        break;
    }
    pDlg->UpdateData(false);
}

// The map file commands of the dialog's menu that reach the document's
// handlers ("Add 3D map..." has none and stays disabled).
const int kDialogMapCommands[] = {ID_MAPS_LOAD_2D,       ID_MAPS_ADD_2D,
                                  ID_MAPS_SAVE_2D,       ID_MAPS_LOAD_3D,
                                  ID_MAPS_SAVE_3D,       ID_MAPS_LOAD_SPM_ANALYZE_3D,
                                  ID_MAPS_LOAD_ANALYZE_2D, ID_MAPS_LOAD_NO_HEADER_2D};

// Each command of the dialog's menu enabled as the document's update handler says.
void UpdateDialogMapCommands(COverlayStatisticalMapsDlg& dlg, CGyroluxDoc& doc)
{
    for (int id : kDialogMapCommands) {
        QAction* a = dlg.CommandAction(id);
        if (!a)
            continue;
        CCmdUI ui(id);
        a->setEnabled(GyRegistry().UpdateDocumentCommand(doc, ui) ? ui.m_bEnabled : true);
    }
}

// The dialog's own "Load 3D map...": the dialog's values are taken, the
// document loads the map with its file prompt, and the dialog shows the
// loaded map's thresholds and cluster size.
void OnDialogLoad3DMap(COverlayStatisticalMapsDlg& dlg, CGyroluxDoc& doc)
{
    dlg.UpdateData(true);
    doc.Load3DMap(std::string());
    dlg.m_values.fThresholdMin = doc.m_fMapThresholdMin;
    dlg.m_values.fThresholdMax = doc.m_fMapThresholdMax;
    dlg.m_values.nClusterSize = doc.m_nClusterSize;
    dlg.UpdateData(false);
}

void ConnectDialogMapCommands(COverlayStatisticalMapsDlg& dlg, CGyroluxDoc& doc)
{
    auto handler = [&dlg, &doc](void (*run)(CGyroluxDoc&)) {
        return [&dlg, &doc, run] {
            run(doc);
            UpdateDialogMapCommands(dlg, doc);
        };
    };
    dlg.SetCommandHandler(ID_MAPS_LOAD_2D, handler([](CGyroluxDoc& d) { d.OnLoad2DMap(); }));
    dlg.SetCommandHandler(ID_MAPS_ADD_2D, handler([](CGyroluxDoc& d) { d.OnAdd2DMap(); }));
    dlg.SetCommandHandler(ID_MAPS_SAVE_2D, handler([](CGyroluxDoc& d) { d.OnSave2DMap(); }));
    dlg.SetCommandHandler(ID_MAPS_SAVE_3D, handler([](CGyroluxDoc& d) { d.OnSave3DMap(); }));
    dlg.SetCommandHandler(ID_MAPS_LOAD_SPM_ANALYZE_3D, handler([](CGyroluxDoc& d) { d.OnLoadSPMAnalyze3DMap(); }));
    dlg.SetCommandHandler(ID_MAPS_LOAD_ANALYZE_2D, handler([](CGyroluxDoc& d) { d.OnLoadAnalyze2DMap(); }));
    dlg.SetCommandHandler(ID_MAPS_LOAD_NO_HEADER_2D, handler([](CGyroluxDoc& d) { d.OnLoadNoHeader2DMap(); }));
    dlg.SetCommandHandler(ID_MAPS_LOAD_3D, [&dlg, &doc] {
        OnDialogLoad3DMap(dlg, doc);
        UpdateDialogMapCommands(dlg, doc);
    });
    UpdateDialogMapCommands(dlg, doc);
}

}  // namespace

void OnOverlayMaps(CGyroluxDoc& doc)
{
    IDocumentView* pView = doc.GetView();
    COverlayStatisticalMapsDlg dlg(&doc, pView ? pView->ViewWidget() : nullptr);
    OverlayMapsValues& v = dlg.m_values;
    v.fThresholdMin = doc.m_fMapThresholdMin;
    v.fThresholdMax = doc.m_fMapThresholdMax;
    v.nClusterSize = doc.m_nClusterSize;
    v.bPositive = doc.m_bShowPositive;
    v.bNegative = doc.m_bShowNegative;
    v.bMaps1 = doc.m_bShowMap1;
    v.bMaps2 = doc.m_bShowMap2;
    v.bMaps3 = doc.m_bShowMap3;
    v.bMaps4 = doc.m_bShowMap4;
    v.bShowClusterBorders3D = doc.m_bShowClusterBorders3D;
    v.bCorrelationValues = doc.m_bLagShowCorrelation ? 1 : 0;
    v.bLagValues = doc.m_bLagShowCorrelation ? 0 : 1;
    const bool lagMap = doc.m_nMapType == gy::MapTypeLag || doc.m_nByteMapMode == 2;
    if (lagMap) {
        v.nLagMin = 0;
        v.nLagMax = doc.m_nLags - 1;
    }
    ConnectDialogMapCommands(dlg, doc);
    doc.m_pOverlayMapsDlg = &dlg;
    const int result = dlg.DoModal();
    doc.m_pOverlayMapsDlg = nullptr;
    if (result != 1)
        return;
    doc.ApplyOverlayMapsValues(dlg.m_values);
}

void RegisterView2D()
{
    InstallQtDIBFilePrompt();
    g_hookRefreshOverlayMapsDialog.Set(RefreshOverlayMapsDialog);
    RegisterRegionTimeCourses();

    CRegistry& r = GyRegistry();
    r.AddDocumentCommand(
        ID_ANALYSIS_OVERLAY_MAPS,
        [](CDocument& d) {
            if (CGyroluxDoc* doc = AsGyroluxDoc(&d))
                OnOverlayMaps(*doc);
        },
        [](CDocument& d, CCmdUI& ui) {
            CGyroluxDoc* doc = AsGyroluxDoc(&d);
            ui.Enable(doc && (doc->IsFMR() || doc->IsVMR()));
        });
    r.AddMenuEntry({"&Analysis", ID_ANALYSIS_OVERLAY_MAPS, "&Overlay maps...", "", kMenuFMR | kMenuVMR, 0, ""});
    RegisterDisplayDialogs();
}
