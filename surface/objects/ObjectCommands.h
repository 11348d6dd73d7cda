#pragma once
// The surface window's commands for fibre tracks and positions of interest
// ("Meshes" menu). Each prompt-free routine takes its path, so tests and
// scripts run it without a window prompt; refusals are reported in a
// message box and leave the window's tables as they were.

#include <span>
#include <string>

class COpenGLView;

// A command of the document's surface window with its "Meshes" menu entry.
struct SurfaceWindowCommand {
    int id;
    void (*handler)(COpenGLView&);
    const char* text;
    int order;
};
// Forwards the commands from the document to its surface window (enabled
// while it has one, and with needsMesh only while it has a current mesh) and
// adds their entries to "Meshes" (or to its popup `submenu`).
void RegisterSurfaceWindowCommands(std::span<const SurfaceWindowCommand> commands, bool needsMesh,
                                   const char* submenu);

// The document's forwarding of the commands and their menu entries.
void RegisterSurfaceObjects();

// 32990 "Load positions of interest...": needs a mesh, a prompt, then the file.
void OnLoadPositionsOfInterest(COpenGLView& view);
bool LoadPositionsOfInterestFile(COpenGLView& view, const std::string& path);
// 32992 "Load fibers...": needs a mesh, a prompt, then the file.
void OnLoadFibers(COpenGLView& view);
bool LoadFibersFile(COpenGLView& view, const std::string& path);
// "Save fibers..." of the Fibers table: a save prompt asking before it
// replaces a file, then the store with the window's file version and
// coordinate type; a failed write is reported.
void OnSaveFibers(COpenGLView& view);
bool SaveFibersFile(COpenGLView& view, const std::string& path);
// 32995 "Convert format...": a five-column point list becomes a .fbr file
// beside it (asking before an existing one is replaced).
void OnConvertFiberFormat(COpenGLView& view);
bool ConvertFiberFormat(COpenGLView& view, const std::string& inputPath);
