// Undo for the page: the command that restores what a settings command is
// about to change, its pairs' previous values read back from the state JSON
// before it runs, where the command's pair table says each is held
// (ktReadBack); for the plots also the removal of a plot or series added,
// a removed series added back as it was, the time cursor back at its date.
// Commands whose effect cannot be read back (imports, other removals and
// additions, the calculator, actions such as "Fit2Window") have none, with
// the reason.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace serve {

using PairTexts = std::vector<std::pair<std::string, std::string>>;

// A command as the page sends it and the log keeps it.
struct PageCommand {
    std::string className;
    PairTexts ids, props;
    nlohmann::json ToJson() const;  // {"class", "id", "prop"}
};

// The command that undoes `command`, given the state JSON (what `play
// --state` writes) before it runs; nullopt with `why` when there is none.
std::optional<PageCommand> InverseOf(const PageCommand& command, const nlohmann::json& stateBefore, std::string& why);

}  // namespace serve
