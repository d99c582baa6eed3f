// The command line of "pairs": its three options, then one file.
#include "command_line.h"

namespace vimorel::cli {

// ParseOptionsAndFile does the walk; the first lambda names the options accepted here and the
// second stores one option's value in `line`. CSV is set beforehand, so it stands when --format is
// not given.
TCommandLine ParsePairsCommandLine(const std::vector<std::string_view> &args) {
    using detail::Quoted;
    TCommandLine line;
    line.command = TCommand::Pairs;
    line.format = TTableFormat::Csv;
    detail::ParseOptionsAndFile(
        args, line,
        [](std::string_view name) { return name == "--format" || name == "--strength" || name == "--known"; },
        [&line](const detail::TOption &option) {
            const std::string_view value = option.value;
            if (option.name == "--known") {
                // --known takes any other text as it stands, so an empty value has to be refused
                // here.
                if (value.empty())
                    throw TUsageError("valeur manquante après --known");
                line.known = std::string(value);
            } else if (option.name == "--format" && value == "csv") {
                line.format = TTableFormat::Csv;
            } else if (option.name == "--format" && value == "jsonl") {
                line.format = TTableFormat::JsonLines;
            } else if (option.name == "--strength" && value == "fort") {
                line.strength = TWeakestStrength::Strong;
            } else if (option.name == "--strength" && value == "moyen") {
                line.strength = TWeakestStrength::Medium;
            } else if (option.name == "--strength" && value == "faible") {
                line.strength = TWeakestStrength::Weak;
            } else {
                // Reached by --format or --strength with a word not listed above. Matching is
                // exact, so "CSV" or an empty value ends here too.
                throw TUsageError("valeur inconnue pour " + std::string(option.name) + " : " + Quoted(value));
            }
        });
    return line;
}

} // namespace vimorel::cli
