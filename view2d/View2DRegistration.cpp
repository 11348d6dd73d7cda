#include "view2d/View2DRegistration.h"

#include "app/Registry.h"
#include "document/DocumentHooks.h"
#include "document/GyroluxDoc.h"
#include "document/StatMapRecord.h"
#include "platform/QtDIBFilePrompt.h"
#include "resources/CommandIds.h"
#include "view2d/GyroluxView.h"
#include "view2d/OverlaySelectionDlg.h"

namespace {

void RefreshOverlayMapsDialog(CGyroluxDoc& doc, bool bCopyThresholds)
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
    doc.m_bShowMap1 = 1;
    pDlg->m_values.bMaps1 = 1;
    pDlg->UpdateData(false);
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
    r.AddMenuEntry({"&Analysis", ID_ANALYSIS_OVERLAY_MAPS, "Overlay maps...", "", kMenuFMR | kMenuVMR});
}
