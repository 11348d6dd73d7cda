#include "volume/transforms/VolumeRealignmentRun.h"

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "app/RunInputBlocker.h"
#include "app/core/Settings.h"
#include "document/GyroluxDoc.h"
#include "platform/DIB.h"
#include "platform/MessageBox.h"
#include "platform/SideThread.h"
#include "view2d/GyroluxView.h"
#include "volume/tools/3DPropertySheet.h"

using namespace gy;

namespace {

PictureBuffer8 RealignmentBitmapOf(CDIB* dib)
{
    PictureBuffer8 p;
    if (!dib || dib->GetWidth() <= 0 || dib->GetHeight() <= 0 || !dib->GetPixelAddress(0, 0))
        return p;
    p.top = dib->GetPixelAddress(0, 0);
    p.width = dib->GetWidth();
    p.height = dib->GetHeight();
    p.stride = p.height > 1 ? dib->GetPixelAddress(0, 1) - p.top : p.width;
    return p;
}

RealignSampler SamplerOf(const CGyroluxDoc& doc)
{
    if (doc.m_bSincInterpolation)
        return RealignSampler::Sinc;
    if (doc.m_bTrilinearInterpolation)
        return RealignSampler::Trilinear;
    return RealignSampler::NearestNeighbour;
}

}  // namespace

std::string RealignLogPath(const CGyroluxDoc& doc)
{
    std::filesystem::path folder = doc.m_strProjectFolder;
    if (folder.empty() && !doc.m_strFMRPath.empty())
        folder = std::filesystem::path(doc.m_strFMRPath).parent_path();
    if (folder.empty())
        folder = std::filesystem::current_path();
    return (folder / kRealignLogName).string();
}

RealignOutcome RunVolumeRealignment(CGyroluxDoc& doc, CGyroluxView* pView, const RealignRunHooks& hooks)
{
    RealignOutcome none;
    none.pose = {doc.m_fCursorX, doc.m_fCursorY, doc.m_fCursorZ, doc.m_fAngleTraSag, doc.m_fAngleSagCor,
                 doc.m_fAngleTraCor};
    if (!doc.m_pVMRData || !doc.m_pSecondaryVMR)
        return none;
    if (C3DPropertySheet* sheet = VolumeToolsSheet(doc))
        sheet->ApplyToDocument(true);

    const int a = doc.m_nDimX, b = doc.m_nDimY, c = doc.m_nDimZ;
    const RealignVolume volume{doc.m_pVMRData, a, b, c};
    const RealignVolume reference{doc.m_pSecondaryVMR, a, b, doc.m_nSecondaryDimZ > 0 ? doc.m_nSecondaryDimZ : c};
    const RealignPose start = none.pose;

    // The run draws into a picture of its own in the unzoomed 2 x 2 layout;
    // the user-interface thread puts its lower quadrant into the view.
    const int m = std::max(a, b);
    const bool tarvix = g_bTarvixArrangement != 0;
    std::vector<std::uint8_t> own(static_cast<std::size_t>(2 * m) * static_cast<std::size_t>(2 * m), 0);
    PictureBuffer8 ownPicture{own.data(), 2 * m, 2 * m, 2 * m};
    QPointer<CGyroluxView> view = pView;
    const PictureBuffer8 viewBitmap = view ? RealignmentBitmapOf(view->GetBuffer()) : PictureBuffer8{};
    if (viewBitmap.Valid() && viewBitmap.width == 2 * m && viewBitmap.height == 2 * m)
        for (int y = 0; y < 2 * m; ++y)
            std::copy(viewBitmap.Row(y), viewBitmap.Row(y) + 2 * m, ownPicture.Row(y));

    std::atomic<bool> cancel{false};
    std::mutex mutex;
    std::condition_variable shown;
    bool pending = false;
    bool gone = false;  // the user-interface side no longer answers

    QObject receiver;  // lives on the user-interface thread
    auto showSlice = [&] {
        if (view) {
            const PictureBuffer8 target = RealignmentBitmapOf(view->GetBuffer());
            if (target.Valid()) {
                PictureBuffer8 quadrant = ownPicture;
                quadrant.top = ownPicture.Row(m) + (tarvix ? 0 : m);
                quadrant.width = quadrant.height = m;
                StretchPicture(quadrant, target, RenderedQuadrant(target.width, target.height, tarvix));
            }
            view->OnDraw(nullptr);
        }
        if (hooks.sliceShown)
            hooks.sliceShown();
    };

    RealignDisplay display;
    display.target = ownPicture;
    display.showTra = doc.m_bShowTra != 0;
    display.showSag = doc.m_bShowSag != 0;
    display.showCor = doc.m_bShowCor != 0;
    display.tarvixArrangement = tarvix;
    display.sliceShown = [&] {
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (gone)
                return;
            pending = true;
        }
        QMetaObject::invokeMethod(
            &receiver,
            [&] {
                showSlice();
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    pending = false;
                }
                shown.notify_all();
            },
            Qt::QueuedConnection);
        std::unique_lock<std::mutex> lock(mutex);
        shown.wait(lock, [&] { return !pending || gone; });
    };

    RealignOptions options;
    options.sampler = SamplerOf(doc);
    options.sincRadius = doc.m_nSincRadius;
    options.logPath = RealignLogPath(doc);
    options.cancel = &cancel;
    options.display = &display;

    RealignOutcome outcome = none;
    QEventLoop loop;
    CRunInputBlocker blocker(cancel);
    std::thread worker;
    std::string noThread;
    // The run waits for this thread to show its slices: it needs a thread of
    // its own, or it does not run.
    if (!gy::TryStartThread(
            worker,
            [&] {
                try {
                    outcome = AlignVolumes(volume, reference, start, options);
                } catch (...) {
                    outcome = none;
                    outcome.message = "Insufficient memory!";
                }
                QMetaObject::invokeMethod(&receiver, [&loop] { loop.quit(); }, Qt::QueuedConnection);
            },
            noThread)) {
        outcome.message = "ERROR: The realignment did not run: " + noThread +
                          ". Close other documents or programs and try again.";
        GyMessageBox(outcome.message, MB_OK | MB_ICONERROR);
        return outcome;
    }
    loop.exec();
    {
        std::lock_guard<std::mutex> lock(mutex);
        gone = true;
    }
    shown.notify_all();
    worker.join();
    // Slices whose display was still queued are dropped with the receiver.

    if (outcome.ran) {
        doc.m_fAngleTraSag = outcome.pose.angleTraSag;
        doc.m_fCursorX = outcome.pose.cursorX;
        doc.m_fCursorY = outcome.pose.cursorY;
        doc.m_fCursorZ = outcome.pose.cursorZ;
        doc.m_fAngleSagCor = outcome.pose.angleSagCor;
        doc.m_fAngleTraCor = outcome.pose.angleTraCor;
    } else if (!outcome.message.empty() && outcome.message != "Insufficient memory!") {
        // (The run shows its memory message itself.)
        GyMessageBox(outcome.message, MB_OK | MB_ICONERROR);
    }
    return outcome;
}
