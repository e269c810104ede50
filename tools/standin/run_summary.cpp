/*
 * Builds the summary line for one mesh file by appending to a single string: first the settings,
 * then the counts before and after, then the merge figures of a welded run. The distance appears
 * both as typed and as ParseDistanceText reads it, so a text that the parser changes shows up in
 * the output.
 */
#include "run_summary.h"

#include <cstdio>

#include "merge_settings.h"

std::string EffectiveDistance(const std::string& distance_text) {
    // The module reads at most the box's buffer; the stand-in types the
    // same bytes, so the same parser gives the same threshold.
    const float distance = ParseDistanceText(distance_text.c_str());
    // Six significant digits hide the float's rounding: 0.1f widened to double prints as 0.1, not
    // 0.10000000149.
    char text[32];
    (void)std::snprintf(text, sizeof text, "%g", double(distance));
    return text;
}

std::string FormatSummary(const FileSummary& s) {
    std::string line = "summary: " + s.Name + ": ";
    if (!s.Welded) {
        line += "weld skipped (--no-weld)";
    } else if (s.Cancelled) {
        line += "dialog cancelled";
    } else if (!s.SettingsKnown) {
        line += "settings as answered in the dialog";
    } else {
        line += "distance \"" + s.DistanceText + "\" -> " + EffectiveDistance(s.DistanceText) + ", Middle point " +
                (s.MiddlePoint ? "on" : "off") + (s.ByHand ? " (answered in the dialog)" : "");
    }
    line += "; vertices " + std::to_string(s.VerticesBefore) + " -> " + std::to_string(s.VerticesAfter) + ", faces " +
            std::to_string(s.FacesBefore) + " -> " + std::to_string(s.FacesAfter);
    // Dropped must not exceed Collapsed, or this unsigned difference wraps. With 4 collapsed and
    // none dropped the line mentions 4; with all 4 dropped it mentions none.
    const size_t kept_collapsed = s.Collapsed - s.Dropped;
    if (kept_collapsed > 0) {
        line += " (" + std::to_string(kept_collapsed) + " with joined corners)";
    }
    line += ", polygons split " + std::to_string(s.PolygonsSplit) + ", bound records " +
            std::to_string(s.LinksBefore) + " -> " + std::to_string(s.LinksAfter) + ", faces dropped " +
            std::to_string(s.Dropped);
    if (s.Welded) {
        char merge[64];
        if (s.MergeSeconds >= 0) {
            (void)std::snprintf(merge, sizeof merge, "; merge %.3f ms", s.MergeSeconds * 1e3);
        } else {
            (void)std::snprintf(merge, sizeof merge, "; nothing handed back");
        }
        line += merge;
        line += ", ExecFunction " + std::to_string(s.Result);
    }
    return line;
}
