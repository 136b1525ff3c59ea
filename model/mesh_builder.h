#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/build_model.h"
#include "model/materials.h"

namespace veldmark {

class Data36;
class WldFile;

// Makes model meshes of a file's mesh fragments (0x36): positions, texture coordinates,
// normals, colours and triangles by material, the materials taken from `materials`. Region
// meshes and the meshes of object models are built alike; what a mesh gets wrong is reported
// with its place in `file`, and counted in the report's totals.
class MeshBuilder {
public:
    // Messages begin with `origin` ("zone_obj.wld: "), then the place in the file.
    MeshBuilder(const WldFile& file, const ModelOptions& options, MaterialTable& materials,
                ModelReport& report, std::string origin = {})
        : file_(file),
          options_(options),
          materials_(materials),
          report_(report),
          origin_(std::move(origin)) {}

    // False, with a warning, for a mesh whose centre is no finite point: it is left out.
    bool CentreIsFinite(const Data36& data);
    Mesh Build(const Data36& data, uint32_t region);

private:
    template <typename Describe>
    void Skip(ModelSkipKind kind, Describe&& describe, uint64_t count = 1) {
        report_.skipped.Add(kind, count, std::forward<Describe>(describe));
    }

    std::string Where(const Data36& data) const;
    void ReadUvs(const Data36& data, Mesh& mesh);
    bool ReadNormals(const Data36& data, Mesh& mesh);
    void ReadColours(const Data36& data, Mesh& mesh);
    void WrongLength(ModelSkipKind kind, const Data36& data, const char* what, size_t has,
                     size_t vertices);
    const std::vector<int32_t>* PaletteOf(const Data36& data);
    void ReadTriangles(const Data36& data, Mesh& mesh);
    void FillNormals(Mesh& mesh, bool storedNormals);

    const WldFile& file_;
    const ModelOptions& options_;
    MaterialTable& materials_;
    ModelReport& report_;
    std::string origin_;
    std::vector<uint32_t> missingNormals_;  // zero normals of the mesh being built
};

}  // namespace veldmark
