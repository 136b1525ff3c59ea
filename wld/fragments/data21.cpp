#include "wld/fragments/data21.h"

#include "base/text.h"

namespace veldmark {

void Data21::Reset() {
    nodes = {};
    nodeCount = 0;
}

bool Data21::Read(ReadCursor& cursor) {
    Reset();
    if (!EQWldDataFragment::Read(cursor)) {
        return false;
    }
    const uint32_t count = cursor.U32();
    if (!cursor.TakeView(nodes, count, "node list", Arena())) {
        return false;
    }
    nodeCount = count;
    return cursor.AtEnd();
}

void Data21::Write(WriteBuffer& buffer) const {
    EQWldDataFragment::Write(buffer);
    buffer.PutU32(nodeCount);
    // Fields go out in the order of BspNode, 28 bytes a node, which is the layout Read views in
    // place.
    for (const BspNode& node : nodes) {
        buffer.PutF32(node.normalX);
        buffer.PutF32(node.normalY);
        buffer.PutF32(node.normalZ);
        buffer.PutF32(node.distance);
        buffer.PutU32(node.region);
        buffer.PutU32(node.front);
        buffer.PutU32(node.back);
    }
}

void Data21::Dump(std::ostream& out) const {
    DumpHeader(out);
    for (uint32_t i = 0; i < nodeCount; ++i) {
        const BspNode& node = nodes[i];
        // Printed as i + 1 because front and back number the nodes from 1.
        Print(out, "    %04X INDEX: %04X %04X PARAMS: %9.6f %9.6f %9.6f %9g %04X\n", i + 1,
              node.front, node.back, node.normalX, node.normalY, node.normalZ, node.distance,
              node.region);
    }
    DumpFooter(out);
}

}  // namespace veldmark
