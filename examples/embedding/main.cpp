// show-case COMMANDS.xml PICTURE.png: plays a command file on a host of its
// own, sets the background by one command, draws the viewer and prints each
// model's first property values; the library's messages come to a callback.
#include <cstdio>
#include <numeric>
#include <string>
#include <vector>

#include <dovazodo/Host.h>
#include <dovazodo/Version.h>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: show-case COMMANDS.xml PICTURE.png\n");
        return 2;
    }
    std::printf("built with %s, running %s\n", DOVAZODO_VERSION_STRING, dovazodo::LibraryVersion());

    int errors = 0;
    dovazodo::HostOptions options;
    options.logFile = "show-case-log.xml";
    options.messages = [&errors](dovazodo::MessageType type, const std::string& text) {
        if (type == dovazodo::MessageType::Error) ++errors;
        std::printf("%s %s\n", type == dovazodo::MessageType::Error ? "error:" : "message:", text.c_str());
    };
    dovazodo::Host host(options);

    if (!host.Play(argv[1])) {
        std::fprintf(stderr, "show-case: %s did not play (%d errors)\n", argv[1], errors);
        return 1;
    }
    if (!host.Execute("ktCommandSetBackground", {{"ViewerID", "View1"}},
                      {{"EnableSingleColorMode", "true"}, {"SingleColor", "16777215"}}))
        return 1;
    std::string error;
    if (!host.DrawPicture(argv[2], 640, 480, error)) {
        std::fprintf(stderr, "show-case: %s\n", error.c_str());
        return 1;
    }
    for (const std::string& model : host.Models()) {
        const std::vector<float> poro = host.PropertyValues(model, "PORO");
        const double mean = poro.empty() ? 0 : std::accumulate(poro.begin(), poro.end(), 0.0) / poro.size();
        std::printf("model %s: %zu cells, mean PORO %.4f\n", model.c_str(), poro.size(), mean);
    }
    return 0;
}
