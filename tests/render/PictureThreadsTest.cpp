// A picture, and the faces it is made of, come out the same on one thread as
// on several: the parts are joined in order and each band of rows is
// painted with everything, in the same order.
#include <gtest/gtest.h>

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <cstring>
#include <random>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>
#include <string>

#include "CellSurfaces.h"
#include "ModelFixture.h"
#include "ModelGroupObj.h"
#include "ModelGroupSelection.h"
#include "PictureMemory.h"
#include "PictureThreads.h"
#include "RenderScene.h"
#include "Renderer.h"
#include "SceneExport.h"
#include "SceneGeometry.h"
#include "TestHost.h"
#include "Viewer.h"
#include "VisObject.h"
#include "ktcommand.h"

namespace {

// Large enough that every step of a picture is split: over 200 000 cells,
// tens of thousands of faces.
BoxModelOptions Model(bool cornerPoint) {
    BoxModelOptions o;
    o.nx = 70, o.ny = 60, o.nz = 50;
    o.cornerPoint = cornerPoint;
    o.faultI = 35;
    o.throwDepth = 0.5f;
    std::mt19937 random(3);
    for (int n = 0; n < o.nx * o.ny * o.nz; ++n)
        if (random() % 30 == 0) o.inactiveNatural.insert(n);
    return o;
}

struct ThreadSetting {
    ~ThreadSetting() { ro3d::SetPictureThreads(0); }
};

TEST(PictureThreads, FacesAndPicturesAreTheSameOnAnyNumberOfThreads) {
    ThreadSetting restore;
    for (bool cornerPoint : {false, true}) {
        SCOPED_TRACE(cornerPoint ? "corner-point" : "shared nodes");
        TestHost host;
        ktModelManager store;
        AUptr<ktModel> model = AddBoxModel(store, "M1", Model(cornerPoint));
        IModelGroupObj* group = AVS3D::CreateModelGroupObj(model.get(), "Grid1");
        ASSERT_TRUE(group->GetVisObject()->AddToViewer(host.Viewer()));
        auto* active = dynamic_cast<IActiveProp*>(group->GetInterface("IActiveProp"));
        active->SetActivePropName("PORO");
        active->SetActivePropType(ktProperty::GetInitTypeName());
        group->ShowLegend(true);
        host.Viewer()->GetRotateScaleEditor()->Rotate(-55, 0, 30);
        auto* display = dynamic_cast<CModelGroupObj*>(group);
        ASSERT_NE(display, nullptr);

        ro3d::SetPictureThreads(1);
        const scene::VisibleFaces one = scene::DisplayFaces(*display);
        ro3d::SetPictureThreads(3);
        const scene::VisibleFaces three = scene::DisplayFaces(*display);
        ASSERT_GT(one.FaceCount(), 40000u);
        EXPECT_EQ(one.positions, three.positions);
        EXPECT_EQ(one.quads, three.quads);
        EXPECT_EQ(one.cells, three.cells);
        EXPECT_EQ(one.directions, three.directions);
        // Left in the pieces they were found in: the same faces in the same
        // order, each corner at the same place.
        const std::vector<scene::VisibleFaces> pieces = scene::ExtractFacePieces(*model->GetGrid(), scene::VisibleCells(*display));
        EXPECT_GT(pieces.size(), 1u);
        size_t face = 0;
        bool same = true;
        for (const scene::VisibleFaces& piece : pieces)
            for (size_t f = 0; f < piece.FaceCount() && same; ++f, ++face) {
                same = face < one.FaceCount() && piece.cells[f] == one.cells[face] &&
                       piece.directions[f] == one.directions[face];
                for (int c = 0; c < 4 && same; ++c)
                    same = std::memcmp(&piece.positions[3 * piece.quads[4 * f + c]],
                                       &one.positions[3 * one.quads[4 * face + c]], 3 * sizeof(float)) == 0;
            }
        EXPECT_TRUE(same) << "face " << face;
        EXPECT_EQ(face, one.FaceCount());

        // The primitives drawn from the cells: the same list in the same
        // order (each piece's faces made in ranges on several threads).
        {
            CViewer& viewer = *dynamic_cast<CViewer*>(host.Viewer());
            float box[2][3];
            model->GetGrid()->GetCoordsMinMax(box);
            const render::Camera camera(viewer, box, 640, 480);
            const render::GridView grid(*display, camera);
            const render::Lighting lights = render::LightingOf(viewer);
            render::SceneList lists[2];
            for (int t = 0; t < 2; ++t) {
                ro3d::SetPictureThreads(t == 0 ? 1 : 3);
                grid.AddCells(scene::VisibleCells(*display), render::CellStyle(), lights, lists[t]);
            }
            ASSERT_GT(lists[0].faces.size(), 10000u);
            ASSERT_EQ(lists[0].primitives.size(), lists[1].primitives.size());
            ASSERT_EQ(lists[0].faces.size(), lists[1].faces.size());
            size_t differing = 0;
            for (size_t q = 0; q < lists[0].primitives.size(); ++q) {
                const render::Primitive &a = lists[0].primitives[q], &b = lists[1].primitives[q];
                const render::FaceItem &f = lists[0].faces[a.index], &g = lists[1].faces[b.index];
                differing += a.depth != b.depth || a.kind != b.kind || a.index != b.index ||
                             std::memcmp(f.x, g.x, sizeof f.x) != 0 || std::memcmp(f.y, g.y, sizeof f.y) != 0 ||
                             std::memcmp(f.z, g.z, sizeof f.z) != 0 || std::memcmp(f.rgba, g.rgba, sizeof f.rgba) != 0;
            }
            EXPECT_EQ(differing, 0u);
        }

        // The page's buffers, written piece by piece, are those of the
        // joined faces: each corner quantised over the grid's box.
        const scene::CellFlags visible = scene::VisibleCells(*display);
        const std::vector<uint8_t> flags(visible.begin(), visible.end());
        webscene::FaceBuffers page, joined;
        webscene::ExtractFaces(*model->GetGrid(), flags, page);
        float gridBox[2][3];
        model->GetGrid()->GetCoordsMinMax(gridBox);
        for (int a = 0; a < 3; ++a) {
            EXPECT_EQ(page.low[a], gridBox[0][a]);
            EXPECT_EQ(page.high[a], gridBox[1][a]);
            joined.low[a] = gridBox[0][a], joined.high[a] = gridBox[1][a];
        }
        joined.SetPositions(one.positions.data(), one.quads.size(), one.quads.data());
        EXPECT_EQ(page.positions, joined.positions);
        EXPECT_EQ(page.cellPositions, std::vector<int32_t>(one.cells.begin(), one.cells.end()));
        EXPECT_EQ(page.directions, std::vector<uint8_t>(one.directions.begin(), one.directions.end()));
        ASSERT_EQ(page.cells.size(), one.FaceCount());
        for (size_t f = 0; f < one.FaceCount(); f += 997)
            EXPECT_EQ(page.cells[f], static_cast<uint32_t>(model->GetGrid()->GetCellNaturalIndex(one.cells[f])));

        // The box of every other cell, which frames the picture: that of
        // their corners, on one thread and on three.
        const ktGrid& grid = *model->GetGrid();
        std::vector<uint8_t> half(grid.GetCells(), 0);
        for (int p = 0; p < grid.GetCells(); p += 2) half[p] = 1;
        float expected[2][3] = {{1e30f, 1e30f, 1e30f}, {-1e30f, -1e30f, -1e30f}};
        for (int p = 0; p < grid.GetCells(); p += 2) {
            float c[8][3];
            grid.GetCellCorners(grid.GetCellNaturalIndex(p), c);
            for (const auto& q : c)
                for (int a = 0; a < 3; ++a) {
                    expected[0][a] = std::min(expected[0][a], q[a]);
                    expected[1][a] = std::max(expected[1][a], q[a]);
                }
        }
        for (int threads : {1, 3}) {
            ro3d::SetPictureThreads(threads);
            float box[2][3];
            ASSERT_TRUE(scene::CellsBox(grid, half, box));
            for (int a = 0; a < 3; ++a) {
                EXPECT_EQ(box[0][a], expected[0][a]) << threads << " threads, axis " << a;
                EXPECT_EQ(box[1][a], expected[1][a]) << threads << " threads, axis " << a;
            }
        }

        // Opaque, then translucent (every face drawn, blended far to near).
        for (float opacity : {1.0f, 0.5f}) {
            SCOPED_TRACE(opacity);
            dynamic_cast<CVisObject*>(group->GetVisObject())->Style().opacity = opacity;
            RenderImage pictures[2];
            for (int t = 0; t < 2; ++t) {
                ro3d::SetPictureThreads(t == 0 ? 1 : 3);
                CViewerRenderer renderer;
                std::string error;
                ASSERT_TRUE(renderer.Render(host.Viewer(), 640, 480, pictures[t], error)) << error;
            }
            int differing = 0;
            for (int y = 0; y < 480; ++y)
                for (int x = 0; x < 640; ++x) differing += pictures[0].GetPixel(x, y) != pictures[1].GetPixel(x, y);
            EXPECT_EQ(differing, 0);
            // Not the background alone.
            EXPECT_NE(pictures[0].GetPixel(320, 240), pictures[0].GetPixel(0, 0));
        }
    }
}

// Every part runs once, no more parts than asked for; a part's exception
// reaches the caller after all parts have ended.
TEST(PictureThreads, PartsRunOnceEachAndPassTheirFaultOn) {
    ThreadSetting restore;
    ro3d::SetPictureThreads(3);
    EXPECT_EQ(ro3d::PictureThreads(), 3);
    for (long long most : {1LL, 2LL, 10LL}) {
        std::vector<int> runs(3, 0);
        int seenParts = 0;
        ro3d::ForEachPart(most, [&](int part, int parts) {
            ++runs[part];
            if (part == 0) seenParts = parts;
        });
        const int parts = static_cast<int>(std::min(most, 3LL));
        EXPECT_EQ(seenParts, parts);
        for (int part = 0; part < 3; ++part) EXPECT_EQ(runs[part], part < parts ? 1 : 0) << "part " << part;
    }
    std::vector<int> ended(3, 0);
    try {
        ro3d::ForEachPart(3, [&](int part, int) {
            ended[part] = 1;
            if (part == 1) throw std::runtime_error("part 1 failed");
        });
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "part 1 failed");
    }
    EXPECT_EQ(ended, (std::vector<int>{1, 1, 1}));
    ro3d::SetPictureThreads(0);
    EXPECT_GE(ro3d::PictureThreads(), 1);
    EXPECT_LE(ro3d::PictureThreads(), 8);
}

// Parts run on threads kept between calls, never more than the setting
// asks for; parts that call ForEachPart themselves do not wait on each
// other for ever.
TEST(PictureThreads, PartsRunOnThreadsKeptBetweenCalls) {
    ThreadSetting restore;
    ro3d::SetPictureThreads(4);
    std::mutex mutex;
    std::set<std::thread::id> seen;
    for (int round = 0; round < 20; ++round)
        ro3d::ForEachPart(4, [&](int, int) {
            std::lock_guard<std::mutex> lock(mutex);
            seen.insert(std::this_thread::get_id());
        });
    // The caller and three workers at most, the same ones in every round.
    EXPECT_LE(seen.size(), 4u);
    EXPECT_LE(ro3d::PoolWorkers(), 8);
    std::vector<int> inner(16, 0);
    ro3d::ForEachPart(4, [&](int outer, int) {
        ro3d::ForEachPart(4, [&](int part, int parts) {
            std::lock_guard<std::mutex> lock(mutex);
            inner[outer * parts + part] += 1;
        });
    });
    EXPECT_EQ(inner, std::vector<int>(16, 1));
}

// Without a setting the process's CPU affinity decides: on two cores, two
// threads (the affinity of the calling thread is what a process started
// under taskset has).
TEST(PictureThreads, DefaultFollowsTheCpuAffinity) {
    ThreadSetting restore;
    ro3d::SetPictureThreads(0);
    cpu_set_t before;
    ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
    std::vector<int> cpus;
    for (int c = 0; c < CPU_SETSIZE && cpus.size() < 2; ++c)
        if (CPU_ISSET(c, &before)) cpus.push_back(c);
    if (cpus.size() < 2) GTEST_SKIP() << "the process may run on one core only";
    cpu_set_t two;
    CPU_ZERO(&two);
    for (int c : cpus) CPU_SET(c, &two);
    ASSERT_EQ(sched_setaffinity(0, sizeof two, &two), 0);
    const int threads = ro3d::PictureThreads();
    sched_setaffinity(0, sizeof before, &before);
    EXPECT_EQ(threads, 2);
}

// Pieces, more of them than threads, each run once and are taken by free
// threads, never by more threads at once than the setting allows, even when
// the pool holds more workers from an earlier setting; ranges cover every
// item once; a piece's exception reaches the caller.
TEST(PictureThreads, PiecesRunOnceEachOnAtMostTheThreadsSet) {
    ThreadSetting restore;
    ro3d::SetPictureThreads(6);
    ro3d::ForEachPart(6, [](int, int) {});  // the pool now holds five workers
    ro3d::SetPictureThreads(2);
    std::mutex mutex;
    int running = 0, mostRunning = 0;
    std::vector<int> runs(40, 0);
    ro3d::ForEachPiece(40, [&](int piece) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            ++runs[piece];
            mostRunning = std::max(mostRunning, ++running);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        std::lock_guard<std::mutex> lock(mutex);
        --running;
    });
    EXPECT_EQ(runs, std::vector<int>(40, 1));
    EXPECT_LE(mostRunning, 2);

    ro3d::SetPictureThreads(3);
    for (long long count : {1LL, 7LL, 1000LL, 100003LL}) {
        std::vector<int> covered(static_cast<size_t>(count), 0);
        ro3d::ForEachRange(count, 10, [&](long long begin, long long end) {
            for (long long i = begin; i < end; ++i) ++covered[i];
        });
        EXPECT_EQ(covered, std::vector<int>(static_cast<size_t>(count), 1)) << count << " items";
    }
    try {
        ro3d::ForEachPiece(10, [&](int piece) {
            if (piece == 7) throw std::runtime_error("piece 7 failed");
        });
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "piece 7 failed");
    }
}

// A large array of a picture given back is handed out again to the next
// one of about its size, so that the next picture writes into memory
// already mapped; small arrays come and go through malloc.
TEST(PictureThreads, LargeArraysAreKeptForTheNextPicture) {
    // Larger than anything the other tests' pictures keep (it is mapped,
    // never touched), so that no other kept block fits it better.
    const size_t large = size_t(200) << 20;
    void* first = ro3d::TakePictureMemory(large);
    ro3d::GivePictureMemory(first, large);
    void* again = ro3d::TakePictureMemory(large - 4096);
    EXPECT_EQ(again, first);
    ro3d::GivePictureMemory(again, large - 4096);
    {
        ro3d::PictureVector<float> depths(large / sizeof(float));
        EXPECT_EQ(static_cast<void*>(depths.data()), first);
    }
    void* small = ro3d::TakePictureMemory(100);
    ASSERT_NE(small, nullptr);
    ro3d::GivePictureMemory(small, 100);
}

// A property's value range, found in parts at once, is the one pass's: NaN
// left out, the smallest and largest kept (of equal ones, the first).
TEST(PictureThreads, ValueRangesAreTheSameOnAnyNumberOfThreads) {
    ThreadSetting restore;
    std::vector<float> values(1000003);
    std::mt19937 random(11);
    for (float& v : values) v = std::uniform_real_distribution<float>(-1.0f, 1.0f)(random);
    for (size_t n = 0; n < values.size(); n += 997) values[n] = std::numeric_limits<float>::quiet_NaN();
    values[1] = -3.5f, values[900000] = -3.5f, values[500000] = 4.25f;
    const AUptr<ktProperty> property = MakeFloatProperty("V", values, ktProperty::nNullTimeStep);
    for (int threads : {1, 3, 8}) {
        ro3d::SetPictureThreads(threads);
        const ktValueRange range = ktValueRange::Of(*property);
        ASSERT_TRUE(range.valid) << threads << " threads";
        EXPECT_EQ(range.min, -3.5f) << threads << " threads";
        EXPECT_EQ(range.max, 4.25f) << threads << " threads";
    }
    // Zero and minus zero are equal: the first is the smallest.
    std::vector<float> zeros(600000, 1.0f);
    zeros[10] = 0.0f, zeros[400000] = -0.0f;
    const AUptr<ktProperty> signedZeros = MakeFloatProperty("Z", zeros, ktProperty::nNullTimeStep);
    for (int threads : {1, 8}) {
        ro3d::SetPictureThreads(threads);
        EXPECT_FALSE(std::signbit(ktValueRange::Of(*signedZeros).min)) << threads << " threads";
    }
    // Only NaN: no range.
    const AUptr<ktProperty> none =
        MakeFloatProperty("N", std::vector<float>(600000, std::numeric_limits<float>::quiet_NaN()), -1);
    EXPECT_FALSE(ktValueRange::Of(*none).valid);
}

// Node values and the surfaces through the cells, made in pieces at once,
// are the one pass's, value for value and triangle for triangle.
TEST(PictureThreads, SurfacesAreTheSameOnAnyNumberOfThreads) {
    ThreadSetting restore;
    for (bool cornerPoint : {false, true}) {
        SCOPED_TRACE(cornerPoint ? "corner-point" : "shared nodes");
        ktModelManager store;
        AUptr<ktModel> model = AddBoxModel(store, "M1", Model(cornerPoint));
        const ktGrid& grid = *model->GetGrid();
        AUptr<ktProperty> poro = model->GetPropertyManager(0)->FindProperty("PORO", ktProperty::nNullTimeStep);
        std::vector<float> values(poro->GetData().as<float>(), poro->GetData().as<float>() + grid.GetCells());
        for (size_t p = 0; p < values.size(); p += 101) values[p] = std::numeric_limits<float>::quiet_NaN();
        std::vector<uint8_t> flags(values.size(), 1);
        for (size_t p = 0; p < flags.size(); p += 7) flags[p] = 0;
        const float middle = values[values.size() / 2];
        const std::vector<float> line = {3.0f, 2.0f, 60.0f, 40.0f, 65.0f, 58.0f};
        struct Made {
            std::vector<float> nodes;
            cellsurface::Triangles iso, volume, section;
        } made[2];
        for (int t = 0; t < 2; ++t) {
            ro3d::SetPictureThreads(t == 0 ? 1 : 3);
            made[t].nodes = cellsurface::NodeValues(grid, values.data());
            made[t].iso = cellsurface::Isosurface(grid, made[t].nodes, flags.data(), middle);
            made[t].volume = cellsurface::Isovolume(grid, made[t].nodes, values.data(), flags.data(), middle, middle + 5.0f);
            made[t].section = cellsurface::Section(grid, values.data(), flags.data(), line);
        }
        auto sameBytes = [](const std::vector<float>& a, const std::vector<float>& b) {
            return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
        };
        EXPECT_TRUE(sameBytes(made[0].nodes, made[1].nodes));
        const cellsurface::Triangles Made::*surfaces[] = {&Made::iso, &Made::volume, &Made::section};
        for (auto surface : surfaces) {
            const cellsurface::Triangles& one = made[0].*surface;
            const cellsurface::Triangles& three = made[1].*surface;
            EXPECT_GT(one.Count(), 100u);
            EXPECT_TRUE(sameBytes(one.xyz, three.xyz));
            EXPECT_TRUE(sameBytes(one.value, three.value));
            EXPECT_EQ(one.cell, three.cell);
        }
    }
}

}  // namespace
