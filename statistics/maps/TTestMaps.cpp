/*
 * Connects the t-test dialog, the document and the map engine. A command resets the test settings
 * in the document, runs the dialog modally and, on OK, computes the map from what the document
 * then holds. Loading and saving go through the same document fields, while the segment and shift
 * sizes live in the dialog, found through m_pTTestDlg while it is open. The document must
 * therefore be up to date before a map is computed or a file written.
 */
#include "statistics/maps/TTestMaps.h"

#include "app/FileDialogEx.h"
#include "document/GyroluxDoc.h"
#include "document/maps/StatMapRecord.h"
#include "platform/MessageBox.h"
#include "platform/WaitCursor.h"
#include "statistics/maps/MapComputation.h"
#include "statistics/maps/ProtocolWindowAccess.h"
#include "statistics/maps/TTestDlg.h"
#include "statistics/maps/TTestFile.h"
#include "statistics/maps/TTestMapEngine.h"

#include <algorithm>
#include <climits>

bool TTestDialogValues::Validate(std::string& message) const
{
    if (nSegmentSize < 2 || nSegmentSize > 100000) {
        message = "Please enter an integer between 2 and 100000.";
        return false;
    }
    return true;
}

bool ComputeTTestMaps(CGyroluxDoc& doc, int threads)
{
    const int N = gy::FunctionalTimePoints(doc);
    if (N <= 0)
        return false;
    gy::TTestMapSettings settings;
    settings.ks = doc.m_bKSTest != 0;
    settings.threshold1 = doc.m_fTTestThreshold1;
    settings.threshold2 = doc.m_fTTestThreshold2;
    settings.intensityThreshold = doc.m_nIntensityThreshold;
    const gy::TTestMapEngine engine(gy::MakeTTestGroups(doc.m_aTTestIntervals, N), settings);
    const int tests = engine.Tests();
    // The map holds every course's Welch test as a t on N1 + N2 - 2 degrees
    // of freedom (TTestMapEngine.h); two tests make a map of no one test.
    const int df1 = tests == 1 && !settings.ks
                        ? gy::TTestMapDegrees(engine.Groups().g[0][0].size(), engine.Groups().g[0][1].size())
                        : 0;
    // Summed rather than assigned in the callback, so that the count holds for the whole map if
    // the callback runs for several blocks. It is capped at INT_MAX when stored as an int.
    std::size_t tested = 0;
    {
        GyWaitCursor wait;
        const bool made = gy::ComputeFunctionalMap(
            doc,
            [&engine, threads, &tested](const std::uint16_t* courses, std::size_t n, int volumes, float* out) {
                engine.EvaluateBlock(courses, n, volumes, out, threads);
                tested += gy::CountMapValues(out, n);
            },
            gy::MapTypeT, 0, settings.ks ? "<KS-TEST>" : "<T-TEST>");
        // Leaving here skips FinishMapComputation and the unsaved mark, so a failed run is not
        // recorded as a new map.
        if (!made)
            return false;
    }
    gy::MapComputationEnd end;
    end.mapType = gy::MapTypeT;
    end.df1 = df1;
    end.df2 = 0;
    // A voxel with a value was tested: the number of the corrected p.
    end.comparisons = df1 > 0 ? static_cast<int>(std::min<std::size_t>(tested, INT_MAX)) : 0;
    // D cannot exceed 1, so the bounds for t would lie above any value of a Kolmogorov-Smirnov
    // map.
    end.lower = settings.ks ? 0.4f : 4.0f;
    end.upper = settings.ks ? 0.8f : 8.0f;
    gy::FinishMapComputation(doc, end);
    doc.SetMapsUnsaved(true);
    return true;
}

bool RunTTestMaps(CGyroluxDoc& doc, const TTestDialogValues& values)
{
    // ComputeTTestMaps reads the threshold from the document, not from the dialog's values, so it
    // has to be stored first.
    doc.m_nIntensityThreshold = values.nIntensityThreshold;
    gy::ResetMapSettingsForNewMap(doc);
    return ComputeTTestMaps(doc);
}

void OnComputeTTestMaps(CGyroluxDoc& doc, bool kolmogorovSmirnov)
{
    doc.m_bKSTest = kolmogorovSmirnov ? 1 : 0;
    // Each start of the command puts the thresholds back to these values; a file loaded while the
    // dialog is open can replace them. At 0, the first threshold lets any statistic of test 1
    // pass.
    doc.m_fTTestThreshold1 = 0.0f;
    doc.m_fTTestThreshold2 = 0.1f;
    const int N = gy::FunctionalTimePoints(doc);
    if (N <= 0)
        return;
    const bool reopen = gy::CloseProtocolWindowForDialog(doc);
    CTTestDlg dlg(doc, N, doc.GetViewWidget());
    dlg.m_values.bReopenProtocolWindow = reopen ? 1 : 0;
    // The load and save routines find the open dialog through this pointer. The dialog is a local
    // object, so the pointer is cleared as soon as DoModal returns, before any return from this
    // function.
    doc.m_pTTestDlg = &dlg;
    const int result = dlg.DoModal();
    doc.m_pTTestDlg = nullptr;
    if (result != IDOK)
        return;
    RunTTestMaps(doc, dlg.m_values);
}

namespace {

const char* const kTTestFilter = "t-test files (*.ttf)|*.ttf||";

void TTestFileMessage(const std::string& message)
{
    // Compares the text, not the pointer: a file that does not open gets an information box, a
    // refused content an error box.
    if (message == gy::kTTestFileOpenError)
        GyMessageBox(message, MB_OK | MB_ICONINFORMATION);
    else
        GyErrorBox(message);
}

}  // namespace

bool LoadTTestFile(CGyroluxDoc& doc, const std::string& path)
{
    // The file is read into a local record, and the document is touched only after the whole read
    // has succeeded.
    gy::TTestFileData data;
    std::string message;
    if (!gy::ReadTTestFile(path, gy::FunctionalTimePoints(doc), data, message)) {
        TTestFileMessage(message);
        return false;
    }
    for (int k = 0; k < 4; ++k)
        doc.m_aTTestIntervals[k] = data.lists[k];
    doc.m_fTTestThreshold1 = data.threshold1;
    doc.m_fTTestThreshold2 = data.threshold2;
    // Without an open dialog the cast gives null and the file's two sizes are dropped. With one,
    // the document's lists must already be replaced, since the dialog takes its lists from there.
    if (auto* dlg = qobject_cast<CTTestDlg*>(doc.m_pTTestDlg.data())) {
        dlg->UpdateHostData(true);
        dlg->m_values.nSegmentSize = data.segmentSize;
        dlg->m_values.nShiftSize = data.shiftSize;
        dlg->LoadListsFromDocument();
        dlg->UpdateHostData(false);
        dlg->OnRedraw();
    }
    return true;
}

bool SaveTTestFile(CGyroluxDoc& doc, const std::string& path)
{
    auto* dlg = qobject_cast<CTTestDlg*>(doc.m_pTTestDlg.data());
    // StoreListsInDocument has to succeed before the lists are copied below, or the file would get
    // the document's older lists.
    if (!dlg || !dlg->StoreListsInDocument())
        return false;
    gy::TTestFileData data;
    for (int k = 0; k < 4; ++k)
        data.lists[k] = doc.m_aTTestIntervals[k];
    data.threshold1 = doc.m_fTTestThreshold1;
    data.threshold2 = doc.m_fTTestThreshold2;
    data.segmentSize = dlg->m_values.nSegmentSize;
    data.shiftSize = dlg->m_values.nShiftSize;
    std::string message;
    if (!gy::WriteTTestFile(path, data, message)) {
        TTestFileMessage(message);
        return false;
    }
    return true;
}

void OnLoadTTest(CGyroluxDoc& doc)
{
    CFileDialogEx prompt(true, "ttf", "", OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, kTTestFilter, doc.m_pTTestDlg.data());
    // LoadTTestFile has already shown its message on failure, so its result is not needed here.
    if (prompt.DoModal() == IDOK)
        LoadTTestFile(doc, prompt.GetPathName());
}

void OnSaveTTest(CGyroluxDoc& doc)
{
    CFileDialogEx prompt(false, "ttf", "", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, kTTestFilter, doc.m_pTTestDlg.data());
    if (prompt.DoModal() == IDOK)
        SaveTTestFile(doc, prompt.GetPathName());
}
