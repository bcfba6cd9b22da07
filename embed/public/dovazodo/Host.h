// The embedding API of the DOVazOdo command library: a host with viewers and
// a model store, on which command files are played and commands executed,
// pictures drawn and the state read; the library's messages go to a
// callback. This header and dovazodo/Version.h are the installed interface;
// they need only the C++17 standard library. docs/embedding.md describes it.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace dovazodo {

// The library's message types, as its logger numbers them.
enum class MessageType { Information = 0, Question = 1, Warning = 2, Error = 3 };

// Receives every message of the library (UTF-8 text). Without one, messages
// are written to stderr as the `dovazodo` program writes them.
using MessageHandler = std::function<void(MessageType type, const std::string& text)>;

// A pair list: (name, value) texts in order.
using Pairs = std::vector<std::pair<std::string, std::string>>;

struct HostOptions {
    std::vector<std::string> viewers;  // viewer names; empty: one viewer, "View1"
    std::string activeViewer;          // the viewer of the active view; empty: the first
    std::string logFile;               // the active viewer's command log; empty: CommandFile.xml in the current folder
    MessageHandler messages;           // where messages go; empty: stderr
};

// One host per process (the viewers and the command registry are the
// process's): a second Host while one lives throws std::logic_error. Bad
// options (a viewer named twice, an active viewer that is none of them)
// throw std::invalid_argument. Every other failure is reported as false
// with the reason sent to the message handler.
class Host {
public:
    explicit Host(HostOptions options = {});
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    std::vector<std::string> Viewers() const;
    std::string ActiveViewer() const;
    bool SetActiveViewer(const std::string& name);

    // Replays a command file on the active viewer (as `dovazodo play`
    // does); false at the first command that fails.
    bool Play(const std::string& commandFile);
    // Executes one command by class name; it is logged like a played one.
    // The viewer commands act on the viewer their "ViewerID" names.
    bool Execute(const std::string& className, const Pairs& ids, const Pairs& props = {});

    // Draws the active viewer into a PNG file of that size (1 to 16384 a
    // side); false with the reason in `error`.
    bool DrawPicture(const std::string& pngFile, int width, int height, std::string& error);
    // The scene and the model store as JSON text (docs/state-json.md).
    std::string State() const;

    // The model store: the models' IDs, and a property's values, one per
    // active cell (integer properties converted), of the model's first
    // property manager at that time step (-1: the static property); empty
    // when there is no such model or property.
    std::vector<std::string> Models() const;
    std::vector<float> PropertyValues(const std::string& model, const std::string& property, int timeStep = -1) const;

private:
    class Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace dovazodo
