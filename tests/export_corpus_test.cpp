// The real zone exports every triangle to both formats.
#include "scene/scene.h"
#include "scene/text_sink.h"
#include "tests/test_support.h"

namespace veldmark {
namespace {

// Each search resumes one character after the last match, so matches may overlap, though none of
// the strings counted here can overlap itself. An empty search string would give the text's length
// plus one.
size_t Count(const std::string& text, const std::string& what) {
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++count;
    }
    return count;
}

TEST(ExportCorpusTest, ZoneExportsEveryTriangleToBothFormats) {
    VELDMARK_CORPUS_FILE(path, "zone.wld");
    Scene scene;
    ASSERT_TRUE(scene.loadedFile.Load(path)) << scene.loadedFile.report().Describe();
    scene.BuildTree();
    ASSERT_TRUE(scene.treeBuilt);
    EXPECT_EQ(scene.buildReport().triangles, 74981u);
    EXPECT_TRUE(scene.buildReport().Problems().empty());

    std::string scr;
    TextSink scrOut(&scr);
    scene.WriteScr(scrOut, scene.exportRoot);
    ASSERT_TRUE(scrOut.Finish());
    // Every triangle saves three vertices of its own, shared corners included: 3 * 74981 = 224943.
    EXPECT_EQ(scene.verticesSaved, 224943);
    EXPECT_EQ(Count(scr, "3DFACE\n"), 74981u);

    // Clears the count of the SCR pass. The same 224943 is expected again, so a leftover value
    // would let the check below pass even if WriteObj counted nothing.
    scene.verticesSaved = 0;
    std::string obj;
    TextSink objOut(&obj);
    scene.WriteObj(objOut, scene.exportRoot);
    ASSERT_TRUE(objOut.Finish());
    EXPECT_EQ(scene.verticesSaved, 224943);
    EXPECT_EQ(Count(obj, "f -3 -2 -1\n"), 74981u);
    EXPECT_EQ(Count(obj, "\nv "), 224943u - 1);  // the first vertex opens the file

    // Several threads make the same bytes, to memory and to a file.
    for (const unsigned threads : {2u, 5u}) {
        for (const bool asObj : {false, true}) {
            std::string text;
            TextSink memory(&text);
            asObj ? scene.WriteObj(memory, scene.exportRoot, threads)
                  : scene.WriteScr(memory, scene.exportRoot, threads);
            ASSERT_TRUE(memory.Finish());
            EXPECT_TRUE(text == (asObj ? obj : scr)) << threads << " threads, obj " << asObj;

            std::FILE* file = std::tmpfile();
            ASSERT_NE(file, nullptr);
            ASSERT_TRUE(asObj ? scene.WriteObj(file, scene.exportRoot, nullptr, threads)
                              : scene.WriteScr(file, scene.exportRoot, nullptr, threads));
            std::rewind(file);
            // One byte more than the expected text, so a file that is too long reads back longer
            // and fails the comparison instead of having its surplus cut off. The resize then
            // trims the string to what fread returned, which exposes a short file too.
            std::string written(text.size() + 1, '\0');
            written.resize(std::fread(written.data(), 1, written.size(), file));
            std::fclose(file);
            EXPECT_TRUE(written == text) << threads << " threads to a file, obj " << asObj;
        }
    }
}

}  // namespace
}  // namespace veldmark
