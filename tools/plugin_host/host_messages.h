// The host messages under the names the modeller-side programs use (the test
// host, the stand-in modeller, the limits host); the numbers themselves are
// the module's own, from host/host_protocol.h.
#pragma once

#include <windows.h>

#include "host_protocol.h"

namespace plugin_host {

constexpr UINT kQueryState = HM_QUERY_STATE;
constexpr UINT kGetVertices = HM_GET_VERTICES;
constexpr UINT kSetVertices = HM_SET_VERTICES;
constexpr UINT kGetFaces = HM_GET_FACES;
constexpr UINT kSetFaces = HM_SET_FACES;
constexpr UINT kGetLinks = HM_GET_LINKS;
constexpr UINT kSetLinks = HM_SET_LINKS;

/// The HM_ name of a host message, or "?" for any other message.
const char* MessageName(UINT message);

}  // namespace plugin_host
