// SPDX-License-Identifier: GPL-3.0-or-later
// Splits a range of rows (or columns) into a small fixed number of bands run on all cores.
#pragma once

#include <utility>

namespace corvano::filters {

void parallelForImpl(int count, void (*body)(void *context, int begin, int end), void *context);

// Calls body(begin, end) for disjoint bands that cover [0, count); returns when all are done.
template <typename Body> void parallelFor(int count, Body &&body)
{
    using B = std::remove_reference_t<Body>;
    parallelForImpl(
        count, [](void *context, int begin, int end) { (*static_cast<B *>(context))(begin, end); },
        const_cast<void *>(static_cast<const void *>(&body)));
}

} // namespace corvano::filters
