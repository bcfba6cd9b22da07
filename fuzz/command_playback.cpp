// Command file playback (AfxPlayCommandFile) on arbitrary files: the XML
// read, the record decoding and the execution of the commands the records
// name, created through the registry, on a headless host whose viewer shows
// a small sample model. Every input starts from the same state: fresh
// viewers, log and model store, the sample imported and shown as "SAMPLE".
//
// Two kinds of input are skipped, as the fuzzer must not do what a command
// file may do by design: the calculator command (it runs the Python code
// it carries; its rewriting has its own target) and any field text holding
// "/" (a path outside the sample folder, e.g. a device an import would read
// forever). Relative paths name the sample files: the process works in the
// sample folder.
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include <filesystem>
#include <string_view>

#include "FuzzSupport.h"
#include "TestHost.h"
#include "XmlLogFile.h"
#include "ktcommand.h"
#include "razu.h"
#include "vovi.h"

namespace {

std::string g_sampleDir;

bool Skipped(const std::string& file) {
    CXMLAdapter adapter(CXMLAdapter::MODE_OPEN, CString(file));
    if (!adapter.UseTable(CXMLAdapter::TABLE_COMMAND)) return false;
    AUptr<CRecordSet> records = adapter.Query("", "");
    if (records.IsEmpty()) return false;
    for (int r = 0; r < records->GetRecordSize(); ++r) {
        AUptr<CRecord> record = records->GetRecord(r);
        for (int f = 0; f < record->GetFieldColums(); ++f) {
            const CString value = record->GetFieldValue(f);
            if (value.Find('/') >= 0 || value.Find("PropertyEdit") >= 0) return true;
        }
    }
    return false;
}

bool Run(const char* className, const ktProp& id) {
    AUptr<ktCommand> command = MakeCommand(className, id);
    return command && command->Execute(false);
}

// The sample model in the store and in View1, as its command file does.
void LoadSample() {
    const bool ok = Run("ktCommandImportGridInit", Pairs({{"Vendor", "TORV"},
                                                         {"PathName", "SAMPLE.INIT"},
                                                         {"ModelID", kSampleModelID},
                                                         {"PropManangerID", kSamplePropManagerID},
                                                         {"WellManagerID", kSampleWellManagerID},
                                                         {"IsImportInitProp", "true"}})) &&
                    Run("ktCommandImportRecurWell", Pairs({{"Vendor", "TORV"},
                                                          {"PathName", "SAMPLE.RECU"},
                                                          {"ModelID", kSampleModelID},
                                                          {"PropManangerID", kSamplePropManagerID},
                                                          {"WellManagerID", kSampleWellManagerID}})) &&
                    Run("ktCommandImportTestWell", Pairs({{"ModelID", kSampleModelID},
                                                         {"WellManagerID", kSampleWellManagerID},
                                                         {"PathName", "{SAMPLE_INJ.PRF,SAMPLE_PRD.PRF}"}})) &&
                    Run("ktCommandAddModelToView", Pairs({{"ViewerID", "View1"},
                                                         {"ModelID", kSampleModelID},
                                                         {"ModelGroupObjID", kSampleModelID}}));
    FUZZ_CHECK(ok);
}

// One input in eight (by its hash) is played again in a child process that is killed in
// the middle of its first command log append, after a number of bytes the
// input chooses. The log must then open (a torn record is moved aside) and
// hold only complete records: none of the killed append, or all of it when
// only its end tag was cut.
void PlayKilledDuringAppend(const std::string& file, const uint8_t* data, size_t size) {
    const std::filesystem::path folder = fuzz::WorkDir() / "killed";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const long stop = static_cast<long>((data[size - 1] * 131u + data[size / 2]) % 400);
    const pid_t child = ::fork();
    FUZZ_CHECK(child >= 0);
    if (child == 0) {
        // The child's host keeps its log in the folder the parent removes.
        ::setenv("TMPDIR", folder.c_str(), 1);
        ktModelManager store;
        TestHost host({"View1", "View2"}, &store);
        LoadSample();
        CXMLLogFile::KillDuringNextWriteForTesting(stop);
        AfxPlayCommandFile(CString(file));
        ::_exit(0);  // no command was logged, so nothing was killed
    }
    int status = 0;
    pid_t waited;
    // The fuzzer's timeout alarm interrupts the wait now and then.
    while ((waited = ::waitpid(child, &status, 0)) < 0 && errno == EINTR) {
    }
    FUZZ_CHECK(waited == child);
    FUZZ_CHECK(WIFEXITED(status) || (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL));
    ktModelManager store;
    TestHost host({"Reader"}, &store);  // a logger for the repair's warning
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.size() < 8 || name.compare(name.size() - 8, 8, "-log.xml") != 0) continue;
        // Opening for appending repairs a torn log; then every record left is whole.
        {
            CXMLAdapter writer(CXMLAdapter::MODE_APPEND, CString(entry.path().string()));
            FUZZ_CHECK(writer.UseTable(CXMLAdapter::TABLE_COMMAND));
        }
        CXMLAdapter reader(CXMLAdapter::MODE_OPEN, CString(entry.path().string()));
        FUZZ_CHECK(reader.UseTable(CXMLAdapter::TABLE_COMMAND));
        AUptr<CRecordSet> records = reader.Query("", "");
        const int count = records.IsEmpty() ? 0 : records->GetRecordSize();  // no record: no set
        // Killed in its first append: at most that one record, and whole.
        if (std::getenv("DOVAZODO_FUZZ_VERBOSE"))
            std::fprintf(stderr, "killed run: %s after %ld bytes, %d records in %s\n",
                         WIFSIGNALED(status) ? "killed" : "not killed", stop, count, name.c_str());
        if (WIFSIGNALED(status)) FUZZ_CHECK(count <= 1);
        for (int r = 0; r < count; ++r)
            FUZZ_CHECK(records->GetRecord(r)->GetFieldColums() >= 1);
    }
    std::filesystem::remove_all(folder);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_sampleDir = (fuzz::WorkDir() / "sample").string();
    const SampleOptions options = SampleOptions().Cells(4, 3, 2).Steps(3).Wells(3);
    std::string error;
    if (!WriteSample(g_sampleDir, options, error)) {
        std::fprintf(stderr, "cannot write the sample: %s\n", error.c_str());
        std::abort();
    }
    FUZZ_CHECK(::chdir(g_sampleDir.c_str()) == 0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string file = fuzz::WriteFile("input.xml", fuzz::Text(data, size));
    if (Skipped(file)) return 0;

    {  // the host and its logs end before the killed run
        ktModelManager store;
        TestHost host({"View1", "View2"}, &store);
        LoadSample();
        const bool played = AfxPlayCommandFile(CString(file));
        // DOVAZODO_FUZZ_VERBOSE=1 shows how an input played (for reading findings).
        if (std::getenv("DOVAZODO_FUZZ_VERBOSE")) {
            for (const auto& message : host.loger->messages)
                std::fprintf(stderr, "message %d: %s\n", message.first, message.second.c_str());
            std::fprintf(stderr, "played: %s\n", played ? "true" : "false");
        }
        FUZZ_CHECK(ktCommand::IsExecuteOnActiveMasterView());
    }
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (size > 0 && std::hash<std::string_view>{}(bytes) % 8 == 0) PlayKilledDuringAppend(file, data, size);
    return 0;
}
