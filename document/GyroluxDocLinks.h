#pragma once
// The document's calls into the other parts of the program (the 2D view, the
// task runner, the program settings, the volume tools), kept in one place.

#include <string>

class CDIB;
class CGyroluxDoc;
class CGyroluxView;
class QWidget;

namespace doclinks {

// The current document of the background task runner.
void SetComputingDoc(CGyroluxDoc* pDoc);

// DefaultOpenType: the kind the Open prompt lists first.
void SetDefaultOpenType(const std::string& type);

// The display zoom factor of the off-screen view.
void SetDisplayZoom(float zoom);

// Settings each new document keeps a copy of, and puts back when it goes.
void CopySettingsIntoDocument(CGyroluxDoc& doc);
void RestoreSpreadSettings(const CGyroluxDoc& doc);
void RestoreInterpolationSetting(const CGyroluxDoc& doc);

// The 2D view among a document's views, or null.
CGyroluxView* AsGyroluxView(QWidget* pWidget);
void RebuildDisplayBuffer(CGyroluxView* pView, bool bFromDIB);
void FitToImageAndFocus(CGyroluxView* pView);
void RenderBuffer(CGyroluxView* pView);
void Draw(CGyroluxView* pView);
// A view that outlives its document forgets it.
void DetachView(QWidget* pWidget);

// Slice bitmaps are owned by the document.
void DeleteDIB(CDIB* pDIB);

// The 3D volume tools of a volume document.
void Open3DVolumeTools(CGyroluxDoc& doc);
void Set3DToolsCaption(CGyroluxDoc& doc, const std::string& caption);

// Program-wide state emptied by a closing document: the current bitmap (of a
// bitmap document) and the collected movie frames.
void ReleaseProgramWideFrames(CGyroluxDoc& doc);

}  // namespace doclinks
