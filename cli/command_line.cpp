/*
 * Turns the program's arguments into a TCommandLine and holds the texts that explain them.
 * ParseCommandLine looks for a help request first, then reads the command word; `pairs` is handed
 * on whole to its own parser, while `table` and `report` go through ParseOptionsAndFile, which
 * walks the arguments and passes each option to SetOption. What does not fit is thrown as
 * TUsageError, so a TCommandLine that is returned is complete. The help is put together once, at
 * program start, from fixed pieces and the search's own words, and the usage is a view of its
 * beginning.
 */
#include "command_line.h"

#include "support/guillemets.h"
#include "support/text_codec.h" // the words, Windows-1252, in the UTF-8 help

namespace vimorel::cli {

namespace {

// The usage text and the commands `table` and `report`: the help begins with
// the usage, so that the two never part.
constexpr std::string_view kHelpHead =
    "Utilisation :\n"
    "  vimorel-cli table  [--format jsonl|csv] FICHIER\n"
    "  vimorel-cli report [--encoding utf-8|cp1252] FICHIER\n"
    "  vimorel-cli pairs  [--format csv|jsonl] [--strength fort|moyen|faible]\n"
    "                     [--known DÉCISIONS.csv] FICHIER\n"
    "  vimorel-cli --help | --version\n"
    "\n"
    "Charge FICHIER comme le bouton « Charger le fichier des identifants ENT » de la\n"
    "fenêtre : import, lignes des tuteurs quand le chemin contient « ENT-Identifiants »,\n"
    "suppression des identifiants répétés, numérotation, tri par nom. Puis écrit sur la\n"
    "sortie standard :\n"
    "  table   le tableau chargé, une ligne par rangée, toutes ses colonnes\n"
    "            --format jsonl   un tableau JSON de textes UTF-8 par ligne (par défaut)\n"
    "            --format csv     UTF-8 avec BOM, séparateur « ; », fins de ligne CR LF\n"
    "  report  les lignes des doublons possibles, puis « Nombre de doublons possibles : N »\n"
    "            --encoding utf-8    (par défaut)\n"
    "            --encoding cp1252   les octets Windows-1252, tels quels\n";

// The paragraph of `pairs`, around the words of its reasons and of its evidence.
constexpr std::string_view kPairsBeforeReasons =
    "la recherche élargie : toutes les paires probables, une par ligne, les plus sûres "
    "d'abord, avec leurs raisons (";
constexpr std::string_view kPairsBeforeEvidence = "), leurs preuves (";
// This text and the two pieces before it are joined and wrapped as one paragraph, so they hold no
// line breaks of their own: Wrapped breaks only at spaces and would count a newline as part of a
// word.
constexpr std::string_view kPairsAfterEvidence =
    "), leur force, leur « groupe » (les lignes que les paires listées relient, numérotés "
    "dans l'ordre de la liste), « rapport » oui si le rapport les liste, les deux lignes, "
    "et une dernière colonne « décision » vide";

// Goes on with the options of `pairs`, so it has to follow the wrapped paragraph directly; its
// lines are broken by hand.
constexpr std::string_view kHelpTail =
    "            --format csv       UTF-8 avec BOM, séparateur « ; », fins de ligne CR LF\n"
    "                               (par défaut)\n"
    "            --format jsonl     un objet JSON par ligne, les en-têtes pour clés\n"
    "            --strength fort    les paires fortes seulement (un nom qui concorde et un\n"
    "                               courriel, un téléphone ou une adresse ; un élève\n"
    "                               seul quand les noms pliés sont les mêmes)\n"
    "            --strength moyen   les fortes et les moyennes (mêmes noms, sans preuve ;\n"
    "                               un élève seul)\n"
    "            --strength faible  toutes (par défaut ; faible : une lettre, une\n"
    "                               inversion ou le même son, sans preuve) ; les paires\n"
    "                               décidées sont toujours écrites\n"
    "            --known FICHIER    une liste déjà écrite par pairs où la colonne\n"
    "                               « décision » porte « doublon » ou « pas un doublon » :\n"
    "                               chaque décision est écrite de nouveau, les paires\n"
    "                               « pas un doublon » après les autres, celles qui ne\n"
    "                               sont plus trouvées à la fin, telles que lues ;\n"
    "                               --known peut revenir : les décisions des fichiers\n"
    "                               réunies\n"
    "\n"
    "La sortie standard n'est écrite qu'en cas de réussite. Les avertissements, les erreurs\n"
    "et, sur un terminal, la progression du chargement vont sur la sortie d'erreur.\n"
    "\n"
    "Code de sortie : 0 réussite, 1 échec (fichier illisible), 2 erreur d'utilisation.\n";

// The widest line of the help, in characters.
constexpr std::size_t kHelpWidth = 87;

// `text` broken at its spaces into lines of at most kHelpWidth characters
// (a longer word stands alone), the first after `first`, the others after as
// many spaces.
std::string Wrapped(std::string_view first, std::string_view text) {
    // Widths are counted in characters, not bytes: an accented letter takes two bytes in UTF-8 and
    // would otherwise make its line break too early.
    const std::string indent(Utf8CharacterCount(first), ' ');
    std::string out(first);
    std::size_t lineWidth = indent.size();
    bool lineEmpty = true;
    while (!text.empty()) {
        const std::size_t space = text.find(' ');
        const std::string_view word = text.substr(0, space);
        // Drops the word and the one space after it. The last word has no space after it, and the
        // empty rest then ends the loop.
        text = space == std::string_view::npos ? std::string_view() : text.substr(space + 1);
        const std::size_t width = Utf8CharacterCount(word);
        // The 1 is the space that would go before the word. A line at 80 takes a word of 6 (80 + 1
        // + 6 = 87), but a word of 7 goes to the next line. An empty line takes its word whatever
        // the width, so a break is never followed by another for the same word.
        if (!lineEmpty && lineWidth + 1 + width > kHelpWidth) {
            out.append("\n").append(indent);
            lineWidth = indent.size();
            lineEmpty = true;
        }
        if (!lineEmpty) {
            out += ' ';
            ++lineWidth;
        }
        out += word;
        lineWidth += width;
        lineEmpty = false;
    }
    return out.append("\n");
}

// The whole help. The words of the reasons and of the evidence come from the
// search's rows (pair_kinds.h), so that a new kind needs no word here.
std::string HelpText() {
    std::string pairs(kPairsBeforeReasons);
    // The search gives these words in Windows-1252, while the rest of the help is UTF-8: they are
    // converted before they are joined and before Wrapped counts their characters.
    pairs.append(Cp1252ToUtf8(ReasonsText(kAllPairReasons)))
        .append(kPairsBeforeEvidence)
        .append(Cp1252ToUtf8(EvidenceText(kAllPairEvidence)))
        .append(kPairsAfterEvidence);
    // The label is 10 characters wide, like "  table   " and "  report  " in the head, so the
    // wrapped lines align with the descriptions of the other commands.
    return std::string(kHelpHead) + Wrapped("  pairs   ", pairs) + std::string(kHelpTail);
}

// Owns the text that kHelp views, and must stay defined before it: variables of one file are
// initialised in the order of their definitions.
const std::string kHelpText = HelpText();

} // namespace

// Up to the first blank line of the head, keeping one of the two newlines. That blank line must
// stay: without it find gives npos, npos + 1 wraps to 0 and the usage would be empty.
const std::string_view kUsage = kHelpHead.substr(0, kHelpHead.find("\n\n") + 1);
const std::string_view kHelp = kHelpText;

namespace detail {

TOption SplitOption(std::string_view arg) {
    // Only the first "=" splits: "--known=a=b.csv" has the value "a=b.csv". "--format=" has an
    // empty value but hasValue true, so the next argument is not taken in its place.
    const std::size_t eq = arg.find('=');
    if (eq == std::string_view::npos)
        return {arg, {}, false};
    return {arg.substr(0, eq), arg.substr(eq + 1), true};
}

TOutputFormat FormatOption(const TOption &option) {
    if (const auto format = OutputFormatNamed(option.value))
        return *format;
    throw TUsageError("valeur inconnue pour " + std::string(option.name) + " : " +
                      InGuillemets(option.value));
}

// Needs args[0] to exist. For `report --encoding cp1252 a.csv`, the option at 1 takes the value at
// 2, and the loop goes on at 3 with the file.
void ParseOptionsAndFile(const std::vector<std::string_view> &args, TCommandLine &line,
                         const std::function<bool(std::string_view name)> &accepts,
                         const std::function<void(const TOption &option)> &set) {
    const std::string_view command = args[0];
    bool haveFile = false;
    bool optionsEnded = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        // Only the first "--" is a mark; a second one is taken as the file's name.
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
            continue;
        }
        // A lone "-" is too short to be an option and counts as a file name.
        if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
            TOption option = SplitOption(arg);
            // The name is checked before a value is looked for, so an unknown option at the end is
            // reported as unknown, not as lacking its value.
            if (!accepts(option.name))
                throw TUsageError("option inconnue de " + std::string(command) + " : " +
                                  InGuillemets(option.name));
            if (!option.hasValue) {
                if (i + 1 == args.size())
                    throw TUsageError("valeur manquante après " + std::string(option.name));
                // The next argument is the value whatever it looks like, even "--" or one that
                // starts with "-"; moving i past it keeps it from being read again as an option or
                // a file.
                option.value = args[++i];
            }
            set(option);
            continue;
        }
        if (haveFile)
            throw TUsageError("un seul fichier à la fois (en trop : " + InGuillemets(arg) + ")");
        line.file = std::string(arg);
        // A flag rather than a test of line.file, since an empty argument also counts as the one
        // file given.
        haveFile = true;
    }
    if (!haveFile)
        throw TUsageError("fichier manquant");
}

} // namespace detail

using detail::TOption;

namespace {

// "--help" or "-h" anywhere before a "--".
bool AsksForHelp(const std::vector<std::string_view> &args) {
    // The values of options are looked at too: `table --format --help` asks for help. After "--"
    // the same word is a file name.
    for (std::string_view arg : args) {
        if (arg == "--")
            break;
        if (arg == "--help" || arg == "-h")
            return true;
    }
    return false;
}

// The command, args[0]; "--version" must stand alone.
TCommand ParseCommand(const std::vector<std::string_view> &args) {
    if (args.empty())
        throw TUsageError("commande manquante");
    const std::string_view command = args[0];
    if (command == "--version") {
        if (args.size() > 1)
            throw TUsageError("--version s'emploie seul");
        return TCommand::Version;
    }
    if (command == "pairs")
        return TCommand::Pairs;
    if (command == "table")
        return TCommand::Table;
    if (command == "report")
        return TCommand::Report;
    throw TUsageError("commande inconnue : " + InGuillemets(command));
}

// The value of the command's one option.
void SetOption(TCommandLine &line, const TOption &option) {
    // For `table`, FormatOption itself refuses an unknown value; the last branch is the refusal
    // for `report`, whose two names are matched exactly, case included.
    if (line.command == TCommand::Table)
        line.format = detail::FormatOption(option);
    else if (line.command == TCommand::Report && option.value == "utf-8")
        line.encoding = TReportEncoding::Utf8;
    else if (line.command == TCommand::Report && option.value == "cp1252")
        line.encoding = TReportEncoding::Cp1252;
    else
        throw TUsageError("valeur inconnue pour " + std::string(option.name) + " : " +
                          InGuillemets(option.value));
}

} // namespace

TCommandLine ParseCommandLine(const std::vector<std::string_view> &args) {
    // A default TCommandLine has the command Help. This comes before the command is read, so that
    // "--help" alone, or after a mistyped command, is not an error.
    if (AsksForHelp(args))
        return {};
    TCommandLine line;
    line.command = ParseCommand(args);
    if (line.command == TCommand::Pairs)
        return ParsePairsCommandLine(args);
    // Returns before the arguments are walked, as that would demand a file.
    if (line.command == TCommand::Version)
        return line;
    // The command's one option, which may come again (the last one counts).
    const std::string_view ownOption = line.command == TCommand::Table ? "--format" : "--encoding";
    // `accepts` lets only the command's own option through, so `table --encoding utf-8` fails as
    // an unknown option before SetOption sees it. SetOption relies on line.command being set
    // already.
    detail::ParseOptionsAndFile(
        args, line, [ownOption](std::string_view name) { return name == ownOption; },
        [&line](const TOption &option) { SetOption(line, option); });
    return line;
}

} // namespace vimorel::cli
