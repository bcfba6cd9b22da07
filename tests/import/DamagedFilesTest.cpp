// Damaged copies of the sample's init and recurrent files, imported through
// the commands: every one is refused with the read-failure message and the
// reader's reason (file and offset), and the store stays as it was. (The suite also runs under AddressSanitizer.)
#include <climits>
#include <cstdint>
#include <iterator>

#include "ImportTestSupport.h"

using namespace importtest;

namespace {

using Bytes = std::vector<char>;

// Binary mode matters here: the offsets computed from these bytes must match the offsets in the
// file.
Bytes ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Builds the value from the highest byte down, as the file is little-endian: bytes 01 02 00 00
// give 513. The cast to unsigned char keeps a byte above 7F from spreading its sign over the
// higher bits.
int32_t GetInt(const Bytes& bytes, size_t at) {
    uint32_t v = 0;
    for (int b = 3; b >= 0; --b) v = (v << 8) | static_cast<unsigned char>(bytes[at + b]);
    return static_cast<int32_t>(v);
}

// The inverse of GetInt. It overwrites four bytes in place and leaves the size alone, so block
// offsets found earlier stay valid. The shifts work on the unsigned value, so -1 is stored as four
// FF bytes.
void PutInt(Bytes& bytes, size_t at, int32_t value) {
    const uint32_t v = static_cast<uint32_t>(value);
    for (int b = 0; b < 4; ++b) bytes[at + b] = static_cast<char>((v >> (8 * b)) & 0xFF);
}

// A block of a TORV file: a 16-byte header (8-byte name, little-endian
// element count, 4-byte type) and its data.
struct Block {
    std::string name;
    int32_t count = 0;
    size_t offset = 0;  // of the header
    size_t end = 0;     // one past the data
    size_t CountAt() const { return offset + 8; }
    size_t DataAt() const { return offset + 16; }
};

// Follows the chain of headers: the end of one block is the offset of the next. It trusts the
// counts, so it is meant for intact files; SetUp checks that the walk ends exactly at the end of
// the file.
std::vector<Block> WalkBlocks(const Bytes& bytes) {
    std::vector<Block> blocks;
    for (size_t at = 0; at + 16 <= bytes.size();) {
        Block block;
        block.offset = at;
        block.name = std::string(bytes.data() + at, 8);
        // Names are padded to eight characters, so "DIMENS  " becomes "DIMENS". A blank name
        // becomes empty, since find_last_not_of gives npos and npos + 1 is 0.
        block.name.erase(block.name.find_last_not_of(' ') + 1);
        block.count = GetInt(bytes, at + 8);
        const std::string type(bytes.data() + at + 12, 4);
        // CH16 elements take 16 bytes, CHAR elements 8 and other types 4. Six 4-byte elements in a
        // block at offset 0 have their data at 16 and end at 40.
        const size_t element = type == "CH16" ? 16 : type == "CHAR" ? 8 : 4;
        block.end = block.DataAt() + element * static_cast<size_t>(block.count);
        blocks.push_back(block);
        at = block.end;
    }
    return blocks;
}

// nth counts from 0 and goes down only on a matching name, so 1 finds the second block of that
// name. The reference points into the caller's list, which must outlive it. A missing name fails
// the test but still returns the first block, so the list must not be empty.
const Block& Find(const std::vector<Block>& blocks, const std::string& name, int nth = 0) {
    for (const Block& b : blocks)
        if (b.name == name && nth-- == 0) return b;
    ADD_FAILURE() << "no block " << name;
    return blocks.front();
}

// Lengths to cut the file to: every block boundary, and inside every
// block's header and data.
std::vector<size_t> CutPoints(const Bytes& bytes, const std::vector<Block>& blocks) {
    std::vector<size_t> cuts;
    for (const Block& b : blocks) {
        // The cuts fall before the header, inside the name, after the name, after the count and
        // after the type. A cut equal to the file size is dropped, as it would give the intact
        // file; this happens when the last block has no data.
        for (size_t cut : {b.offset, b.offset + 1, b.offset + 8, b.offset + 12, b.DataAt()})
            if (cut < bytes.size()) cuts.push_back(cut);
        // Data from offset 16 to 40 is cut at 19, inside the first element, at 28, halfway, and at
        // 39, one byte short. Blocks with at most four bytes of data are left out.
        if (b.end > b.DataAt() + 4) {
            cuts.push_back(b.DataAt() + 3);
            cuts.push_back(b.DataAt() + (b.end - b.DataAt()) / 2);
            cuts.push_back(b.end - 1);
        }
    }
    return cuts;
}

// Copies with one element count changed, to values that do not fit.
std::vector<Bytes> CountCorruptions(const Bytes& bytes, const std::vector<Block>& blocks) {
    std::vector<Bytes> copies;
    for (const Block& b : blocks)
        for (int32_t count : {-1, 0, b.count - 1, b.count + 1, 2 * b.count + 1, INT_MAX, INT_MIN}) {
            // A value equal to the real count would give an intact copy, which imports. For an
            // empty block that is the 0 in the list.
            if (count == b.count) continue;
            Bytes copy = bytes;
            // The data keeps its length, so a small error in the count makes a reader look for the
            // next header in the wrong place.
            PutInt(copy, b.CountAt(), count);
            copies.push_back(copy);
        }
    return copies;
}

// The sample's files, a model "GOOD" imported from the intact init file and
// a model "M" (from the same file) that the damaged recurrent files go to.
class DamagedFiles : public ImportTest {
protected:
    void SetUp() override {
        // The grid has 6 * 5 * 3 = 90 positions; three steps and three wells provide the later
        // INTEPARS and WELLDESC blocks that the recurrent edits pick.
        const SampleOptions options = SampleOptions().Cells(6, 5, 3).Steps(3).Wells(3);
        std::string error;
        ASSERT_TRUE(WriteSample(host.dir.path.string(), options, error)) << error;
        files = GetSampleFiles(host.dir.path.string());
        ASSERT_TRUE(Run("ktCommandImportGridInit", GridInitIDs(files.init, "GOOD")));
        ASSERT_TRUE(Run("ktCommandImportGridInit", GridInitIDs(files.init, "M")));
        good = store.Find("GOOD");
        target = store.Find("M");
        init = ReadBytes(files.init);
        recurrent = ReadBytes(files.recurrent);
        initBlocks = WalkBlocks(init);
        recurrentBlocks = WalkBlocks(recurrent);
        // If the walk used a wrong element size, it would not end here, and the cuts and edits
        // would hit the wrong bytes.
        ASSERT_EQ(initBlocks.back().end, init.size());
        ASSERT_EQ(recurrentBlocks.back().end, recurrent.size());
    }

    // Imports the bytes as an init file under "GOOD": refused, the store unchanged.
    void ExpectInitRefused(const Bytes& bytes, const std::string& what) {
        // The damaged copy goes under a name that is already in the store, so a refusal also has
        // to leave the existing model in place: still two models, and the same object under
        // "GOOD".
        const std::string path = File("DAMAGED.INIT");
        WriteBytes(path, bytes);
        // Messages of the previous copy would otherwise satisfy the check for this one.
        ClearMessages();
        EXPECT_FALSE(Run("ktCommandImportGridInit", GridInitIDs(path, "GOOD"))) << what;
        ExpectReadRefused("读取网格和静态数据失败", path, what);
        EXPECT_EQ(store.GetModelCount(), 2) << what;
        EXPECT_EQ(store.Find("GOOD"), good) << what;
    }
    // Imports the bytes as a recurrent file into "M": refused, "M" unchanged.
    void ExpectRecurrentRefused(const Bytes& bytes, const std::string& what) {
        // "M" has had no recurrent import, so zero steps and zero wells is its untouched state.
        // Anything loaded before the damage was noticed would show here and also spoil the checks
        // for later copies.
        const std::string path = File("DAMAGED.RECU");
        WriteBytes(path, bytes);
        ClearMessages();
        EXPECT_FALSE(Run("ktCommandImportRecurWell", RecurIDs(path))) << what;
        ExpectReadRefused("读取动态属性文件 " + path + " 失败", path, what);
        EXPECT_EQ(target->FindPropertyManager("M_PROP")->GetTotalTimeSteps(), 0) << what;
        EXPECT_EQ(target->FindWellManager("M_WELL")->GetWellCollectionCount(), 0) << what;
    }

    SampleFiles files;
    AUptr<ktModel> good, target;
    Bytes init, recurrent;
    std::vector<Block> initBlocks, recurrentBlocks;
};

}  // namespace

// The control for the tests below: the same command and target accept the undamaged file, so the
// refusals come from the damage.
TEST_F(DamagedFiles, IntactFilesImport) {
    ASSERT_TRUE(Run("ktCommandImportRecurWell", RecurIDs(files.recurrent)));
    EXPECT_EQ(target->FindPropertyManager("M_PROP")->GetTotalTimeSteps(), 3);
}

TEST_F(DamagedFiles, TruncatedInitFilesAreRefused) {
    // The first cut is 0, an empty file.
    for (size_t cut : CutPoints(init, initBlocks))
        ExpectInitRefused(Bytes(init.begin(), init.begin() + static_cast<std::ptrdiff_t>(cut)),
                          "cut at " + std::to_string(cut));
    // Trailing bytes after the last block.
    Bytes longer = init;
    longer.push_back(0);
    ExpectInitRefused(longer, "one byte more");
}

TEST_F(DamagedFiles, InitFilesWithWrongCountsAreRefused) {
    int n = 0;
    for (const Bytes& copy : CountCorruptions(init, initBlocks)) ExpectInitRefused(copy, "count copy " + std::to_string(n++));

    // Values that the layout does not check: header counts, dimensions and
    // the natural indices of the active-cell list.
    const Block& head = Find(initBlocks, "INITHEAD");
    const Block& dims = Find(initBlocks, "DIMENS");
    // The natural indices edited below are at integers 8 and 17, nine apart: the last field of the
    // first and second nine-integer records. Integer 0 is a connection of the first cell.
    const Block& gbdesc = Find(initBlocks, "GBDESC");
    const int cells = GetInt(init, head.DataAt() + 4);
    // Natural indices run from 1 to this product, so the edits try 0 and total + 1, which is 91
    // for the sample grid.
    const int total = GetInt(init, dims.DataAt()) * GetInt(init, dims.DataAt() + 4) * GetInt(init, dims.DataAt() + 8);
    const struct {
        size_t at;
        int32_t value;
        const char* what;
    } edits[] = {
        {head.DataAt(), 2, "format version"},
        {head.DataAt() + 4, cells + 1, "active cells + 1"},
        {head.DataAt() + 4, cells - 1, "active cells - 1"},
        {head.DataAt() + 4, -1, "active cells -1"},
        {head.DataAt() + 8, GetInt(init, head.DataAt() + 8) + 1, "one property more"},
        {head.DataAt() + 8, -1, "properties -1"},
        {dims.DataAt(), 0, "NX 0"},
        {dims.DataAt(), -6, "NX negative"},
        {dims.DataAt() + 4, GetInt(init, dims.DataAt() + 4) + 1, "NY + 1"},
        {dims.DataAt() + 8, INT_MAX, "NZ huge"},
        {gbdesc.DataAt() + 8 * 4, 0, "natural index 0"},
        {gbdesc.DataAt() + 8 * 4, total + 1, "natural index past the grid"},
        {gbdesc.DataAt() + 17 * 4, GetInt(init, gbdesc.DataAt() + 8 * 4), "natural index twice"},
        {gbdesc.DataAt(), cells + 1, "connection past the cells"},
        {gbdesc.DataAt(), -1, "negative connection"},
    };
    for (const auto& e : edits) {
        // A fresh copy for each edit, so one refusal can't be due to an earlier change.
        Bytes copy = init;
        PutInt(copy, e.at, e.value);
        ExpectInitRefused(copy, e.what);
    }
}

TEST_F(DamagedFiles, TruncatedRecurrentFilesAreRefused) {
    for (size_t cut : CutPoints(recurrent, recurrentBlocks))
        ExpectRecurrentRefused(Bytes(recurrent.begin(), recurrent.begin() + static_cast<std::ptrdiff_t>(cut)),
                               "cut at " + std::to_string(cut));
    Bytes longer = recurrent;
    // Sixteen spaces are exactly one header with a blank name, so this tail passes a check that
    // merely asks for room for a header.
    longer.insert(longer.end(), 16, ' ');
    ExpectRecurrentRefused(longer, "a blank header more");
}

TEST_F(DamagedFiles, RecurrentFilesWithWrongCountsAreRefused) {
    int n = 0;
    for (const Bytes& copy : CountCorruptions(recurrent, recurrentBlocks))
        ExpectRecurrentRefused(copy, "count copy " + std::to_string(n++));

    const Block& head = Find(recurrentBlocks, "RECUHEAD");
    // The second INTEPARS and the third WELLDESC are chosen so that intact blocks of the same kind
    // come first: the import must refuse the file as a whole, not keep what came before the
    // damage.
    const Block& inte = Find(recurrentBlocks, "INTEPARS", 1);
    const Block& desc = Find(recurrentBlocks, "WELLDESC", 2);
    const Block& perf = Find(recurrentBlocks, "PERFDESC");
    // Turns an index of a 4-byte integer into a byte offset in the file: index 4 is 16 bytes into
    // the data.
    auto at = [&](const Block& b, int index) { return b.DataAt() + 4 * static_cast<size_t>(index); };
    // Reads from the intact bytes, so each edit is relative to the sample's real value and stays
    // wrong if the sample's size changes.
    auto plus = [&](const Block& b, int index, int delta) { return GetInt(recurrent, at(b, index)) + delta; };
    namespace ip = TORVIntePar;
    const struct {
        size_t at;
        int32_t value;
        const char* what;
    } edits[] = {
        {at(head, 0), 9, "format version"},
        {at(head, 1), plus(head, 1, 1), "NX + 1"},
        {at(head, 4), plus(head, 4, 1), "active cells + 1"},
        {at(head, 5), plus(head, 5, 1), "one step more"},
        {at(head, 5), plus(head, 5, -1), "one step less"},
        {at(head, 5), -1, "steps -1"},
        {at(inte, ip::Cells), plus(inte, ip::Cells, -1), "step cells - 1"},
        {at(inte, ip::Properties), plus(inte, ip::Properties, 1), "one property more"},
        {at(inte, ip::Wells), plus(inte, ip::Wells, 1), "one well more"},
        {at(inte, ip::Wells), -1, "wells -1"},
        {at(inte, ip::MaxPerfs), plus(inte, ip::MaxPerfs, 1), "one perforation slot more"},
        {at(inte, ip::TotalPerfs), plus(inte, ip::TotalPerfs, 1), "one perforation more"},
        {at(inte, ip::WellDescWidth), 3, "narrow well records"},
        {at(inte, ip::PerfDynWidth), -2, "negative perforation value width"},
        {at(inte, ip::Month), 13, "month 13"},
        {at(inte, ip::Day), 0, "day 0"},
        {at(desc, 0), 0, "well outside the grid (I 0)"},
        {at(desc, 2), plus(desc, 2, 100), "well below the grid"},
        {at(desc, 4), plus(desc, 4, 100), "more perforations than slots"},
        {at(perf, 1), -3, "perforation outside the grid"},
    };
    for (const auto& e : edits) {
        // The edits keep the file's length and block layout, so these copies have to be caught by
        // the values themselves.
        Bytes copy = recurrent;
        PutInt(copy, e.at, e.value);
        ExpectRecurrentRefused(copy, e.what);
    }
}
