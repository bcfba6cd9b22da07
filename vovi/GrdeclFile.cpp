// The GRDECL text grid reader (ktGrdeclFile, declared in ktEclGridFile.h).
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <new>
#include <sstream>
#include <string>

#include <sys/stat.h>

#include "DataFile.h"
#include "EclFormat.h"
#include "Messages.h"
#include "ktEclGridFile.h"

namespace {

// "file F line L: reason", the frame of every message of the reader.
std::string AtLine(const std::string& file, int line, const std::string& reason) {
    return FormatString(AfxTr("文件 %s 第 %d 行：%s"), file.c_str(), line, reason.c_str()).str();
}

// A default token is End, so Next can return it untouched when the text runs out. For Slash and
// End the text stays empty; for Quoted it excludes the quotes. The line is the one on which the
// token starts.
struct Token {
    enum Kind { Word, Quoted, Slash, End } kind = End;
    std::string text;
    int line = 0;
};

// Splits a file's text into words, quoted texts and "/"; "--" starts a
// comment that runs to the end of the line.
class Tokenizer {
public:
    // Keeps a reference, not a copy: the text has to outlive the tokenizer and must not change
    // while it is in use. ParseFile therefore strips the byte-order mark before it builds one.
    explicit Tokenizer(const std::string& text) : m_text(text) {}

    // Consumes one token. At the end of the text it returns End however often it is called, so
    // callers may peek and read there freely.
    Token Next() {
        Skip();
        Token t;
        t.line = m_line;
        if (m_at >= m_text.size()) return t;
        const char c = m_text[m_at];
        if (c == '/') {
            ++m_at;
            t.kind = Token::Slash;
        } else if (c == '\'' || c == '"') {
            // The closing quote must be of the same kind as the opening one, and "/" or "--"
            // between them is plain text. Without a closing quote the rest of the file becomes the
            // token, and the next call gives End, which ReadValues reports as data without its
            // "/".
            const size_t close = m_text.find(c, m_at + 1);
            const size_t end = close == std::string::npos ? m_text.size() : close;
            t.kind = Token::Quoted;
            t.text = m_text.substr(m_at + 1, end - m_at - 1);
            // A quoted text may span lines; counting its line ends keeps the numbers of later
            // tokens right, while t.line still names the line of the opening quote.
            m_line += static_cast<int>(std::count(t.text.begin(), t.text.end(), '\n'));
            m_at = close == std::string::npos ? end : end + 1;
        } else {
            const size_t begin = m_at;
            // A word also ends at "/", a quote or "--" without a blank before it: "0.25/" gives
            // the word 0.25 and then a slash. A single "-" does not end it, so -5 stays whole. The
            // first character has passed none of these tests, so the loop consumes at least one
            // character and Next makes progress.
            while (m_at < m_text.size() && !std::isspace(static_cast<unsigned char>(m_text[m_at])) &&
                   m_text[m_at] != '/' && m_text[m_at] != '\'' && m_text[m_at] != '"' &&
                   m_text.compare(m_at, 2, "--") != 0)
                ++m_at;
            t.kind = Token::Word;
            t.text = m_text.substr(begin, m_at - begin);
        }
        return t;
    }
    // Reads a token and puts position and line back, so the following Next returns the same one.
    // Both have to be restored, or line ends skipped on the way would be counted twice.
    Token Peek() {
        const size_t at = m_at;
        const int line = m_line;
        Token t = Next();
        m_at = at;
        m_line = line;
        return t;
    }

private:
    // Leaves m_at on the first character of a token or at the end of the text. The comment loop
    // stops before the line end, so the next pass counts that line in the branch above.
    void Skip() {
        while (m_at < m_text.size()) {
            const char c = m_text[m_at];
            if (c == '\n') {
                ++m_line;
                ++m_at;
            } else if (std::isspace(static_cast<unsigned char>(c))) {
                ++m_at;
            } else if (m_text.compare(m_at, 2, "--") == 0) {
                while (m_at < m_text.size() && m_text[m_at] != '\n') ++m_at;
            } else {
                break;
            }
        }
    }
    const std::string& m_text;
    size_t m_at = 0;
    int m_line = 1;
};

// Looks at the first character alone: "0.2" and "3*0.2" are no keywords, but an unquoted data word
// such as METRES passes as one. IsDataKeyword exists to settle that case.
bool IsKeyword(const Token& t) {
    return t.kind == Token::Word && !t.text.empty() && std::isalpha(static_cast<unsigned char>(t.text[0]));
}

// The cast to unsigned char matters: toupper is undefined for the negative values that bytes above
// 127 have where char is signed.
std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Keywords that take no data.
bool IsBareKeyword(const std::string& k) {
    // Compared as written, so the argument must already be in upper case, as ParseFile passes it.
    // The same holds for the lists below.
    static const char* const names[] = {"ECHO", "NOECHO", "GRID", "EDIT", "PROPS", "REGIONS", "SOLUTION",
                                        "SUMMARY", "SCHEDULE", "RUNSPEC", "END", "ENDBOX", "NONNC", "NEWTRAN",
                                        "OLDTRAN", "INIT", "GRIDFILE"};
    for (const char* n : names)
        if (k == n) return true;
    return false;
}

// Keywords whose data is a list of records ended by an empty one.
bool IsRecordListKeyword(const std::string& k) {
    // BOX and MINPV are listed here for their record form, but ParseFile stops after a single
    // record of theirs.
    static const char* const names[] = {"FAULTS", "EQUALS", "COPY", "MULTIPLY", "ADD", "MULTFLT", "MINPV",
                                        "BOX", "EDITNNC", "NNC", "MULTREGT"};
    for (const char* n : names)
        if (k == n) return true;
    return false;
}

// Cell properties whose value count must be that of the grid.
bool IsCellKeyword(const std::string& k) {
    // The list serves twice: through IsDataKeyword it makes the parser read data after these
    // names, and in ReadCase it turns a wrong number of values into an error where another keyword
    // would be passed over.
    static const char* const names[] = {"PORO", "PERMX", "PERMY", "PERMZ", "NTG", "SATNUM",
                                        "PVTNUM", "FIPNUM", "EQLNUM", "MULTPV", "DX", "DY", "DZ"};
    for (const char* n : names)
        if (k == n) return true;
    return false;
}

// Keywords that always take data, whatever follows them.
bool IsDataKeyword(const std::string& k) {
    // Their data may begin with a bare word. In "GRIDUNIT METRES /" the word METRES looks like a
    // keyword, and without this list ParseFile would take GRIDUNIT as having no data and METRES as
    // the next keyword.
    static const char* const names[] = {"INCLUDE", "SPECGRID", "DIMENS",   "COORD",   "ZCORN",
                                        "ACTNUM",  "MAPAXES",  "MAPUNITS", "GRIDUNIT"};
    for (const char* n : names)
        if (k == n) return true;
    return IsCellKeyword(k);
}

// Goes by the ending, so SATNUM counts and so does a name that is in no list here, such as
// ROCKNUM. Something must precede the ending: NUM alone does not count.
bool IsIntegerKeyword(const std::string& k) {
    return k.size() > 3 && k.compare(k.size() - 3, 3, "NUM") == 0;
}

// A keyword's numbers as runs of one value: "n*value" is one entry whatever
// n is, so a few bytes of text cannot make the reader allocate gigabytes
// before the counts are checked against the grid. Expanded only once a
// keyword's count is known to fit.
class Numbers {
public:
    // Extends the last run when the value is the same, however it was written: "0.2 0.2 3*0.2"
    // ends as one run of 5. The caller guarantees repeat >= 1 and keeps the total within INT_MAX.
    void Append(long long repeat, float value) {
        if (!m_runs.empty() && m_runs.back().value == value)
            m_runs.back().count += repeat;
        else
            m_runs.push_back({repeat, value});
        m_count += repeat;
    }
    // The count of numbers after expansion, not of runs; this is what is compared with the grid.
    long long size() const { return m_count; }
    // Calls f(value) for every number in order.
    template <class F>
    void ForEach(F f) const {
        // Takes time in proportion to the expanded count, not to the number of runs.
        for (const Run& r : m_runs)
            for (long long n = 0; n < r.count; ++n) f(r.value);
    }
    // The first `n` numbers at most, without expanding the rest.
    std::vector<float> First(long long n) const {
        // May return fewer than n when there are fewer numbers. From "2*10 5 1" the first three
        // are 10, 10, 5.
        std::vector<float> out;
        for (const Run& r : m_runs)
            for (long long k = 0; k < r.count && static_cast<long long>(out.size()) < n; ++k) out.push_back(r.value);
        return out;
    }
    std::vector<float> Expand() const {
        std::vector<float> out;
        out.reserve(static_cast<size_t>(m_count));
        ForEach([&](float v) { out.push_back(v); });
        return out;
    }

private:
    // Runs have a count of at least 1, and neighbouring runs differ in value, since Append merges
    // equal ones.
    struct Run {
        long long count;
        float value;
    };
    std::vector<Run> m_runs;
    long long m_count = 0;
};

// Numbers and texts go into separate lists, so their order relative to each other is lost. A
// non-empty texts list tells ReadCase that the data was not purely numeric.
struct Values {
    Numbers numbers;
    std::vector<std::string> texts;  // quoted texts and words, as given
    // The line of the keyword itself, not of its first value; messages about counts and ranges
    // point there.
    int line = 0;
    std::string file;
};

class GrdeclParser {
public:
    std::map<std::string, Values> keywords;  // the last occurrence of each
    std::vector<std::string> order;          // first occurrence order
    std::string error;
    // What is being read, for a message when memory runs out.
    std::string* current = nullptr;

    // stack holds the resolved paths of the files being read at the moment, outermost first. from
    // and fromLine give the INCLUDE that asked for this file; from is empty for the top file.
    bool ParseFile(const std::string& path, std::vector<std::string>& stack, const std::string& from, int fromLine);

private:
    // Returns false so that a caller can record the error and give up in one return statement.
    bool Fail(const std::string& file, int line, const CString& reason) {
        error = AtLine(file, line, reason.str());
        return false;
    }
    bool ReadValues(Tokenizer& tokens, const std::string& file, const std::string& keyword, Values& values);
};

// Binary mode keeps the bytes as they are. An empty file gives an empty text and counts as read:
// inserting nothing marks the string stream as failed, not the file stream that is tested.
bool ReadText(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    text = s.str();
    return static_cast<bool>(in) || in.eof();
}

// The two failures are treated differently by ReadValues: NotNumber is kept as a text, OutOfRange
// ends the reading.
enum class Parsed { Number, NotNumber, OutOfRange };

// A number (Fortran's D exponent too) as a float. One beyond the largest
// float is out of range; one nearer zero than the smallest is what the
// conversion makes of it (zero or a subnormal).
Parsed ParseNumber(const std::string& word, float& value) {
    // Works on a copy because from_chars knows no D exponent: 1.5D3 becomes 1.5e3, that is 1500.
    std::string copy = word;
    for (char& c : copy)
        if (c == 'd' || c == 'D') c = 'e';
    const char* e = copy.data() + copy.size();
    double wide = 0;
    const auto r = std::from_chars(copy.data(), e, wide);
    // The whole word has to be consumed, so 12abc is not a number. On a range error the pointer
    // still stands after the digits, and the test works there as well.
    if (r.ptr != e || (r.ec != std::errc() && r.ec != std::errc::result_out_of_range)) return Parsed::NotNumber;
    if (r.ec == std::errc::result_out_of_range) {
        // Beyond double: its sign and size tell which way.
        const double strtodValue = std::strtod(copy.c_str(), nullptr);
        if (std::isinf(strtodValue)) return Parsed::OutOfRange;
        wide = strtodValue;
    }
    // Has to come before the cast, which is undefined for a double outside the float range, such
    // as 1e39. It also refuses the words inf and nan, which from_chars accepts.
    if (!std::isfinite(wide) || std::fabs(wide) > std::numeric_limits<float>::max()) return Parsed::OutOfRange;
    value = static_cast<float>(wide);
    return Parsed::Number;
}

// Reads on from just after the keyword, or from the start of a record, through the closing "/".
// Numbers go to values.numbers, everything else to values.texts. A lone "/" succeeds with both
// empty.
bool GrdeclParser::ReadValues(Tokenizer& tokens, const std::string& file, const std::string& keyword,
                              Values& values) {
    values.file = file;
    for (;;) {
        Token t = tokens.Next();
        if (t.kind == Token::Slash) return true;
        if (t.kind == Token::End) return Fail(file, t.line, FormatString(AfxTr("关键字 %s 的数据缺少结束符 /"), keyword.c_str()));
        // A quoted text is never tried as a number or a repeat count, so '5' and 'P*' stay texts.
        if (t.kind == Token::Quoted) {
            values.texts.push_back(t.text);
            continue;
        }
        // In "3*0.25" the part before the star is the repeat count, 3, and the part after it the
        // value.
        const size_t star = t.text.find('*');
        long long repeat = 1;
        std::string number = t.text;
        if (star != std::string::npos) {
            const std::string count = t.text.substr(0, star);
            char* end = nullptr;
            // strtoll sets errno on overflow but does not clear it on success, so an old value
            // would look like an error.
            errno = 0;
            repeat = std::strtoll(count.c_str(), &end, 10);
            // The count must be a plain whole number from 1 to INT_MAX: "*5", "0*1" and "2.5*3"
            // are refused. This holds for records whose content is dropped too.
            if (count.empty() || *end != '\0' || errno != 0 || repeat < 1 || repeat > INT_MAX)
                return Fail(file, t.line,
                            FormatString(AfxTr("关键字 %s 的重复次数 \"%s\" 无效"), keyword.c_str(), t.text.c_str()));
            number = t.text.substr(star + 1);
            if (number.empty()) {
                // n* leaves values at their defaults, which a cell array has
                // not: kept as a text, so the keyword is no cell array.
                values.texts.push_back(t.text);
                continue;
            }
        }
        float v = 0;
        const Parsed parsed = ParseNumber(number, v);
        if (parsed == Parsed::OutOfRange)
            return Fail(file, t.line,
                        FormatString(AfxTr("关键字 %s 的值 \"%s\" 超出单精度浮点数的范围"), keyword.c_str(),
                                     t.text.c_str()));
        // The word is kept whole, with its repeat count, so that a message can quote it as it
        // stands in the file.
        if (parsed == Parsed::NotNumber) {
            values.texts.push_back(t.text);
            continue;
        }
        // Added in 64 bits and tested before the append, so neither this sum nor the count in
        // Numbers can overflow.
        if (static_cast<long long>(values.numbers.size()) + repeat > INT_MAX)
            return Fail(file, t.line, FormatString(AfxTr("关键字 %s 的值过多"), keyword.c_str()));
        values.numbers.Append(repeat, v);
    }
}

// Reads one file and, by recursion, the files it includes, into the same keywords map; a later
// occurrence thus replaces an earlier one across files. After a failure the stack is left as it
// is, since the whole read ends there.
bool GrdeclParser::ParseFile(const std::string& path, std::vector<std::string>& stack, const std::string& from,
                             int fromLine) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        // A nested file is reported at the INCLUDE line that names it; the top file has no such
        // line and is reported by itself.
        if (from.empty()) return Fail(path, 0, AfxTr("文件不存在"));
        return Fail(from, fromLine, FormatString(AfxTr("INCLUDE 的文件 %s 不存在"), path.c_str()));
    }
    CString notFile;
    // Reading a folder or a pipe would fail or block. stat follows links, so a link to a regular
    // file passes this first test. The reason in notFile is replaced by the messages below.
    if (!S_ISREG(st.st_mode) || !AfxCheckRegularFile(CString(path), notFile)) {
        if (from.empty()) return Fail(path, 0, AfxTr("不是普通文件"));
        return Fail(from, fromLine, FormatString(AfxTr("INCLUDE 的文件 %s 不是普通文件"), path.c_str()));
    }
    // Resolves links and ".." so that one file reached under two names compares equal in the
    // stack. If that fails the path is used as given; free accepts the null pointer.
    char* real = realpath(path.c_str(), nullptr);
    const std::string canonical = real ? real : path;
    std::free(real);
    // Compares with the files open now, not with those already finished: one file may be included
    // twice in a row, but not from within itself.
    if (std::find(stack.begin(), stack.end(), canonical) != stack.end())
        return Fail(from, fromLine, FormatString(AfxTr("INCLUDE 的文件 %s 又包含了自身（循环包含）"), path.c_str()));
    // The stack still lacks this file, so at most nMaxIncludeDepth files, the top one counted, are
    // open together.
    if (static_cast<int>(stack.size()) >= ktGrdeclFile::nMaxIncludeDepth)
        return Fail(from, fromLine, AfxTr("INCLUDE 嵌套过深"));
    std::string text;
    if (!ReadText(path, text)) return Fail(path, 0, AfxTr("无法读取文件"));
    // Editors that save UTF-8 may put a byte-order mark first.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
    stack.push_back(canonical);
    Tokenizer tokens(text);
    // The folder keeps its final slash: "data/top.grdecl" gives "data/". Without a slash it is
    // empty, and names stay relative to the working directory.
    const size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    for (;;) {
        Token t = tokens.Next();
        if (t.kind == Token::End) break;
        // Between keywords nothing but a keyword may stand, so a number or "/" left over after the
        // data has been closed is an error. For a "/" the quoted text in the message is empty.
        if (!IsKeyword(t)) return Fail(path, t.line, FormatString(AfxTr("此处应为关键字，实际是 \"%s\""), t.text.c_str()));
        const std::string keyword = Upper(t.text);
        // Set before the data is read, so that running out of memory inside ReadValues is reported
        // with the right keyword.
        if (current) *current = FormatString(AfxTr("文件 %s 的关键字 %s"), path.c_str(), keyword.c_str()).str();
        if (IsBareKeyword(keyword)) continue;
        if (IsRecordListKeyword(keyword)) {
            // Records up to the empty one; their content is not used.
            for (;;) {
                Values record;
                // Peeks so that a record that does not start with "/" is left whole for
                // ReadValues.
                Token first = tokens.Peek();
                if (first.kind == Token::Slash) {
                    tokens.Next();
                    break;
                }
                if (!ReadValues(tokens, path, keyword, record)) return false;
                // These two have one record and no empty one after it; going on would read the
                // next keyword as data.
                if (keyword == "BOX" || keyword == "MINPV") break;
            }
            continue;
        }
        // An unknown keyword straight followed by another takes no data.
        if (IsKeyword(tokens.Peek()) && !IsDataKeyword(keyword)) continue;
        Values values;
        values.line = t.line;
        if (!ReadValues(tokens, path, keyword, values)) return false;
        if (keyword == "INCLUDE") {
            // One text exactly, quoted or not. A name with folders in it has to be quoted, since a
            // bare word ends at the first "/", which would then close the data.
            if (values.texts.size() != 1 || values.texts[0].empty())
                return Fail(path, t.line, AfxTr("INCLUDE 应给出一个文件名"));
            std::string name = values.texts[0];
            // A relative name is taken from the folder of the including file, not of the top file:
            // from "data/top.grdecl" the name grid.inc means "data/grid.inc".
            const std::string target = name[0] == '/' ? name : folder + name;
            if (!ParseFile(target, stack, path, t.line)) return false;
            continue;
        }
        // Tested before the map is filled: a repeated keyword keeps its first place in order while
        // its values are replaced.
        if (!keywords.count(keyword)) order.push_back(keyword);
        keywords[keyword] = std::move(values);
    }
    // Popped after success, so the same file may be included again later on.
    stack.pop_back();
    return true;
}

}  // namespace

ktGrdeclFile::ktGrdeclFile(const CString& pathName) : m_strPathName(pathName) {}

// Turns running out of memory into an ordinary error. current lives outside the try block because
// the handler needs it: ReadCase and the parser keep it at the file and keyword being worked on.
bool ktGrdeclFile::Read(bool readProperties) {
    std::string current = FormatString(AfxTr("文件 %s"), m_strPathName.GetString()).str();
    try {
        return ReadCase(readProperties, current);
    } catch (const std::bad_alloc&) {
        // Released first: building the message needs memory too.
        m_case = EclGridCase();
        m_strError = FormatString(AfxTr("内存不足：读取%s时无法分配内存"), current.c_str());
        return false;
    }
}

// Parses everything, then checks dimensions and counts, and after that allocates the arrays. A
// failure through the fail lambda leaves m_case empty, so a caller does not see half a grid.
bool ktGrdeclFile::ReadCase(bool readProperties, std::string& current) {
    m_case = EclGridCase();
    m_strError.Empty();
    GrdeclParser parser;
    parser.current = &current;
    std::vector<std::string> stack;
    auto fail = [&](const std::string& reason) {
        m_strError = CString(reason);
        m_case = EclGridCase();
        return false;
    };
    if (!parser.ParseFile(m_strPathName.str(), stack, "", 0)) return fail(parser.error);
    const std::string file = m_strPathName.str();
    // Reports a wrong count at the keyword and returns false. If a text stood among the numbers,
    // the first one is quoted, as it probably explains the difference.
    auto countError = [&](const std::string& keyword, const Values& v, long long expected) {
        const long long count = static_cast<long long>(v.numbers.size());
        const CString reason =
            v.texts.empty()
                ? FormatString(AfxTr("关键字 %s 有 %lld 个值，应有 %lld 个"), keyword.c_str(), count, expected)
                : FormatString(AfxTr("关键字 %s 有 %lld 个值，应有 %lld 个（\"%s\" 不是数）"), keyword.c_str(), count,
                               expected, v.texts[0].c_str());
        return fail(AtLine(v.file, v.line, reason.str()));
    };
    // Integer fields are truncated as the files write them; a value no int
    // can hold (or not a number) is refused instead of wrapping.
    auto intRangeError = [&](const std::string& keyword, const Values& v) -> bool {
        float bad = 0;
        bool found = false;
        v.numbers.ForEach([&](float x) {
            // Written as a negated "less than" so that a value that is not a number would be
            // caught as well. The first bad value is kept for the message.
            if (!found && !(std::fabs(x) < 2147483648.0f)) bad = x, found = true;
        });
        // Here true means that an error was found and reported, the reverse of the other helpers.
        if (!found) return false;
        fail(AtLine(v.file, v.line,
                    FormatString(AfxTr("关键字 %s 的值 %g 超出整数范围"), keyword.c_str(), static_cast<double>(bad)).str()));
        return true;
    };

    const Values* dimsValues = nullptr;
    std::string dimsName;
    // SPECGRID wins if both are given; DIMENS is looked at when it is absent.
    for (const char* name : {"SPECGRID", "DIMENS"})
        if (parser.keywords.count(name)) {
            dimsValues = &parser.keywords[name];
            dimsName = name;
            break;
        }
    if (!dimsValues) return fail(FormatString(AfxTr("文件 %s：没有 SPECGRID 或 DIMENS，无法得到网格维数"), file.c_str()).str());
    // More than three numbers are fine: "SPECGRID 10 20 5 1 F /" has four numbers and the text F,
    // and the first three are used.
    if (dimsValues->numbers.size() < 3) return countError(dimsName, *dimsValues, 3);
    const std::vector<float> dimsNumbers = dimsValues->numbers.First(3);
    int dims[3];
    long long total = 1;
    for (int d = 0; d < 3; ++d) {
        // The range is tested first because the cast to int is undefined outside it. 2.5 fails
        // since casting gives 2. The running product was at most INT_MAX before the
        // multiplication, so in 64 bits it cannot overflow.
        const float v = dimsNumbers[d];
        // Compared in double: INT_MAX as a float is 2^31, which does not fit an int.
        if (!(v >= 1 && static_cast<double>(v) <= INT_MAX) || v != static_cast<float>(static_cast<int>(v)) ||
            (total *= static_cast<long long>(v)) > INT_MAX) {
            return fail(AtLine(dimsValues->file, dimsValues->line,
                               FormatString(AfxTr("关键字 %s 的网格维数无效"), dimsName.c_str()).str()));
        }
        dims[d] = static_cast<int>(v);
    }
    // Pillars stand at the corners of the columns, one more than cells along each direction: 10 by
    // 20 columns have 11 * 21 = 231.
    const long long pillars = (static_cast<long long>(dims[0]) + 1) * (static_cast<long long>(dims[1]) + 1);
    for (const char* name : {"COORD", "ZCORN"})
        if (!parser.keywords.count(name)) return fail(FormatString(AfxTr("文件 %s：没有 %s"), file.c_str(), name).str());
    const Values& coord = parser.keywords["COORD"];
    const Values& zcorn = parser.keywords["ZCORN"];
    // Six numbers per pillar and eight depths per cell. For a grid of 10 x 20 x 5 that is 1386 for
    // COORD and 8000 for ZCORN.
    if (static_cast<long long>(coord.numbers.size()) != 6 * pillars) return countError("COORD", coord, 6 * pillars);
    if (static_cast<long long>(zcorn.numbers.size()) != 8 * total) return countError("ZCORN", zcorn, 8 * total);
    // Stays empty without ACTNUM, which the property loop below takes as all cells active.
    AUptrArray<int> actnum;
    if (parser.keywords.count("ACTNUM")) {
        const Values& a = parser.keywords["ACTNUM"];
        if (static_cast<long long>(a.numbers.size()) != total) return countError("ACTNUM", a, total);
        current = FormatString(AfxTr("文件 %s 的关键字 %s"), a.file.c_str(), "ACTNUM").str();
        actnum = AUptrArray<int>(new int[static_cast<size_t>(total)]);
        int* to = actnum.get();
        // Has to precede the conversion, whose cast is undefined for a value that no int can hold.
        if (intRangeError("ACTNUM", a)) return false;
        a.numbers.ForEach([&](float v) { *to++ = static_cast<int>(v); });
    }
    if (parser.keywords.count("MAPAXES")) {
        const Values& m = parser.keywords["MAPAXES"];
        if (m.numbers.size() != 6) return countError("MAPAXES", m, 6);
        m_case.mapAxes = m.numbers.Expand();
    }
    // Joins the words with single blanks, so 'METRES  ' and 'MAP' give "METRES MAP". For a text of
    // blanks the search gives npos, npos + 1 wraps to 0, and the whole text is erased and skipped.
    if (parser.keywords.count("GRIDUNIT"))
        for (const std::string& t : parser.keywords["GRIDUNIT"].texts) {
            std::string trimmed = t;
            trimmed.erase(trimmed.find_last_not_of(' ') + 1);
            if (!trimmed.empty()) m_case.gridUnit += (m_case.gridUnit.IsEmpty() ? "" : " ") + CString(trimmed);
        }

    auto floats = [](const Numbers& v) {
        AUptrArray<float> a(new float[static_cast<size_t>(std::max<long long>(v.size(), 1))]);
        float* out = a.get();
        v.ForEach([&](float x) { *out++ = x; });
        return a;
    };
    m_case.dims = AUptrArray<int>(new int[3]{dims[0], dims[1], dims[2]});
    current = FormatString(AfxTr("文件 %s 的关键字 %s"), coord.file.c_str(), "COORD").str();
    m_case.coord = floats(coord.numbers);
    current = FormatString(AfxTr("文件 %s 的关键字 %s"), zcorn.file.c_str(), "ZCORN").str();
    m_case.coordCount = static_cast<long long>(coord.numbers.size());
    m_case.zcorn = floats(zcorn.numbers);
    m_case.zcornCount = static_cast<long long>(zcorn.numbers.size());
    m_case.actnum = actnum;
    // A negative count from EclCountActive is its error result and is refused here.
    m_case.cells = EclCountActive(actnum.get(), total);
    if (m_case.cells < 0) return fail(FormatString(AfxTr("文件 %s：活动单元太多，超出网格能容纳的个数"), file.c_str()).str());
    m_case.files.push_back(m_strPathName);

    if (!readProperties) return true;
    // The unit system follows the grid's length unit.
    const std::string lengthUnit = Upper(m_case.gridUnit.str().substr(0, m_case.gridUnit.str().find(' ')));
    // Goes by the first word in upper case: "METRES MAP" gives METRES and so 1. With no GRIDUNIT,
    // or another unit, the system is 0.
    const int unitSystem = lengthUnit == "METRES" ? 1 : lengthUnit == "FEET" ? 2 : lengthUnit == "CM" ? 3 : 0;
    m_case.unitSystem = unitSystem;
    const int cells = m_case.GetCells();
    // Goes by order rather than by the map, so the properties come out in the order of the file
    // and not of the alphabet.
    for (const std::string& keyword : parser.order) {
        static const char* const grid[] = {"SPECGRID", "DIMENS", "COORD", "ZCORN", "ACTNUM", "MAPAXES",
                                           "GRIDUNIT", "MAPUNITS", "COORDSYS"};
        // These are left out by name, as their count could equal the cell count by chance: MAPAXES
        // has 6 numbers and would pass for a property in a grid of 6 cells.
        if (std::find_if(std::begin(grid), std::end(grid), [&](const char* g) { return keyword == g; }) !=
            std::end(grid))
            continue;
        const Values& v = parser.keywords[keyword];
        const long long count = static_cast<long long>(v.numbers.size());
        // A keyword of another length is no cell array and is skipped, unless it is one of the
        // known cell properties, where it is an error.
        if (count != total || !v.texts.empty()) {
            if (IsCellKeyword(keyword)) return countError(keyword, v, total);
            continue;
        }
        const bool integer = IsIntegerKeyword(keyword);
        if (integer && intRangeError(keyword, v)) return false;
        current = FormatString(AfxTr("文件 %s 的关键字 %s"), v.file.c_str(), keyword.c_str()).str();
        AUptr<TORVPropBlock> block = MakeAUptr<TORVPropBlock>();
        block->name = CString(keyword);
        block->type = integer ? "INTE" : "REAL";
        block->unit = integer ? CString("NULL") : EclPropertyUnit(block->name, unitSystem);
        block->count = cells;
        // Four bytes per value serve both the int and the float case. At least one value is
        // allocated, also for a grid without active cells.
        block->data = AUptrArray<char>(new char[static_cast<size_t>(std::max(cells, 1)) * 4]);
        int p = 0;
        long long n = 0;
        v.numbers.ForEach([&](float x) {
            // n runs over all cells and p over the active ones, so inactive values are dropped:
            // ACTNUM 1 0 1 with values a b c stores a c. Without ACTNUM n is not needed and stays
            // 0.
            if (!actnum || actnum[n++] != 0) {
                if (integer)
                    block->data.as<int>()[p++] = static_cast<int>(x);
                else
                    block->data.as<float>()[p++] = x;
            }
        });
        m_case.properties.push_back(block);
    }
    return true;
}
