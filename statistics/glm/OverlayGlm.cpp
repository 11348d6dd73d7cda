/*
 * Moves overlay settings between the document and a plain value record, and starts the map
 * computation. The command fills the record from the document, hands it to the modal dialog and
 * writes it back after IDOK; any other result returns before that step. ApplyOverlayGLM needs no
 * window, so a caller can pass a record of its own.
 */
#include "statistics/glm/OverlayGlm.h"

#include "app/core/Settings.h"
#include "document/GyroluxDoc.h"
#include "statistics/glm/ContrastTable.h"
#include "statistics/glm/GlmDocument.h"
#include "statistics/glm/OverlayGLMDlg.h"

#include <algorithm>


namespace gy {

bool CanOverlayGLM(const CGyroluxDoc& doc)
{
    return doc.IsFMR() || doc.IsVMR();
}

OverlayGlmValues OverlayGlmValuesOfDocument(const CGyroluxDoc& doc)
{
    const GlmOverlayOptions& o = doc.m_GLM.overlay;
    OverlayGlmValues v;
    v.twoSet = o.twoSetContribution;
    v.positive = true;
    v.negative = o.negativeBetas;
    v.extremeValuesThreshold = o.extremeValuesThreshold;
    v.showSignificance = o.showSignificance;
    v.significanceP = o.significanceP;
    v.interpolation = doc.m_bInterpolateGLMVMPs != 0;
    v.linearFunction = o.contrastAsLinearFunction;
    return v;
}

bool ApplyOverlayGLM(CGyroluxDoc& doc, const OverlayGlmValues& v)
{
    GlmOverlayOptions& o = doc.m_GLM.overlay;
    o.positiveBetas = v.positive;
    o.negativeBetas = v.negative;
    doc.m_bNegativeBetaContribs = v.negative ? 1 : 0;
    g_bNegativeBetaContribsState = v.negative ? 1 : 0;
    o.contrastAsLinearFunction = v.linearFunction;
    doc.m_bInterpolateGLMVMPs = v.interpolation ? 1 : 0;
    o.extremeValuesThreshold = std::clamp(v.extremeValuesThreshold, 0.0f, 1.0f);
    o.showSignificance = v.showSignificance;
    o.conjunction = v.conjunction;
    o.significanceP = v.significanceP;
    o.randomEffects = v.randomEffects;
    ContrastTable& table = doc.m_GLM.contrasts;
    // The number is 1-based, so 3 selects index 2, while 0 keeps the current index. It counts
    // contrasts that may be empty, so it must be used before the removal below shifts positions.
    if (v.contrastNumber >= 1 && v.contrastNumber <= table.nContrasts)
        table.current = v.contrastNumber - 1;
    RemoveEmptyContrasts(table);
    // The options written above stay in the document even on this return. The clamp below also
    // needs at least one contrast, since its upper bound would otherwise be -1.
    if (table.nContrasts <= 0)
        return false;
    table.current = std::clamp(table.current, 0, table.nContrasts - 1);
    if (table.nContrasts == 1)
        o.conjunction = false;
    return ComputeGLMMaps(doc);
}

void OnAnalysisOverlayGeneralLinearModel(CGyroluxDoc& doc)
{
    // Runs before the dialog opens, so Cancel does not undo it.
    if (doc.m_bICALoaded) {
        ClearGLM(doc, true);
        doc.m_bICALoaded = 0;
    }
    COverlayGLMDlg dlg(doc, doc.GetViewWidget());
    dlg.m_values = OverlayGlmValuesOfDocument(doc);
    if (dlg.DoModal() != IDOK)
        return;
    ApplyOverlayGLM(doc, dlg.m_values);
}

}  // namespace gy
