#pragma once
// The commands of the VOI analyses: "Region-Of-Interest analysis..." (with
// the R and F3 keys of the 2D view) and the segmentation tools' "Def VOI".
void RegisterROIAnalysis();
