// The page's files: only from its folder, each with a validator so that a
// browser's copy costs a 304, compressed where the browser accepts it; a
// page folder without the modules it imports is named as such.
#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>

#include "TestHost.h"
#include "serve.h"

namespace {

namespace fs = std::filesystem;

void Write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

std::string Gunzip(const std::string& data, size_t most = 1 << 20) {
    z_stream stream{};
    EXPECT_EQ(inflateInit2(&stream, 16 + 15), Z_OK);
    std::string out(most + 1, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(inflate(&stream, Z_FINISH), Z_STREAM_END);
    EXPECT_EQ(stream.avail_in, 0u);  // one stream, nothing after it
    out.resize(stream.total_out);
    inflateEnd(&stream);
    return out;
}

const char* kPage = R"(<!doctype html><script type="importmap">
{ "imports": { "three": "/node_modules/three/build/three.module.js", "extra": "/lib/extra.js" } }
</script>)";

class StaticFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        web = dir.path / "web";
        Write(web / "index.html", kPage);
        script = "export const x = 1;\n" + std::string(4000, ' ') + "// padding that compresses\n";
        Write(web / "app" / "main.js", script);
        Write(web / ".hidden", "hidden");
        Write(dir.path / "secret.txt", "secret");
        fs::create_symlink(dir.path / "secret.txt", web / "leak.txt");
    }
    TempDir dir;
    fs::path web;
    std::string script;
};

TEST_F(StaticFilesTest, OnlyFilesOfThePageFolder) {
    serve::StaticFiles files(web);
    const struct {
        const char* path;
        int status;
    } cases[] = {{"/", 200},           {"/app/main.js", 200},       {"/../secret.txt", 403},
                 {"/app/../../secret.txt", 403}, {"/leak.txt", 403}, {"/.hidden", 403},
                 {"/app//main.js", 403}, {"/app\\main.js", 400},     {"/missing.js", 404},
                 {"/app", 403}};
    for (const auto& c : cases) {
        const serve::StaticAnswer answer = files.Get(c.path, "", "");
        EXPECT_EQ(answer.status, c.status) << c.path;
        EXPECT_EQ(answer.body.find("secret"), std::string::npos) << c.path;
    }
    EXPECT_EQ(files.Get("/app/main.js", "", "").contentType, "text/javascript; charset=utf-8");
}

TEST_F(StaticFilesTest, ABrowsersCopyCostsA304AndTextIsCompressedWhenAccepted) {
    serve::StaticFiles files(web);
    const serve::StaticAnswer plain = files.Get("/app/main.js", "", "");
    ASSERT_EQ(plain.status, 200);
    EXPECT_EQ(plain.body, script);
    EXPECT_EQ(plain.encoding, "");
    ASSERT_FALSE(plain.etag.empty());

    const serve::StaticAnswer packed = files.Get("/app/main.js", "br, gzip;q=0.8", "");
    EXPECT_EQ(packed.encoding, "gzip");
    EXPECT_LT(packed.body.size(), script.size() / 4);
    EXPECT_EQ(Gunzip(packed.body), script);
    EXPECT_NE(packed.etag, plain.etag);
    EXPECT_EQ(files.Get("/app/main.js", "gzip;q=0, deflate", "").encoding, "");

    for (const std::string& tag : {plain.etag, packed.etag, "W/" + plain.etag, "\"other\", " + plain.etag}) {
        const serve::StaticAnswer again = files.Get("/app/main.js", "gzip", tag);
        EXPECT_EQ(again.status, 304) << tag;
        EXPECT_TRUE(again.body.empty());
    }
    EXPECT_EQ(files.Get("/app/main.js", "gzip", "\"other\"").status, 200);

    // A changed file is a new representation.
    Write(web / "app" / "main.js", "export const x = 2;\n");
    const serve::StaticAnswer changed = files.Get("/app/main.js", "", plain.etag);
    EXPECT_EQ(changed.status, 200);
    EXPECT_EQ(changed.body, "export const x = 2;\n");
    EXPECT_NE(changed.etag, plain.etag);
}

TEST_F(StaticFilesTest, TheModulesThePageImportsMustBeThere) {
    serve::StaticFiles files(web);
    EXPECT_EQ(files.MissingModules(), std::vector<std::string>({(web / "lib/extra.js").string(),
                                                                (web / "node_modules/three/build/three.module.js").string()}));
    Write(web / "node_modules/three/build/three.module.js", "export {};");
    Write(web / "lib/extra.js", "export {};");
    EXPECT_TRUE(files.MissingModules().empty());
}

// Large answers are compressed in pieces at once and joined into one gzip
// stream: whatever the size (none, within one piece, at and across the
// pieces' bounds, with repeats that reach back over a bound), it inflates
// to the data, and the repeats stay cheap across the bounds.
TEST(GzipTest, PiecesJoinIntoOneStream) {
    const size_t mib = size_t(1) << 20;
    for (const size_t size : {size_t(0), size_t(1), mib - 1, mib, 2 * mib + 7, 9 * mib + 12345}) {
        std::string data(size, '\0');
        uint32_t state = 12345;
        for (size_t k = 0; k < size; ++k) {
            // Runs of noise, each copied again 20 KiB later.
            state = state * 1664525u + 1013904223u;
            data[k] = (k / 20480) % 2 == 1 ? data[k - 20480] : static_cast<char>(state >> 24);
        }
        for (const int level : {1, 9}) {
            const std::string packed = serve::Gzip(data, level);
            ASSERT_FALSE(packed.empty()) << size;
            EXPECT_EQ(Gunzip(packed, size), data) << size << " at level " << level;
            if (size > mib) {
                EXPECT_LT(packed.size(), size * 6 / 10) << size;
            }
        }
    }
}

}  // namespace
