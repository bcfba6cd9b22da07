// dovazodo: the command-line host. Every subcommand is defined in its own
// source (see Subcommand.h) and registered in AddSubcommands below.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Messages.h"
#include "Subcommand.h"

namespace {

// The command path of `command` ("dovazodo play").
std::string CommandPath(const CLI::App& command) {
    std::string path = command.get_name();
    for (const CLI::App* parent = command.get_parent(); parent; parent = parent->get_parent())
        path = parent->get_name() + " " + path;
    return path;
}

// The help of `command` itself, not of a subcommand parsed under it.
std::string HelpOf(const CLI::App& command) {
    return command.get_formatter()->make_help(&command, CommandPath(command), CLI::AppFormatMode::Normal);
}

// The subcommand the parse went deepest into, or the application.
const CLI::App& Deepest(const CLI::App& app) {
    const CLI::App* command = &app;
    while (!command->get_subcommands().empty()) command = command->get_subcommands().front();
    return *command;
}

// `dovazodo help [SUBCOMMAND]`: the help on stdout, as --help gives it.
Subcommand AddHelpCommand(CLI::App& app) {
    CLI::App* help = app.add_subcommand("help", "Prints the help of dovazodo or of one subcommand.");
    auto name = std::make_shared<std::string>();
    help->add_option("SUBCOMMAND", *name, "the subcommand to describe")->type_name("");
    return {help, [&app, help, name] {
                const CLI::App* command = &app;
                if (!name->empty()) {
                    try {
                        command = app.get_subcommand(*name);
                    } catch (const CLI::OptionNotFound&) {
                        return UsageError(*help, "no subcommand " + *name);
                    }
                }
                std::fputs(HelpOf(*command).c_str(), stdout);
                return kExitSuccess;
            }};
}

// `dovazodo help-all` (hidden): every definition the parser knows, one a line,
// "COMMAND NAME [VALUE]" (COMMAND "dovazodo" for the program's own options,
// a subcommand alone on its line first). The documentation test and the bash
// completion read it.
Subcommand AddHelpAllCommand(CLI::App& app) {
    CLI::App* helpAll = app.add_subcommand("help-all", "")->group("");
    return {helpAll, [&app] {
                auto print = [](const std::string& command, const CLI::App& owner) {
                    for (const CLI::Option* option : owner.get_options()) {
                        if (command != "dovazodo" && option == owner.get_help_ptr()) continue;
                        const std::string value = option->get_type_name();
                        std::printf("%s %s%s%s\n", command.c_str(), option->get_name().c_str(),
                                    value.empty() ? "" : " ", value.c_str());
                    }
                };
                print("dovazodo", app);
                for (const CLI::App* sub : app.get_subcommands({})) {
                    if (sub->get_group().empty()) continue;
                    std::printf("%s\n", sub->get_name().c_str());
                    print(sub->get_name(), *sub);
                }
                return kExitSuccess;
            }};
}

std::vector<Subcommand> AddSubcommands(CLI::App& app) {
    return {
        AddPlayCommand(app),
        AddOpenCommand(app),
        AddSampleCommand(app),
        AddServeCommand(app),
        AddCommandsCommand(app),
        AddHelpCommand(app),
        AddHelpAllCommand(app),
    };
}

}  // namespace

int UsageError(const CLI::App& command, const std::string& problem) {
    std::fprintf(stderr, "%s: %s\n%s", CommandPath(command).c_str(), problem.c_str(), HelpOf(command).c_str());
    return kExitUsage;
}

int main(int argc, char** argv) {
    CLI::App app("Replays command files of the DOVazOdo command library on viewers without windows.", "dovazodo");
    app.set_help_flag("-h,--help", "print this help and exit");
    app.set_version_flag("--version", std::string("dovazodo ") + DOVAZODO_VERSION, "print the version and exit");
    // As before the parser: a repeated option counts with its last value.
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    // One subcommand a run: a later word that names another one is an argument.
    app.require_subcommand(0, 1);
    std::string language;
    app.add_option("--lang", language,
                   "language of messages (en, zh_CN; C for the texts as written); by default the one LC_ALL, "
                   "LC_MESSAGES or LANG names")
        ->type_name("LANG");
    const std::vector<Subcommand> subcommands = AddSubcommands(app);
    // After the subcommands, which would inherit it.
    app.footer("Run 'dovazodo SUBCOMMAND --help' for the options of a subcommand.");
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        return UsageError(Deepest(app), e.what());
    }
    AfxSetMessageLanguage(language.empty() ? nullptr : language.c_str());
    for (const Subcommand& subcommand : subcommands)
        if (subcommand.command->parsed()) return subcommand.run();
    std::fputs(HelpOf(app).c_str(), stderr);
    return kExitUsage;
}
