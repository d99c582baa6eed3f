#pragma once
// The command line of the batch companion: a command, its one option, a file.
//
// Errors: a command line that does not fit the usage throws TUsageError, whose
// what() says in French what is wrong (the caller adds the usage text).

#include <functional> // the option handlers
#include <stdexcept>  // std::runtime_error
#include <string>
#include <string_view>
#include <vector>

namespace vimorel::cli {

enum class TCommand { Help, Version, Table, Report, Pairs };
enum class TTableFormat { JsonLines, Csv };
enum class TReportEncoding { Utf8, Cp1252 };
// The weakest tier of pairs the pairs command lists.
enum class TWeakestStrength { Strong, Medium, Weak };

struct TCommandLine {
    TCommand command = TCommand::Help;
    TTableFormat format = TTableFormat::JsonLines;
    TReportEncoding encoding = TReportEncoding::Utf8;
    std::string file; // as given: the identifiers-export test looks at this exact text
    // The pairs command's options (its format is `format`, CSV unless given).
    TWeakestStrength strength = TWeakestStrength::Weak;
    std::string known; // the decisions file, UTF-8; empty: none
};

class TUsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The short usage text shown with a usage error, and the full help; UTF-8,
// each ending with a newline.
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
// « text »
std::string Quoted(std::string_view text);
// The arguments after the command (args[0]): options ("--name value" or
// "--name=value") whose name `accepts` takes, each handed to `set`, and
// exactly one file, put in `line`; "--" ends the options.
void ParseOptionsAndFile(const std::vector<std::string_view> &args, TCommandLine &line,
                         const std::function<bool(std::string_view name)> &accepts,
                         const std::function<void(const TOption &option)> &set);
} // namespace detail

} // namespace vimorel::cli
