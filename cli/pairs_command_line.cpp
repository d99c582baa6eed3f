// The command line of "pairs": its three options, then one file.
#include "command_line.h"

namespace vimorel::cli {

TCommandLine ParsePairsCommandLine(const std::vector<std::string_view> &args) {
    using detail::Quoted;
    TCommandLine line;
    line.command = TCommand::Pairs;
    line.format = TTableFormat::Csv;
    bool haveFile = false;
    bool optionsEnded = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
            detail::TOption option = detail::SplitOption(arg);
            if (option.name != "--format" && option.name != "--strength" && option.name != "--known")
                throw TUsageError("option inconnue de pairs : " + Quoted(option.name));
            if (!option.hasValue) {
                if (i + 1 == args.size())
                    throw TUsageError("valeur manquante après " + std::string(option.name));
                option.value = args[++i];
            }
            const std::string_view value = option.value;
            if (option.name == "--known") {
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
                throw TUsageError("valeur inconnue pour " + std::string(option.name) + " : " + Quoted(value));
            }
            continue;
        }
        if (haveFile)
            throw TUsageError("un seul fichier à la fois (en trop : " + Quoted(arg) + ")");
        line.file = std::string(arg);
        haveFile = true;
    }
    if (!haveFile)
        throw TUsageError("fichier manquant");
    return line;
}

} // namespace vimorel::cli
