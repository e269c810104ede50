// The one line the stand-in prints for each mesh file it runs the plug-in on:
// the dialog's settings as typed and as the module reads them, and the counts
// before and after.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

/// The effective distance the module makes of a distance text, written as
/// the dialog's rule gives it ("0.1" or a whole number from 1 to 500).
std::string EffectiveDistance(const std::string& distance_text);

/// What one file's run came to.
struct FileSummary {
    std::string Name;            ///< the file as given (UTF-8)
    bool Welded = true;          ///< false: --no-weld, the plug-in was not run
    bool Cancelled = false;      ///< the plug-in handed nothing back (the dialog was cancelled)
    bool SettingsKnown = true;   ///< false: the dialog was answered and closed unseen by the stand-in
    bool ByHand = false;         ///< the person at the desk answered the dialog (the settings read off it at OK)
    std::string DistanceText;    ///< typed into the dialog (UTF-8)
    bool MiddlePoint = true;
    size_t VerticesBefore = 0;
    size_t VerticesAfter = 0;
    size_t FacesBefore = 0;      ///< triangles handed to the plug-in
    size_t FacesAfter = 0;       ///< triangles written (fewer only by faces dropped)
    size_t PolygonsSplit = 0;    ///< polygons of the file with more than three corners
    size_t LinksBefore = 0;
    size_t LinksAfter = 0;
    size_t Collapsed = 0;        ///< faces with two corners on one vertex after the weld
    size_t Dropped = 0;          ///< of those, removed by --drop-degenerate
    double MergeSeconds = -1;    ///< -1 when the plug-in handed nothing back
    int32_t Result = 0;          ///< what ExecFunction returned
};

/// "summary: NAME: distance "T" -> D, Middle point on|off; vertices a -> b,
/// faces c -> d[ (k with joined corners)], polygons split p, bound records
/// e -> f, faces dropped g; merge t ms, ExecFunction r" (no line end); a
/// dialog answered by hand adds " (answered in the dialog)" to the settings.
/// The settings read "weld skipped (--no-weld)", "dialog cancelled" or
/// "settings as answered in the dialog" instead when the plug-in did not weld
/// or the dialog closed before the stand-in could read it.
std::string FormatSummary(const FileSummary& summary);
