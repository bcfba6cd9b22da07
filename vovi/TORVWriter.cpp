/*
 * Writes init and recurrent content to TORV files as a run of named blocks: a head block of
 * integers first, then the data in a fixed order. Both Write methods check the property blocks
 * before they open the file, so refused content does not touch the disk. After that one
 * TORVBlockWriter takes the blocks in sequence, and the result of Close decides between success
 * and failure. MakeFloatPropBlock and MakeIntPropBlock prepare the property blocks that callers
 * put into the content.
 */
#include "TORVWriter.h"

#include "Messages.h"

#include <cstring>

#include "TORVBlockIO.h"
#include "ktTORVInitFile.h"
#include "ktTORVRecurrentFile.h"

namespace {
// T must be a plain 4-byte type that matches the type text, because the values are copied byte for
// byte. timeStep keeps its default of -1, the mark of a static block, so a block meant for a time
// step needs it set afterwards.
template <class T>
TORVPropBlock MakePropBlock(const CString& name, const CString& unit, const char* type, const std::vector<T>& values) {
    TORVPropBlock block;
    block.name = name;
    block.unit = unit;
    block.type = type;
    block.count = static_cast<int>(values.size());
    block.data = AUptrArray<char>(new char[values.size() * 4]);
    // data() of an empty vector may be null, which memcpy does not allow even for zero bytes.
    if (!values.empty()) std::memcpy(block.data.get(), values.data(), values.size() * 4);
    return block;
}

bool CheckTexts(const TORVPropBlock& block, CString& error) {
    if (block.name.GetLength() > TORVBlockHeader::nStringCh16Length ||
        block.unit.GetLength() > TORVBlockHeader::nStringCh16Length) {
        error.Format(AfxTr("属性 %s 的名称或单位超过 16 个字符"), block.name.GetString());
        return false;
    }
    // The size test stands for a test of the type text: CHAR and CH16 elements are longer than 4
    // bytes and an unknown type gives 0.
    if (TORVBlockHeader::ElementSize(block.type) != 4) {
        error.Format(AfxTr("属性 %s 的类型 %s 不是 INTE 或 REAL"), block.name.GetString(), block.type.GetString());
        return false;
    }
    return true;
}

int Size(size_t n) { return static_cast<int>(n); }
}  // namespace

TORVPropBlock MakeFloatPropBlock(const CString& name, const CString& unit, const std::vector<float>& values) {
    return MakePropBlock(name, unit, "REAL", values);
}

TORVPropBlock MakeIntPropBlock(const CString& name, const CString& unit, const std::vector<int>& values) {
    return MakePropBlock(name, unit, "INTE", values);
}

bool ktTORVInitWriter::Write(const CString& pathName, const TORVInitContent& content, CString& error) {
    for (const TORVPropBlock& block : content.properties)
        if (!CheckTexts(block, error)) return false;
    TORVBlockWriter writer;
    if (!writer.Open(pathName)) {
        error = writer.GetError();
        return false;
    }
    // A negative cell count is replaced by one derived from gbdesc, 9 integers per cell: 27
    // integers give 3 cells, and so do 28, as the division drops the rest. A count of 0 or more is
    // written as given, even if gbdesc disagrees.
    const int head[3] = {ktTORVInitFile::nFormatVersion,
                         content.cells >= 0 ? content.cells : Size(content.gbdesc.size() / 9),
                         Size(content.properties.size())};
    writer.WriteIntBlock("INITHEAD", head, 3);

    std::vector<CString> title;
    // The title is cut into 16-character texts: 20 characters give one text of 16 and one of 4. An
    // empty title gives a TITLE block without elements.
    for (int at = 0; at < content.title.GetLength(); at += TORVBlockHeader::nStringCh16Length)
        title.push_back(content.title.Mid(at, TORVBlockHeader::nStringCh16Length));
    writer.WriteTextBlock("TITLE", "CH16", title.data(), Size(title.size()));
    writer.WriteIntBlock("DIMENS", content.dims, 3);
    writer.WriteFloatBlock("COORDS", content.coords.data(), Size(content.coords.size()));
    writer.WriteIntBlock("GBDESC", content.gbdesc.data(), Size(content.gbdesc.size()));
    for (const TORVPropBlock& block : content.properties) TORVWritePropBlock(writer, block);
    if (!writer.Close()) {
        error = writer.GetError();
        return false;
    }
    return true;
}

std::vector<int> ktTORVRecurrentWriter::MakeIntePar(const TORVRecurrentContent& content,
                                                    const TORVStepContent& step) {
    namespace ip = TORVIntePar;
    // Positions not assigned below stay 0 in the file. The dynamic record widths and the well
    // count come from the name lists, while the descriptor widths and perforation counts are
    // copied from the table without comparing them with its arrays.
    std::vector<int> p(ip::WrittenSize, 0);
    const TORVWellTable& wells = step.wells;
    p[ip::TimeStep] = step.timeStep;
    p[ip::NX] = content.dims[0];
    p[ip::NY] = content.dims[1];
    p[ip::NZ] = content.dims[2];
    p[ip::Properties] = Size(step.properties.size());
    p[ip::Cells] = content.cells;
    p[ip::WellDescWidth] = wells.wellDescWidth;
    p[ip::PerfDescWidth] = wells.perfDescWidth;
    p[ip::WellDynWidth] = Size(wells.wellDynNames.size());
    p[ip::PerfDynWidth] = Size(wells.perfDynNames.size());
    p[ip::Wells] = Size(wells.wellNames.size());
    p[ip::MaxPerfs] = wells.maxPerfs;
    p[ip::TotalPerfs] = wells.totalPerfs;
    p[ip::Day] = step.date.day;
    p[ip::Month] = step.date.month;
    p[ip::Year] = step.date.year;
    return p;
}

bool ktTORVRecurrentWriter::Write(const CString& pathName, const TORVRecurrentContent& content, CString& error) {
    for (const TORVStepContent& step : content.steps)
        for (const TORVPropBlock& block : step.properties)
            if (!CheckTexts(block, error)) return false;
    TORVBlockWriter writer;
    if (!writer.Open(pathName)) {
        error = writer.GetError();
        return false;
    }
    const int head[6] = {ktTORVRecurrentFile::nFormatVersion, content.dims[0], content.dims[1], content.dims[2],
                         content.cells, Size(content.steps.size())};
    writer.WriteIntBlock("RECUHEAD", head, 6);
    for (const TORVStepContent& step : content.steps) {
        const TORVWellTable& wells = step.wells;
        std::vector<int> intePar = MakeIntePar(content, step);
        writer.WriteIntBlock("INTEPARS", intePar.data(), Size(intePar.size()));
        // Four lists share one block: with 3 well values and 2 perforation values, texts 0-2 are
        // well names, 3-4 perforation names, 5-7 well units and 8-9 perforation units. The
        // parameter array holds only the widths 3 and 2, so the unit lists must be as long as the
        // name lists for these positions to hold.
        std::vector<CString> chars(wells.wellDynNames);
        chars.insert(chars.end(), wells.perfDynNames.begin(), wells.perfDynNames.end());
        chars.insert(chars.end(), wells.wellDynUnits.begin(), wells.wellDynUnits.end());
        chars.insert(chars.end(), wells.perfDynUnits.begin(), wells.perfDynUnits.end());
        writer.WriteTextBlock("CHARPARS", "CHAR", chars.data(), Size(chars.size()));
        writer.WriteFloatBlock("REALPARS", &step.elapsedDays, 1);
        for (const TORVPropBlock& block : step.properties) TORVWritePropBlock(writer, block);

        // Each well name as nNameTexts texts of 8 characters.
        std::vector<CString> aux;
        // Well w owns texts 2w and 2w+1: PRODUCER-12 becomes PRODUCER and -12. Characters after
        // the 16th are dropped. The second text is added for short names too, as the positions
        // depend on it.
        for (const CString& name : wells.wellNames)
            for (int t = 0; t < TORVWELL::nNameTexts; ++t)
                aux.push_back(name.Mid(t * TORVBlockHeader::nStringLength, TORVBlockHeader::nStringLength));
        writer.WriteTextBlock("WELLAUX", "CHAR", aux.data(), Size(aux.size()));
        writer.WriteIntBlock("WELLDESC", wells.wellDesc.data(), Size(wells.wellDesc.size()));
        writer.WriteIntBlock("PERFDESC", wells.perfDesc.data(), Size(wells.perfDesc.size()));
        writer.WriteFloatBlock("WELLDYN", wells.wellDyn.data(), Size(wells.wellDyn.size()));
        writer.WriteFloatBlock("PERFDYN", wells.perfDyn.data(), Size(wells.perfDyn.size()));
    }
    if (!writer.Close()) {
        error = writer.GetError();
        return false;
    }
    return true;
}
