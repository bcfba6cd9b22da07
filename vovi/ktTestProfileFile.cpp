/*
 * Parses whitespace-separated text lines into data records and writes such lines back. The
 * injector file and then the producer file go through the same line parser, where the type decides
 * how many profile values a line must carry. The first failure in either file ends the read with
 * its message and leaves no lines stored. The writer's output fits the parser: its header line
 * starts with '#', which the parser skips, and its dates are padded to the fixed width the parser
 * demands.
 */
#include "ktTestProfileFile.h"

#include "Messages.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <boost/lexical_cast.hpp>

#include "DataFile.h"

ktTestProfileFile::ktTestProfileFile(const CString& injectorPath, const CString& producerPath)
    : m_strInjectorPath(injectorPath), m_strProducerPath(producerPath) {}

namespace {
// "YYYY/MM/DD", a valid calendar date.
bool ParseDate(const std::string& text, TORVDate& date) {
    // The length is tested first, so the fixed positions can be indexed; 2024/3/05 fails here with
    // 9 characters. Once the digit test has passed too, std::stoi cannot throw.
    if (text.size() != 10 || text[4] != '/' || text[7] != '/') return false;
    for (size_t i = 0; i < text.size(); ++i)
        if (i != 4 && i != 7 && !std::isdigit(static_cast<unsigned char>(text[i]))) return false;
    date = TORVDate(std::stoi(text.substr(0, 4)), std::stoi(text.substr(5, 2)), std::stoi(text.substr(8, 2)));
    return date.IsValid();
}

bool ParseNumber(const std::string& text, float& value) {
    try {
        // The whole text has to be a number: "12.5m" throws, where strtof would stop at the m and
        // return 12.5.
        value = boost::lexical_cast<float>(text);
    } catch (const boost::bad_lexical_cast&) {
        return false;
    }
    // lexical_cast accepts "nan" and "inf", which are refused here.
    return std::isfinite(value);
}

bool IsBlankOrComment(const std::string& line) {
    for (char c : line) {
        // A '#' counts only as the first visible character: "  # note" is skipped, but "W1 # note"
        // is taken as a data line.
        if (c == '#') return true;
        if (!std::isspace(static_cast<unsigned char>(c))) return false;
    }
    return true;
}
}  // namespace

bool ktTestProfileFile::ReadFile(const CString& path, int type, std::vector<AUptr<stDataLine>>& lines) {
    if (!AfxCheckRegularFile(path, m_strError)) return false;
    // In binary mode the '\r' of a CRLF line end arrives on every platform and is removed below.
    std::ifstream in(path.GetString(), std::ios::binary);
    if (!in) {
        m_strError.Format(AfxTr("无法打开测试剖面文件 %s"), path.GetString());
        return false;
    }
    const int valueCount = GetValueCount(type);
    std::string line;
    // Blank and comment lines are counted too, so the number in a message is the real line of the
    // file.
    for (int number = 1;; ++number) {
        const DataLine read = AfxReadDataLine(in, line);
        if (read == DataLine::End) break;
        if (read == DataLine::TooLong) {
            m_strError = AfxLineTooLongMessage(path, number);
            return false;
        }
        // A UTF-8 byte order mark would otherwise become part of the first well name or hide a
        // leading '#'.
        if (number == 1 && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (IsBlankOrComment(line)) continue;
        // The reason is formatted at once, so the temporary text of a FormatString call lives long
        // enough.
        auto fail = [&](const char* reason) {
            m_strError.Format(AfxTr("测试剖面文件 %s 第 %d 行：%s"), path.GetString(), number, reason);
            return false;
        };

        std::istringstream fields(line);
        std::vector<std::string> tokens;
        for (std::string token; fields >> token;) tokens.push_back(token);
        const size_t expected = 4 + static_cast<size_t>(valueCount);
        if (tokens.size() < expected)
            return fail(FormatString(AfxTr("数据项不足，应为井名、日期、顶深、底深和 %d 个剖面数据"), valueCount));
        if (tokens.size() > expected)
            return fail(FormatString(AfxTr("数据项过多，应为井名、日期、顶深、底深和 %d 个剖面数据"), valueCount));

        AUptr<stDataLine> data = MakeAUptr<stDataLine>();
        data->type = type;
        data->wellName = tokens[0];
        if (!ParseDate(tokens[1], data->date)) return fail(AfxTr("日期不是 YYYY/MM/DD 形式的有效日期"));
        if (!ParseNumber(tokens[2], data->top) || !ParseNumber(tokens[3], data->bottom))
            return fail(AfxTr("顶深或底深不是数值"));
        data->values = AUptrArray<float>(new float[static_cast<size_t>(valueCount)]);
        data->valueCount = valueCount;
        for (int v = 0; v < valueCount; ++v)
            if (!ParseNumber(tokens[4 + static_cast<size_t>(v)], data->values[v]))
                return fail(FormatString(AfxTr("第 %d 个剖面数据不是数值"), v + 1));
        lines.push_back(data);
    }
    // Tells a read error from the ordinary end of the file.
    if (in.bad()) {
        m_strError.Format(AfxTr("读取测试剖面文件 %s 失败"), path.GetString());
        return false;
    }
    return true;
}

bool ktTestProfileFile::Read() {
    m_lines.clear();
    m_strError.Empty();
    std::vector<AUptr<stDataLine>> lines;
    // The producer file is not opened when the injector file fails, so the message is that of the
    // first failure.
    if (!ReadFile(m_strInjectorPath, stDataLine::nInjectorType, lines) ||
        !ReadFile(m_strProducerPath, stDataLine::nProducerType, lines))
        return false;
    m_lines.swap(lines);
    return true;
}

namespace {
// The shortest "%g" text that reads back as the same float.
CString FloatText(float value) {
    CString text;
    // Nine significant digits identify any finite float, so the loop's last try succeeds. 16777216
    // needs 8: six digits give 1.67772e+07, which reads back as 16777200.
    for (int digits = 6; digits <= 9; ++digits) {
        text.Format("%.*g", digits, value);
        if (std::strtof(text.GetString(), nullptr) == value) break;
    }
    return text;
}
}  // namespace

// The type picks only the header text; how many values a line gets comes from its own valueCount.
bool ktTestProfileWriter::Write(const CString& path, int type, const std::vector<stDataLine>& lines,
                                CString& error) {
    std::ofstream out(path.GetString(), std::ios::binary | std::ios::trunc);
    if (!out) {
        error.Format(AfxTr("无法创建测试剖面文件 %s"), path.GetString());
        return false;
    }
    if (type == stDataLine::nInjectorType)
        out << "# injector test profiles: well date(YYYY/MM/DD) top bottom relative-intake(%) absolute-intake(m3/d)\n";
    else
        out << "# producer test profiles: well date(YYYY/MM/DD) top bottom liquid(t/d) oil(t/d) water-cut(%)\n";
    for (const stDataLine& line : lines) {
        // The zero padding gives the ten characters ParseDate demands: 5 March 2024 becomes
        // 2024/03/05.
        CString text = FormatString("%s %04d/%02d/%02d %s %s", line.wellName.GetString(), line.date.year,
                                    line.date.month, line.date.day, FloatText(line.top).GetString(),
                                    FloatText(line.bottom).GetString());
        for (int v = 0; v < line.valueCount; ++v) text += " " + FloatText(line.values[v]);
        out << text.str() << '\n';
    }
    // Closing flushes the buffer, which is when a full disk may first show. Earlier write errors
    // stay set in the stream, so the one test after it covers them as well.
    out.close();
    if (!out) {
        error.Format(AfxTr("写测试剖面文件 %s 失败"), path.GetString());
        return false;
    }
    return true;
}
