// The SCR and OBJ writers: every triangle of the tree, in the order the split planes and the
// view direction give, its points last to first.
#include <cstring>

#include "scene/fixed_text.h"
#include "scene/scene.h"
#include "scene/text_sink.h"

namespace veldmark {
namespace {

// The most one block of either format takes: three lines of three numbers and the rest.
constexpr size_t kBlockBytes = 3 * (3 * kFixedTextMax + 8) + 32;

char* Put(char* out, const char* text, size_t length) {
    std::memcpy(out, text, length);
    return out + length;
}

template <size_t N>
char* Put(char* out, const char (&text)[N]) {
    return Put(out, text, N - 1);
}

// "%f<sep>%f<sep>%f\n"
char* PutPoint(char* out, const Point& point, char separator) {
    out = WriteFixed6(out, point.x);
    *out++ = separator;
    out = WriteFixed6(out, point.y);
    *out++ = separator;
    out = WriteFixed6(out, point.z);
    *out++ = '\n';
    return out;
}

char* PutScrBlock(char* out, const Triangle& triangle) {
    out = Put(out, "3DFACE\n");
    for (int k = 2; k >= 0; --k) {
        out = PutPoint(out, triangle[k], ',');
    }
    return Put(out, "\n\n");
}

char* PutObjBlock(char* out, const Triangle& triangle) {
    for (int k = 2; k >= 0; --k) {
        out = Put(out, "v ");
        out = PutPoint(out, triangle[k], ' ');
    }
    return Put(out, "f -3 -2 -1\n\n\n");
}

}  // namespace

// Leaves write their triangles last to first. At an inner node the side that the view
// direction faces away from comes first: back before front when the normal points along it
// (d > 0), front before back otherwise, a NaN product included. A stack of nodes still to
// visit stands in for the recursion.
template <typename WriteBlock>
void Scene::Walk(const Node* node, WriteBlock&& writeBlock) {
    std::vector<const Node*> pending;
    if (node != nullptr) {
        pending.push_back(node);
    }
    while (!pending.empty()) {
        const Node* current = pending.back();
        pending.pop_back();
        if (current->leaf) {
            for (auto triangle = current->polygons.rbegin(); triangle != current->polygons.rend();
                 ++triangle) {
                writeBlock(*triangle);
                verticesSaved += 3;
            }
            continue;
        }
        const double d = static_cast<double>(current->normalZ) * viewDirection.z +
                         static_cast<double>(current->normalY) * viewDirection.y +
                         static_cast<double>(current->normalX) * viewDirection.x;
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

void Scene::WriteScr(TextSink& out, const Node* node) {
    Walk(node, [&out](const Triangle& triangle) {
        out.Commit(PutScrBlock(out.Reserve(kBlockBytes), triangle));
    });
}

void Scene::WriteObj(TextSink& out, const Node* node) {
    Walk(node, [&out](const Triangle& triangle) {
        out.Commit(PutObjBlock(out.Reserve(kBlockBytes), triangle));
    });
}

bool Scene::WriteScr(std::FILE* file, const Node* node) {
    TextSink out(file);
    WriteScr(out, node);
    return out.Finish();
}

bool Scene::WriteObj(std::FILE* file, const Node* node) {
    TextSink out(file);
    WriteObj(out, node);
    return out.Finish();
}

}  // namespace veldmark
