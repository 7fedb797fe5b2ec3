#pragma once

#include <memory>

#include "addp.h"

namespace ostrim {

// Closes a discovery handle when its owner lets it go.
struct DiscoveryHandleCloser {
    void operator()(ADDPHandle* handle) const { ADDPClose(handle); }
};

// A page's discovery handle: closed with the page, or when the page lets it go.
using DiscoveryHandle = std::unique_ptr<ADDPHandle, DiscoveryHandleCloser>;

} // namespace ostrim
