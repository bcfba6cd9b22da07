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
#include <unistd.h>

#include "FuzzSupport.h"
#include "TestHost.h"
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
    return 0;
}
