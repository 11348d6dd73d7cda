/*
 * Turns a reference time course into correlation maps of a document. The menu command runs the
 * modal dialog, RunCorrelationMaps copies the accepted values into the document, and
 * ComputeCorrelationMaps reads them back from there, builds one engine and passes it as block
 * evaluator to ComputeFunctionalMap. The document therefore carries the settings between the steps
 * and must be filled before the computation starts. Degrees of freedom and display thresholds are
 * set only once a map has been made.
 */
#include "statistics/maps/CorrelationMaps.h"

#include "document/GyroluxDoc.h"
#include "document/maps/StatMapRecord.h"
#include "platform/MessageBox.h"
#include "platform/WaitCursor.h"
#include "statistics/maps/CorrelationMapEngine.h"
#include "statistics/maps/LinearCorrelationDlg.h"
#include "statistics/maps/MapComputation.h"
#include "statistics/maps/ProtocolWindowAccess.h"

#include <QPointer>

const char* const kTooFewReferencePoints =
    "ERROR: The reference time course selects fewer than 3 time points (volumes with a value).\n"
    "Please set the reference before computing correlation maps.";

bool LinearCorrelationValues::Validate(std::string& message) const
{
    if (gy::ReferenceValueCount(reference) < gy::kMinCorrelationPoints) {
        message = kTooFewReferencePoints;
        return false;
    }
    return true;
}

bool CanComputeFunctionalMaps(const CGyroluxDoc& doc)
{
    return gy::HasFunctionalTimeCourses(doc);
}

bool ComputeCorrelationMaps(CGyroluxDoc& doc, int threads)
{
    const int N = gy::FunctionalTimePoints(doc);
    // A short reference grows by entries without a value, so that N entries can be read from
    // data(); of a longer one only the first N are passed on.
    if (static_cast<int>(doc.m_pReferenceTC.size()) < N)
        doc.m_pReferenceTC.resize(static_cast<std::size_t>(N));
    gy::CorrelationReference reference = gy::SelectReferencePoints(doc.m_pReferenceTC.data(), N);
    // A reference that selects too few points gives no correlation.
    if (reference.Count() < gy::kMinCorrelationPoints) {
        GyErrorBox(kTooFewReferencePoints);
        return false;
    }
    // Taken before the reference is moved into the engine, after which it must not be read here.
    const int points = reference.Count();

    gy::CorrelationMapSettings settings;
    settings.rankOrder = doc.m_bRankOrder != 0;
    settings.lagSearch = doc.m_bCrossCorrelation != 0;
    // The dialog's initial lag count of 0 becomes 1, so that lag 0 is still evaluated.
    settings.lags = std::max(1, doc.m_nLags);
    settings.intensityThreshold = doc.m_nIntensityThreshold;
    // Must follow the same IsFMR() test as ComputeFunctionalMap, or the values would be stored in
    // the encoding of the other kind of map.
    settings.encoding = doc.IsFMR() ? gy::CorrelationEncoding::Slice2D : gy::CorrelationEncoding::Volume3D;
    const gy::CorrelationMapEngine engine(std::move(reference), settings);
    const int mapType = settings.lagSearch ? gy::MapTypeLag : gy::MapTypeR;

    {
        GyWaitCursor wait;
        const bool made = gy::ComputeFunctionalMap(
            doc,
            [&engine, threads](const std::uint16_t* courses, std::size_t n, int volumes, float* out) {
                engine.EvaluateBlock(courses, n, volumes, out, threads);
            },
            mapType, 1, "<CORRELATION>");
        if (!made)
            return false;
    }
    gy::ResetMapSettingsForNewMap(doc);
    gy::MapComputationEnd end;
    end.mapType = mapType;
    // This is the number of selected volumes, not N: with 200 volumes of which 20 have no value it
    // is 180.
    end.df1 = points;
    end.df2 = 0;
    end.lower = 0.4f;
    end.upper = 0.8f;
    // 0 tells FinishMapComputation to leave the document's lag range alone.
    end.lags = settings.lagSearch ? settings.lags : 0;
    end.keepReferenceName = true;
    gy::FinishMapComputation(doc, end);
    doc.SetMapsUnsaved(true);
    return true;
}

bool RunCorrelationMaps(CGyroluxDoc& doc, const LinearCorrelationValues& values)
{
    std::string message;
    // Checked before the document is touched, so a refused reference leaves its settings as they
    // were.
    if (!values.Validate(message)) {
        GyErrorBox(message);
        return false;
    }
    doc.m_bCrossCorrelation = values.bLagSearch;
    doc.m_nLags = std::max(1, values.nLags);
    doc.m_nIntensityThreshold = values.nIntensityThreshold;
    doc.m_pReferenceTC = values.reference;
    return ComputeCorrelationMaps(doc);
}

void OnComputeCorrelationMaps(CGyroluxDoc& doc, bool rankOrder)
{
    // Set before the dialog is built, whose constructor takes its caption from it;
    // RunCorrelationMaps does not copy it, so it also stays set after Cancel.
    doc.m_bRankOrder = rankOrder ? 1 : 0;
    const int N = gy::FunctionalTimePoints(doc);
    if (N <= 0)
        return;
    doc.m_strReferenceName = "<untitled>";
    const bool reopen = gy::CloseProtocolWindowForDialog(doc);

    CLinearCorrelationDlg dlg(doc, N, doc.GetViewWidget());
    dlg.m_values.bReopenProtocolWindow = reopen ? 1 : 0;
    // The pointer refers to a local object and must be cleared as soon as the modal run ends.
    doc.m_pCorrelationDlg = &dlg;
    const int result = dlg.DoModal();
    doc.m_pCorrelationDlg = nullptr;
    if (result != 1)
        return;
    RunCorrelationMaps(doc, dlg.m_values);
}
