#pragma once
// Where the report's lines go: the sink the duplicate search hands its lines
// to (TReportLines), and the pairs made together on a thread (TPairTexts).
// Apart from duplicate_search.h so that the report writer and the search's
// front end both include it and neither includes the other.

#include <cstddef> // line and pair counts
#include <string>
#include <string_view>
#include <vector>

namespace vimorel {

// Pairs made together on another thread than the one they are handed over
// on, in the report's text form: each pair's two lines as Prepare made them,
// each followed by '\n', then the '\n' of its empty third line.
class TPairTexts {
public:
    std::size_t Pairs() const { return seconds_.size(); }
    // The whole text, pair after pair.
    std::string_view Text() const { return text_; }
    std::string_view First(std::size_t pair) const {
        return std::string_view(text_).substr(starts_[pair], seconds_[pair] - 1 - starts_[pair]);
    }
    std::string_view Second(std::size_t pair) const {
        return std::string_view(text_).substr(seconds_[pair], starts_[pair + 1] - 2 - seconds_[pair]);
    }

    // Made line by line, first line then second for each pair; a line that
    // stands in the text already is added again from where it stands.
    struct TLineAt {
        std::size_t begin = 0, size = 0;
    };
    TLineAt AddLine(std::string_view line) {
        const TLineAt at{text_.size(), line.size()};
        text_.append(line);
        EndLine();
        return at;
    }
    void AddLineAgain(TLineAt at) {
        text_.append(text_, at.begin, at.size); // std::string copes with its own text
        EndLine();
    }
    // Empties it, keeping its memory for the next pairs.
    void Clear() {
        text_.clear();
        starts_.resize(1);
        seconds_.clear();
    }

private:
    void EndLine() {
        if (starts_.size() == seconds_.size() + 1) { // a first line
            text_ += '\n';
            seconds_.push_back(text_.size());
        } else {
            text_ += "\n\n";
            starts_.push_back(text_.size());
        }
    }

    std::string text_;
    std::vector<std::size_t> starts_{0}; // pair i is [starts_[i], starts_[i + 1])
    std::vector<std::size_t> seconds_;   // where its second line begins
};

// Where the report's lines go as the search makes them: the window keeps them
// all (a TReport), the batch companion writes them out as they come.
class TReportLines {
public:
    virtual ~TReportLines() = default;
    // Called once, before the first line, with the number of lines to come.
    virtual void Expect(std::size_t lines) { (void)lines; }
    // Turns a row's Windows-1252 line into the form Append receives (the
    // batch companion converts it to UTF-8). The search prepares the line of
    // a row once and hands the result over for each pair of the row; it may
    // prepare lines on several threads at once, so this must change nothing
    // shared.
    virtual void Prepare(std::string_view line, std::string &prepared) { prepared.assign(line); }
    // One line as Prepare made it, or the empty third line of a pair; valid
    // during the call only.
    virtual void Append(std::string_view line) = 0;
    // The three lines of a pair, its two rows' lines as Prepare made them; the
    // batch companion writes them in one go.
    virtual void AppendPair(std::string_view first, std::string_view second) {
        Append(first);
        Append(second);
        Append({});
    }
    // Pairs that the search made on several threads, in report order, as
    // AppendPair would have received them one by one (which is what it does
    // unless a sink takes the text whole).
    virtual void AppendPairs(const TPairTexts &pairs) {
        for (std::size_t i = 0; i < pairs.Pairs(); ++i)
            AppendPair(pairs.First(i), pairs.Second(i));
    }
};

} // namespace vimorel
