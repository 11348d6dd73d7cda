#pragma once
// The bodies of the IDocument members of the slice layout and zoom, the
// linked slice stack and protocol, the recording of the surface window into
// a movie, and the ROI time-course windows and their averaging plots found by
// name. Each calls the document routine of its subsystem; a routine that
// fails after its message fails the call, so that a script stops instead of
// going on as if the file had been read or the movie recorded.

// Binds the bodies above (called by RegisterDocumentMembers).
void RegisterDocumentLayoutMembers();
