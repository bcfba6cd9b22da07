// The embedded interpreter: shared arrays, lists, running text and files,
// error reports, sessions, start-up failures.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <thread>

#include "EmbedPython.h"
#include "TestHost.h"

namespace {

// Exercises the embedded interpreter through EmbedPython: C++ storage is bound to Python names,
// code is run on it, and the outcome is read from that storage or from asserts inside the script.
// Each in-process test creates a TestHost before its session, because failures of Python code
// arrive as messages in the host's log. Contains and Joined search and print that log. A session
// owns its namespace but not the arrays bound to it, so these have to outlive it. The start-up
// failure is tested in a process of its own.
bool Contains(const std::vector<std::string>& texts, const std::string& part) {
    for (const std::string& t : texts)
        if (t.find(part) != std::string::npos) return true;
    return false;
}

// Puts the log behind a failed assertion, one message per line, since a failing script otherwise
// yields only false.
std::string Joined(const std::vector<std::string>& texts) {
    std::string all;
    for (const std::string& t : texts) all += t + "\n";
    return all;
}

}  // namespace

TEST(EmbedPython, ArraysShareTheCallersStorage) {
    TestHost host;
    EmbedPython python;
    int ints[4] = {1, 2, 3, 4};
    float floats[3] = {0.5f, 1.5f, 2.5f};
    bool flags[4] = {true, false, true, false};
    int dims[3] = {4, 3, 2};
    ASSERT_TRUE(python.NewArray("I", ints, 4));
    ASSERT_TRUE(python.NewArray("F", floats, 3));
    ASSERT_TRUE(python.NewArray("B", flags, 4));
    // The cast to const int* selects the read-only binding, which the writes to D further down
    // rely on.
    ASSERT_TRUE(python.NewArray("D", static_cast<const int*>(dims), 3));
    ASSERT_TRUE(python.NewValue("n", 7));
    ASSERT_TRUE(python.RunString(
        "import numpy\n"
        "assert I.dtype == numpy.int32 and F.dtype == numpy.float32 and B.dtype == numpy.bool_\n"
        "assert not I.flags.owndata and I.base is None\n"
        "I[1] = 20\n"
        "F *= 2\n"
        "putmask(I, B, 0)\n"
        "B[1] = True\n"
        "assert n == 7 and list(D) == [4, 3, 2]\n"))
        << Joined(host.loger->Errors());
    EXPECT_EQ(ints[0], 0);
    EXPECT_EQ(ints[1], 20);
    EXPECT_EQ(ints[2], 0);
    EXPECT_EQ(ints[3], 4);
    EXPECT_FLOAT_EQ(floats[2], 5.0f);
    EXPECT_TRUE(flags[1]);

    // Read-only arrays refuse writes and keep their storage.
    EXPECT_FALSE(python.RunString("D[0] = 9"));
    // The in-place operator writes through the array too, so it has to be refused like the item
    // assignment.
    EXPECT_FALSE(python.RunString("D += 1"));
    EXPECT_EQ(dims[0], 4);
    EXPECT_TRUE(Contains(host.loger->Errors(), "read-only")) << Joined(host.loger->Errors());

    // A list holds the arrays themselves.
    CStringArray names;
    names.Add("I");
    names.Add("F");
    ASSERT_TRUE(python.CombineArray(names, "L"));
    // The identity checks rule out copies, and the write through the list must reach floats[0].
    ASSERT_TRUE(python.RunString("assert L[0] is I and L[1] is F\nL[1][0] = -1"));
    EXPECT_FLOAT_EQ(floats[0], -1.0f);
    names.Add("missing");
    EXPECT_FALSE(python.CombineArray(names, "L2"));
    // A null pointer is refused when the count is above zero, and a negative count even with valid
    // storage.
    EXPECT_FALSE(python.NewArray("X", static_cast<int*>(nullptr), 3));
    EXPECT_FALSE(python.NewArray("X", ints, -1));

    // A name that is no UTF-8 (GB2312 bytes) is kept, with surrogates for
    // its bytes, and does not stop the others.
    ASSERT_TRUE(python.NewArray("\xb6\xd4_I", ints, 4));
    CStringArray odd;
    odd.Add("\xb6\xd4_I");
    ASSERT_TRUE(python.CombineArray(odd, "ODD"));
    // Bytes that are not UTF-8 map to surrogates: 0xb6 becomes U+DCB6 and 0xd4 becomes U+DCD4. The
    // doubled backslashes leave the escapes for Python to read.
    EXPECT_TRUE(python.RunString("assert ODD[0] is globals()['\\udcb6\\udcd4_I'] and ODD[0][3] == 4"))
        << Joined(host.loger->Errors());

    // An empty array needs no storage.
    EXPECT_TRUE(python.NewArray("E", static_cast<bool*>(nullptr), 0));
    EXPECT_TRUE(python.RunString("assert len(E) == 0"));
}

TEST(EmbedPython, ErrorsAreReportedWithTypeMessageAndLine) {
    TestHost host;
    EmbedPython python;
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"x = 1\ny = 2\nz = undefined_name\n",
         "执行Python代码失败, 出错信息：NameError: name 'undefined_name' is not defined (line 3)"},
        {"a = 1\nb = (2 +\n", "执行Python代码失败, 出错信息：SyntaxError: "},
        {"def f():\n    return 1 / 0\nf()\n",
         "执行Python代码失败, 出错信息：ZeroDivisionError: division by zero (line 2)"},
        {"raise SystemExit(3)", "执行Python代码失败, 出错信息：SystemExit: 3"},
    };
    for (const Case& c : cases) {
        host.loger->messages.clear();
        EXPECT_FALSE(python.RunString(c.text)) << c.text;
        // Each failure gives one message, not one per traceback line. SystemExit is reported like
        // other exceptions and must not end the test process.
        ASSERT_EQ(host.loger->Errors().size(), 1u) << c.text;
        // Only the start is compared, because the wording of a syntax error depends on the Python
        // version. The line is that of the innermost frame: 2 for the division inside f, not 3 for
        // its call.
        EXPECT_EQ(host.loger->Errors()[0].rfind(c.expected, 0), 0u) << host.loger->Errors()[0];
    }
    // A syntax error names its line and shows the text that Python saw.
    host.loger->messages.clear();
    EXPECT_FALSE(python.RunSimpleString("putmask(PORO_I, kt_bSCResult[kt_nSCType], = 1)"));
    ASSERT_EQ(host.loger->Errors().size(), 1u);
    EXPECT_NE(host.loger->Errors()[0].find("(line 1: putmask(PORO_I, kt_bSCResult[kt_nSCType], = 1))"),
              std::string::npos)
        << host.loger->Errors()[0];
    // The session is still usable after an error.
    EXPECT_TRUE(python.RunSimpleString("ok = 1"));
}

TEST(EmbedPython, SessionsHaveTheirOwnNamespace) {
    TestHost host;
    int out[1] = {0};
    {
        EmbedPython first;
        ASSERT_TRUE(first.RunString("secret = 5\ndef f(): return secret"));
        // The first session is still alive here, so the separation cannot come from its having
        // been cleaned up.
        EmbedPython second;
        ASSERT_TRUE(second.NewArray("out", out, 1));
        ASSERT_TRUE(second.RunString("out[0] = 1 if 'secret' in globals() else 2"));
    }
    // Read after both sessions are gone: the value lives in the caller's array.
    EXPECT_EQ(out[0], 2);
}

TEST(EmbedPython, ASessionWorksFromAnotherThread) {
    TestHost host;
    EmbedPython python;
    int out[1] = {0};
    ASSERT_TRUE(python.NewArray("out", out, 1));
    bool ok = false;
    // The session was made on the test's thread, which now just waits in join. If that thread
    // still held the interpreter lock, the worker would block for good. The stored number lies
    // between 1 and 1000, so it cannot be mistaken for the initial 0.
    std::thread worker([&] { ok = python.RunString("import threading\nout[0] = threading.get_ident() % 1000 + 1"); });
    worker.join();
    EXPECT_TRUE(ok);
    EXPECT_GT(out[0], 0);
    // The first thread must be able to use the session again after the worker.
    EXPECT_TRUE(python.RunString("out[0] = 0"));
    EXPECT_EQ(out[0], 0);
}

TEST(EmbedPython, ExecfileRunsAFileInTheSessionNamespace) {
    TestHost host;
    EmbedPython python;
    int out[2] = {0, 0};
    ASSERT_TRUE(python.NewArray("out", out, 2));
    // A folder name with quotes, a backslash and a line break cannot change
    // the statement that names it.
    std::filesystem::path folder = host.dir.path / "odd \"name' \\ \n x";
    std::filesystem::create_directories(folder);
    const std::string file = (folder / "calc.py").string();
    // The stream closes at the end of the statement, so the file is complete before execfile opens
    // it.
    std::ofstream(file) << "# -*- coding: utf-8 -*-\nbase = 40\ndef twice(v):\n    return 2 * v\nout[0] = base + 2\n";
    // Python 3 has no built-in execfile, so the session has to make this call work. The path goes
    // in as a bytes literal, which keeps its quotes and line break inside the literal.
    ASSERT_TRUE(python.RunSimpleString("execfile(" + EmbedPython::BytesLiteral(CString(file)) + ")"))
        << Joined(host.loger->Errors());
    EXPECT_EQ(out[0], 42);
    // What the file defined stays in the namespace.
    ASSERT_TRUE(python.RunString("out[1] = twice(base)"));
    // twice and base come from the file: 2 * 40 = 80.
    EXPECT_EQ(out[1], 80);

    EXPECT_FALSE(python.RunSimpleString("execfile(" + EmbedPython::BytesLiteral(CString(file + ".missing")) + ")"));
    EXPECT_TRUE(Contains(host.loger->Errors(), "FileNotFoundError")) << Joined(host.loger->Errors());
}

TEST(EmbedPython, BytesLiteralDenotesExactlyItsBytes) {
    TestHost host;
    EmbedPython python;
    const char bytes[] = "a\"b\\c'd\ne\x01\xe4\xb8\xad\x7f";
    // The length is given explicitly, less the closing null of the C string.
    const std::string raw(bytes, sizeof bytes - 1);
    int same[1] = {0};
    ASSERT_TRUE(python.NewArray("same", same, 1));
    std::string expected = "b'";
    // Spells each byte as a hex escape, 'a' as \x61, independently of BytesLiteral. The unsigned
    // type keeps 0xe4 from being sign-extended to ffffffe4.
    for (unsigned char c : raw) expected += FormatString("\\x%02x", c).str();
    expected += "'";
    ASSERT_TRUE(python.RunString("same[0] = " + EmbedPython::BytesLiteral(CString(raw)) + " == " + expected));
    EXPECT_EQ(same[0], 1);
}

TEST(EmbedPython, ThousandsOfSessionsLeakNothing) {
    TestHost host;
    std::vector<float> values(1000, 1.0f);
    // A std::vector<bool> packs its values into bits and has no bool array to pass on.
    std::unique_ptr<bool[]> mask(new bool[1000]);
    std::fill(mask.get(), mask.get() + 1000, true);
    // One complete session: it binds arrays and a value, builds a list, defines a function,
    // handles an exception, and is destroyed on return.
    auto once = [&] {
        EmbedPython python;
        CStringArray names;
        names.Add("V");
        return python.NewArray("V", values.data(), 1000) && python.NewArray("M", mask.get(), 1000) &&
               python.CombineArray(names, "L") && python.NewValue("n", 3) &&
               python.RunString("def g(x): return x\nputmask(V, M, g(V) * 1)\ntry:\n    1/0\nexcept ZeroDivisionError:\n    pass");
    };
    // A warm-up, so that caches filled by the first sessions do not count as growth.
    for (int i = 0; i < 50; ++i) ASSERT_TRUE(once());
    {
        EmbedPython python;
        // The baseline is kept on the sys module, which the sessions share; a plain variable would
        // vanish with this session's namespace.
        ASSERT_TRUE(python.RunString("import sys, gc\ngc.collect()\nsys.kt_blocks = sys.getallocatedblocks()"));
    }
    for (int i = 0; i < 3000; ++i) ASSERT_TRUE(once());
    EmbedPython python;
    // A leak of a single block per session would add 3000, far above the limit of 200, which
    // leaves room for small fluctuations. Collecting first removes garbage that only waits for the
    // collector.
    EXPECT_TRUE(python.RunString("import sys, gc\ngc.collect()\ngrowth = sys.getallocatedblocks() - sys.kt_blocks\n"
                                 "assert growth < 200, growth"))
        << Joined(host.loger->Errors());
}

// Start-up failures need a process whose interpreter has not started yet.
TEST(EmbedPythonDeathTest, StartFailureCarriesTheCause) {
    // In this style the child runs the test binary anew, so its interpreter has not started even
    // if earlier tests used one here.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("PYTHONHOME", "/nonexistent-python-home", 1);
            try {
                EmbedPython python;
            } catch (const EmbedPython::PyBad_Import& e) {
                std::fprintf(stderr, "PyBad_Import: %s\n", e.what());
                // Status 3 is reached only through the exception; a constructor that succeeds
                // leads to status 0 and fails the test. The pattern below also demands some text
                // after the prefix, so an empty cause fails too.
                std::exit(3);
            }
            std::exit(0);
        },
        testing::ExitedWithCode(3), "PyBad_Import: cannot start Python: .+");
}
