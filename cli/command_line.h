#pragma once
// The command line of the batch companion: a command, its options (`table`
// and `report` one each, `pairs` three: pairs_command_line.cpp), a file.
//
// Errors: a command line that does not fit the usage throws TUsageError, whose
// what() says in French what is wrong (the caller adds the usage text).

#include "decisions/record_formats.h" // TOutputFormat
#include "search/pairs/pair_search.h" // TPairStrength

#include <functional> // the option handlers
#include <stdexcept>  // std::runtime_error
#include <string>
#include <string_view>
#include <vector>

namespace vimorel::cli {

enum class TCommand { Help, Version, Table, Report, Pairs };
enum class TReportEncoding { Utf8, Cp1252 };

struct TCommandLine {
    TCommand command = TCommand::Help;
    TOutputFormat format = TOutputFormat::JsonLines; // `table` and `pairs` (decisions/record_formats.h)
    TReportEncoding encoding = TReportEncoding::Utf8;
    std::string file; // as given: the identifiers-export test looks at this exact text
    // The pairs command's options (its format is `format`, CSV unless given).
    TPairStrength strength = TPairStrength::Weak; // the weakest tier listed
    std::vector<std::string> known;               // the decisions files (--known, again and again), UTF-8
};

class TUsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The short usage text shown with a usage error, and the full help, which
// begins with it; UTF-8, each ending with a newline.
extern const std::string_view kUsage;
extern const std::string_view kHelp;

// Parses the arguments after the program name. "--help" anywhere wins over
// every other argument; "--version" must stand alone.
TCommandLine ParseCommandLine(const std::vector<std::string_view> &args);
// The arguments of "pairs", the command included (pairs_command_line.cpp).
TCommandLine ParsePairsCommandLine(const std::vector<std::string_view> &args);

// What the parsers share.
namespace detail {
struct TOption {
    std::string_view name;
    std::string_view value;
    bool hasValue = false;
};
// "--name=value" or "--name".
TOption SplitOption(std::string_view arg);
// The format named by a --format value, or a usage error.
TOutputFormat FormatOption(const TOption &option);
// The arguments after the command (args[0]): options ("--name value" or
// "--name=value") whose name `accepts` takes, each handed to `set`, and
// exactly one file, put in `line`; "--" ends the options.
void ParseOptionsAndFile(const std::vector<std::string_view> &args, TCommandLine &line,
                         const std::function<bool(std::string_view name)> &accepts,
                         const std::function<void(const TOption &option)> &set);
} // namespace detail

} // namespace vimorel::cli
