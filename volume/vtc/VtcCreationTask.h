#pragma once
// The background task "CreateVTC" and its posting: "Create 3D func (.VTC)"
// opens dialog 218; "&Go" stores the options in the document, checks the
// entries, takes every input of the run into a snapshot and runs the task in
// the "Computing..." dialog. At the end the new VTC is linked to the document.

#include <string>

#include "volume/vtc/CreateVTCValues.h"

class CGyroluxDoc;
class QWidget;

// Puts the task's routine into the task table.
void RegisterVtcCreation();

// "Create 3D func (.VTC)": dialog 218, then CreateVTCFromValues.
void OnCreateVTC(CGyroluxDoc& doc, QWidget* parent);

// "&Go" with the dialog's values: the options into the document, the checks
// (messages), then PostCreateVTC. False when refused, declined or failed.
// A script passes its own caption and askAboutTal false (no question when no
// Talairach file is given).
bool CreateVTCFromValues(CGyroluxDoc& doc, const gy::CreateVTCValues& values, const char* caption = nullptr,
                         bool askAboutTal = true);

// Runs the task for the inputs (taken as they are now) with the caption
// " Creating Volume Time Course (VTC) File.." (or `caption`); on success the
// document's target box takes the adjusted box and the VTC is linked. A
// failure is shown; so is TalairachVtcOnUnscaledVolume's warning.
bool PostCreateVTC(CGyroluxDoc& doc, const gy::VtcCreationInput& input, const char* caption = nullptr);

// For a Talairach VTC (made with the .tal file talPath) linked to the
// document: a warning when the document is one the program knows is not in
// Talairach space: the volume a functional run was aligned to ("Select
// .FMR..." gave it the run's reference slices) or the volume the .tal's
// landmarks were set in (its project line). Empty otherwise: a VTC file and a
// Talairach-scaled volume carry no mark of their space, so no other case can
// be told.
std::string TalairachVtcOnUnscaledVolume(const CGyroluxDoc& doc, const std::string& talPath);

// The result of the last run of the task (for the poster and tests).
gy::VtcCreationResult LastVtcCreationResult();
