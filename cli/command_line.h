#pragma once
// The command line of the batch companion: a command, its one option, a file.
//
// Errors: a command line that does not fit the usage throws TUsageError, whose
// what() says in French what is wrong (the caller adds the usage text).

#include <stdexcept> // std::runtime_error
#include <string>
#include <string_view>
#include <vector>

namespace vimorel::cli {

enum class TCommand { Help, Version, Table, Report };
enum class TTableFormat { JsonLines, Csv };
enum class TReportEncoding { Utf8, Cp1252 };

struct TCommandLine {
    TCommand command = TCommand::Help;
    TTableFormat format = TTableFormat::JsonLines;
    TReportEncoding encoding = TReportEncoding::Utf8;
    std::string file; // as given: the identifiers-export test looks at this exact text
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

} // namespace vimorel::cli
