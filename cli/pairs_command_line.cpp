// The command line of "pairs": its three options, then one file.
#include "command_line.h"

#include "support/guillemets.h"

#include <optional>

namespace vimorel::cli {

namespace {

// The strength whose word (StrengthText) is `value`.
std::optional<TPairStrength> StrengthNamed(std::string_view value) {
    // The match is exact, case included; a word that fits none leaves the usage error to the
    // caller.
    for (const TPairStrength strength : {TPairStrength::Strong, TPairStrength::Medium, TPairStrength::Weak})
        if (StrengthText(strength) == value)
            return strength;
    return std::nullopt;
}

} // namespace

TCommandLine ParsePairsCommandLine(const std::vector<std::string_view> &args) {
    TCommandLine line;
    line.command = TCommand::Pairs;
    // Holds unless --format replaces it below.
    line.format = TOutputFormat::Csv;
    // The first callback tells which option names "pairs" takes, the second stores an option's
    // value or throws TUsageError.
    detail::ParseOptionsAndFile(
        args, line,
        [](std::string_view name) { return name == "--format" || name == "--strength" || name == "--known"; },
        [&line](const detail::TOption &option) {
            const std::string_view value = option.value;
            if (option.name == "--known") {
                if (value.empty())
                    throw TUsageError("valeur manquante après --known");
                // Added to a list, whereas --format and --strength overwrite the value they find.
                line.known.emplace_back(value);
            } else if (option.name == "--format") {
                line.format = detail::FormatOption(option);
            } else if (const auto strength = StrengthNamed(value); option.name == "--strength" && strength) {
                line.strength = *strength;
            } else {
                // With the three names accepted above, only --strength with an unknown word gets
                // here: the other two have branches of their own, whatever their value.
                throw TUsageError("valeur inconnue pour " + std::string(option.name) + " : " +
                                  InGuillemets(value));
            }
        });
    return line;
}

} // namespace vimorel::cli
