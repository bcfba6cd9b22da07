// The embedding API, dovazodo::Host: messages reach the handler (also the
// failure of an import), commands and command files run, pictures and the
// state come out, the store's values read back, and misuse is refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "SampleGenerator.h"
#include "TestHost.h"
#include "dovazodo/Host.h"

namespace {

struct Message {
    dovazodo::MessageType type;
    std::string text;
};

// Collects what the host reports so that the tests can search it. GoogleTest makes a new fixture
// object for each test, so messages starts empty.
class EmbeddedHost : public ::testing::Test {
protected:
    dovazodo::HostOptions Options() {
        dovazodo::HostOptions options;
        options.logFile = dir.File("log.xml");
        // The handler captures this, so a host built from these options must not outlive the
        // fixture. The hosts here are locals of the test bodies and are destroyed first.
        options.messages = [this](dovazodo::MessageType type, const std::string& text) {
            messages.push_back({type, text});
        };
        return options;
    }
    // Keeps the order of arrival, so back() of the result is the latest error.
    std::vector<std::string> Errors() const {
        std::vector<std::string> out;
        for (const Message& m : messages)
            if (m.type == dovazodo::MessageType::Error) out.push_back(m.text);
        return out;
    }
    TempDir dir;
    std::vector<Message> messages;
};

TEST_F(EmbeddedHost, PlaysExecutesDrawsAndReadsTheStore) {
    std::string error;
    ASSERT_TRUE(WriteSample(dir.File("s"), SampleOptions(), error)) << error;
    dovazodo::Host host(Options());
    EXPECT_EQ(host.Viewers(), std::vector<std::string>{"View1"});
    // Has to come before the reads below: playing the command file is what puts the model SAMPLE
    // into the store.
    ASSERT_TRUE(host.Play(GetSampleFiles(dir.File("s")).commandFile));
    EXPECT_TRUE(Errors().empty());
    EXPECT_FALSE(messages.empty());
    ASSERT_TRUE(host.Execute("ktCommandSetBackground", {{"ViewerID", "View1"}},
                             {{"EnableSingleColorMode", "true"}, {"SingleColor", "255"}}));
    const nlohmann::json state = nlohmann::json::parse(host.State());
    EXPECT_EQ(state["viewers"][0]["topObject"]["singleColor"], 255);
    // peek() gives eof for an empty file and also for one that could not be opened, so one check
    // covers both. The host is still alive here, so the log must reach the disk before it is
    // destroyed.
    EXPECT_NE(std::ifstream(dir.File("log.xml")).peek(), std::ifstream::traits_type::eof());

    EXPECT_EQ(host.Models(), std::vector<std::string>{"SAMPLE"});
    const std::vector<float> poro = host.PropertyValues("SAMPLE", "PORO");
    // A property has one value for each active cell, not for each cell of the box.
    EXPECT_EQ(poro.size(), state["modelStore"]["models"][0]["grid"]["activeCells"].get<size_t>());
    const std::vector<float> cells = host.PropertyValues("SAMPLE", "Cells");  // an integer property
    // An ASSERT, because front() of an empty vector is undefined.
    ASSERT_FALSE(cells.empty());
    EXPECT_GE(cells.front(), 1.0f);
    // An unknown property or model gives an empty vector and no exception.
    EXPECT_TRUE(host.PropertyValues("SAMPLE", "NOSUCH").empty());
    EXPECT_TRUE(host.PropertyValues("NOMODEL", "PORO").empty());

    ASSERT_TRUE(host.DrawPicture(dir.File("picture.png"), 80, 60, error)) << error;
    EXPECT_GT(std::filesystem::file_size(dir.File("picture.png")), 100u);
    EXPECT_FALSE(host.DrawPicture(dir.File("big.png"), 0, 60, error));
    EXPECT_EQ(error, "a picture needs 1 to 16384 pixels a side");
}

// Failures come to the handler as errors: a failed import, an unknown class, a missing file.
TEST_F(EmbeddedHost, FailuresReachTheHandler) {
    dovazodo::Host host(Options());
    // One host serves all the cases in turn, so a failure must leave it able to run the next one.
    const struct {
        std::function<bool(dovazodo::Host&)> run;
        std::string error;  // part of the last error message
    } cases[] = {
        {[&](dovazodo::Host& h) {
             return h.Execute("ktCommandImportGridInit", {{"Vendor", "BINARY"},
                                                          {"PathName", dir.File("none.EGRID")},
                                                          {"ModelID", "M"},
                                                          {"PropManangerID", "P"},
                                                          {"WellManagerID", "W"},
                                                          {"IsImportInitProp", "true"}});
         },
         dir.File("none.EGRID")},
        {[](dovazodo::Host& h) { return h.Execute("ktCommandNoSuch", {{"ViewerID", "View1"}}); },
         "unknown command class ktCommandNoSuch"},
        {[&](dovazodo::Host& h) { return h.Play(dir.File("missing.xml")); }, "missing.xml"},
        {[](dovazodo::Host& h) { return h.SetActiveViewer("Elsewhere"); }, "no viewer Elsewhere"},
    };
    for (const auto& c : cases) {
        // Without this an error left by the case before could satisfy the checks below.
        messages.clear();
        EXPECT_FALSE(c.run(host)) << c.error;
        ASSERT_FALSE(Errors().empty()) << c.error;
        EXPECT_NE(Errors().back().find(c.error), std::string::npos) << c.error << " : " << Errors().back();
    }
}

TEST_F(EmbeddedHost, MisuseIsRefused) {
    {
        // The inner block ends this host's life before the next constructions. Were it still
        // alive, they would be refused for being a second host, and their own options would not be
        // tested.
        dovazodo::Host host(Options());
        EXPECT_THROW(dovazodo::Host second(Options()), std::logic_error);
    }
    dovazodo::HostOptions twice = Options();
    twice.viewers = {"A", "A"};
    EXPECT_THROW(dovazodo::Host bad(twice), std::invalid_argument);
    dovazodo::HostOptions none = Options();
    none.viewers = {"A", "B"};
    // The active viewer has to be one of the viewers listed.
    none.activeViewer = "C";
    EXPECT_THROW(dovazodo::Host bad(none), std::invalid_argument);
    // After the refusals a host can be made again, with two viewers.
    dovazodo::HostOptions two = Options();
    two.viewers = {"A", "B"};
    two.activeViewer = "B";
    // Succeeds only if the constructors that threw above did not keep the place of the single host
    // occupied.
    dovazodo::Host host(two);
    EXPECT_EQ(host.ActiveViewer(), "B");
    EXPECT_TRUE(host.SetActiveViewer("A"));
    EXPECT_EQ(host.ActiveViewer(), "A");
}

}  // namespace
