// Playback of a 10 000-command file of viewer settings, against parsing the
// same file alone with libxml2, in one run.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <libxml/parser.h>

#include "TestHost.h"
#include "ktcommand.h"

namespace {

std::string MakeCommandFile(const std::string& path, int commands) {
    std::ofstream out(path);
    out << "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n<CommandLogFile>\n<Author>author</Author>\n";
    const char* bodies[] = {
        "<commandname>ktCommandViewerSet</commandname>\n<id_pair>ViewerID | View1</id_pair>\n"
        "<prop_pair>Lighting | true</prop_pair>\n<prop_pair>Perspective | false</prop_pair>\n",
        "<commandname>ktCommandRotateScale</commandname>\n<id_pair>ViewerID | View1</id_pair>\n"
        "<prop_pair>Rotate | {0.000000,1.000000,0.000000}</prop_pair>\n",
        "<commandname>ktCommandSetBackground</commandname>\n<id_pair>ViewerID | View1</id_pair>\n"
        "<prop_pair>FadeColor | {1,2,3,4}</prop_pair>\n",
        "<commandname>ktCommandNormalize</commandname>\n<id_pair>ViewerID | View1</id_pair>\n"
        "<prop_pair>Factor | 1.500000</prop_pair>\n",
    };
    for (int i = 0; i < commands; ++i) out << "<Command>\n" << bodies[i % 4] << "</Command>\n";
    out << "</CommandLogFile>";
    return path;
}

template <class F>
double Seconds(F work) {
    auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main() {
    const int kCommands = 10000;
    TestHost host;
    std::string file = MakeCommandFile(host.dir.File("play.xml"), kCommands);

    double parse = 1e9, play = 1e9;
    for (int round = 0; round < 3; ++round) {
        parse = std::min(parse, Seconds([&] {
                             xmlDocPtr doc = xmlReadFile(file.c_str(), nullptr, XML_PARSE_NONET);
                             xmlFreeDoc(doc);
                         }));
        std::filesystem::remove(host.LogFile("View1"));
        AfxSetAdapter(host.Viewer(), AUptr<CXMLAdapter>(new CXMLAdapter(CXMLAdapter::MODE_APPEND,
                                                                       CString(host.LogFile("View1")))));
        bool ok = true;
        play = std::min(play, Seconds([&] { ok = AfxPlayCommandFile(CString(file)); }));
        if (!ok) {
            std::fprintf(stderr, "playback failed\n");
            return 1;
        }
    }
    std::printf("commands: %d\n", kCommands);
    std::printf("libxml2 parse alone: %.3f s\n", parse);
    std::printf("playback (parse, create, execute, log each): %.3f s, %.0f commands/s\n", play, kCommands / play);
    std::printf("ratio playback / parse: %.1f\n", play / parse);
    return 0;
}
