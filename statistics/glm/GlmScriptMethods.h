#pragma once
// The GLM as scripts drive it: loading and saving .glm files, the design
// built from the stimulation protocol and fitted at once, the maps shown
// again, the contrast of the displayed map and the two-set display. Each
// routine works on FMR projects and anatomical documents (others return
// true at once and change nothing); a failure shows its message and returns
// false with it in `message`.

#include <string>
#include <vector>

class CGyroluxDoc;

namespace gy {

bool LoadGLM(CGyroluxDoc& doc, const std::string& path, std::string& message);
bool SaveGLM(CGyroluxDoc& doc, const std::string& path, std::string& message);
// The maps of the current GLM, contrast and display computed again and drawn.
bool ShowGLM(CGyroluxDoc& doc, std::string& message);

// Box-car of protocol condition k over n time points: in a protocol in
// volumes, 1 at time point t - 1 for every volume t of an interval (from
// volume 1, at most n).
std::vector<float> BuildConditionBoxcar(const CGyroluxDoc& doc, int condition, int n);

// One predictor per condition after the first (the baseline), named after
// it, over the document's time points: the box-car convolved with the
// haemodynamic response (a protocol in milliseconds: the intervals as events
// of value 1, convolved at 1 ms and sampled at every volume). The design
// replaces the document's and is fitted on the calling thread. Refused: no
// protocol, fewer than two time points, or predictors that are zero
// everywhere (no condition after the baseline falls inside the run).
bool RunGLMFromProtocol(CGyroluxDoc& doc, std::string& message);

// Fits the document's design on the calling thread. A design without a
// predictor that has a value other than 0 is refused: its GLM would hold the
// constant alone.
bool ComputeSingleStudyGLM(CGyroluxDoc& doc, std::string& message);

// Contrast weights of the current GLM. After every change the contrast table
// holds one contrast over the GLM's predictors, current, with its text.
// Predictor n (1-based, clamped to the predictors) gets +1 (set 1) or -1.
void SelectPredictorInSet(CGyroluxDoc& doc, int n, int weight);
// The first predictor of that name gets the weight; an unknown name is refused.
bool SetContrastValue(CGyroluxDoc& doc, const std::string& name, int value, std::string& message);
// Weight 1 for every predictor but the confounds, 0 for the confounds.
void SelectAllPredictors(CGyroluxDoc& doc);
// Weight 0 for every predictor.
void ClearContrast(CGyroluxDoc& doc);

// The GLM shown as two-set contribution maps (true) or as a contrast.
void EnableTwoSetPredictors(CGyroluxDoc& doc, bool colours);

}  // namespace gy
