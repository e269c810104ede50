/*
 * Sorts host messages into get and set requests and maps each request to its record array and
 * record size. RecordSize relies on ArrayIndex, so a new array needs a change in both.
 */
#include "host_messages.h"

#include "mesh_records.h"

namespace modeller_side {

const char* MessageName(UINT message) {
    switch (message) {
        case HM_QUERY_STATE: return "HM_QUERY_STATE";
        case HM_GET_VERTICES: return "HM_GET_VERTICES";
        case HM_SET_VERTICES: return "HM_SET_VERTICES";
        case HM_GET_FACES: return "HM_GET_FACES";
        case HM_SET_FACES: return "HM_SET_FACES";
        case HM_GET_LINKS: return "HM_GET_LINKS";
        case HM_SET_LINKS: return "HM_SET_LINKS";
        default: return "?";
    }
}

bool IsGetRequest(UINT message) {
    return message == HM_GET_VERTICES || message == HM_GET_FACES || message == HM_GET_LINKS;
}

bool IsSetRequest(UINT message) {
    return message == HM_SET_VERTICES || message == HM_SET_FACES || message == HM_SET_LINKS;
}

int ArrayIndex(UINT message) {
    switch (message) {
        case HM_GET_VERTICES:
        case HM_SET_VERTICES:
            return 0;
        case HM_GET_FACES:
        case HM_SET_FACES:
            return 1;
        // Takes the two link requests, but also any unrelated message, so callers should check
        // IsGetRequest or IsSetRequest first.
        default:
            return 2;
    }
}

size_t RecordSize(UINT message) {
    // The order must match ArrayIndex: HM_SET_FACES gives 1 and so sizeof(FaceRecord).
    const size_t sizes[3] = {sizeof(VertexRecord), sizeof(FaceRecord), sizeof(LinkRecord)};
    return sizes[ArrayIndex(message)];
}

}  // namespace modeller_side
