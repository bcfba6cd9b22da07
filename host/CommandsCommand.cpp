// `dovazodo commands [--markdown|--json]`: the command reference, read from
// the pair tables of every registered command class.
#include <cstdio>
#include <memory>
#include <string>

#include "Subcommand.h"
#include "ktCommand.h"
#include "ktCommandReference.h"

namespace {

struct CommandsOptions {
    bool markdown = false;
    bool json = false;
};

// Plain text: one block per class, one line per pair.
std::string PlainText() {
    std::string out;
    // Held in a named variable because the range-for below only refers into it; looping over a
    // part of the temporary could leave the reference dangling.
    const nlohmann::json reference = CommandReferenceJson();
    for (const nlohmann::json& command : reference["commands"]) {
        out += command["class"].get<std::string>() + "\n";
        // The two list names differ in their first letter, so the test on list[0] below picks the
        // label: "ids" gives "id   " and "props" gives "prop ", both five characters, which lines
        // the pair names up.
        for (const char* list : {"ids", "props"})
            for (const nlohmann::json& pair : command[list])
                out += std::string("  ") + (list[0] == 'i' ? "id   " : "prop ") + pair["name"].get<std::string>() +
                       " (" + pair["type"].get<std::string>() + "): " + pair["meaning"].get<std::string>() + "\n";
    }
    return out;
}

int Commands(const CommandsOptions& o) {
    const std::string text =
        o.json ? CommandReferenceJson().dump(2) + "\n" : o.markdown ? CommandReferenceMarkdown() : PlainText();
    std::fputs(text.c_str(), stdout);
    return kExitSuccess;
}

}  // namespace

Subcommand AddCommandsCommand(CLI::App& app) {
    CLI::App* commands = app.add_subcommand(
        "commands", "Lists every command class with its identification and property pairs (name, type, meaning).");
    commands->footer("Exit status: 0, 2 on bad usage.");
    // The flags are bound to fields of this object now, filled when the command line is parsed and
    // read when the returned callback runs; the callback's shared pointer keeps them alive after
    // this function returns.
    auto o = std::make_shared<CommandsOptions>();
    CLI::Option* markdown = commands->add_flag("--markdown", o->markdown, "one Markdown table per class");
    commands->add_flag("--json", o->json, "the whole reference as one JSON document")->excludes(markdown);
    return {commands, [o] { return Commands(*o); }};
}
