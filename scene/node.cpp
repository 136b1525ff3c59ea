#include "scene/node.h"

namespace veldmark {

Node::~Node() {
    std::vector<std::unique_ptr<Node>> pending;
    auto adopt = [&pending](Node& node) {
        if (node.front) {
            pending.push_back(std::move(node.front));
        }
        if (node.back) {
            pending.push_back(std::move(node.back));
        }
    };
    adopt(*this);
    while (!pending.empty()) {
        std::unique_ptr<Node> node = std::move(pending.back());
        pending.pop_back();
        adopt(*node);
    }  // each node is destroyed with no children left to it
}

}  // namespace veldmark
