#pragma once

#include <vector>

#include "scene/node.h"

namespace veldmark {

// Calls `visit(leaf)` for every leaf under `node`, in the order the writers write them for the
// view direction `view`: at an inner node the side that the direction faces away from comes
// first, back before front when the normal points along it (d > 0), front before back
// otherwise, a NaN product included. A stack of nodes still to visit stands in for the
// recursion.
template <typename Visit>
void VisitLeavesInViewOrder(const Node* node, const Vector& view, Visit&& visit) {
    std::vector<const Node*> pending;
    if (node != nullptr) {
        pending.push_back(node);
    }
    while (!pending.empty()) {
        const Node* current = pending.back();
        pending.pop_back();
        if (current->leaf) {
            visit(*current);
            continue;
        }
        const double d = static_cast<double>(current->normalZ) * view.z +
                         static_cast<double>(current->normalY) * view.y +
                         static_cast<double>(current->normalX) * view.x;
        const Node* first = d > 0 ? current->back.get() : current->front.get();
        const Node* second = d > 0 ? current->front.get() : current->back.get();
        if (second != nullptr) {
            pending.push_back(second);
        }
        if (first != nullptr) {
            pending.push_back(first);
        }
    }
}

}  // namespace veldmark
