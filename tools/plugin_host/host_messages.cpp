/*
 * Turns a host message number into its HM_ name for display; the returned strings are literals, so
 * callers may keep the pointer and must not free it.
 */
#include "host_messages.h"

namespace plugin_host {

const char* MessageName(UINT message) {
    switch (message) {
        case kQueryState: return "HM_QUERY_STATE";
        case kGetVertices: return "HM_GET_VERTICES";
        case kSetVertices: return "HM_SET_VERTICES";
        case kGetFaces: return "HM_GET_FACES";
        case kSetFaces: return "HM_SET_FACES";
        case kGetLinks: return "HM_GET_LINKS";
        case kSetLinks: return "HM_SET_LINKS";
        default: return "?";
    }
}

}  // namespace plugin_host
