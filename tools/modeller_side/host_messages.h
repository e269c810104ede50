// What the modeller side knows of the host messages beyond their numbers
// (those are the module's own, from host/host_protocol.h): names for reports,
// and which record array each request concerns.
#pragma once

#include <windows.h>

#include <cstddef>

#include "host_protocol.h"

namespace modeller_side {

/// The HM_ name of a host message, or "?" for any other message.
const char* MessageName(UINT message);

bool IsGetRequest(UINT message);
bool IsSetRequest(UINT message);

/// The array a get or set request concerns: 0 vertices, 1 faces, 2 bound records.
int ArrayIndex(UINT message);

/// The size of one record of the array a get or set request concerns.
size_t RecordSize(UINT message);

}  // namespace modeller_side
