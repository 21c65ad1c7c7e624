// libFuzzer target: reads arbitrary bytes as a syntax definition, then
// colours lines with what it read (each line alone, then all of them
// carrying the open context from one line to the next), scans symbols and
// block markers, and writes the definition back out. Each of the input's
// first lines is also taken as a line expression on its own: a search that
// says its outcome cannot change with more text must find what the search
// over the longer text finds, and an attempt must come out the same when
// the text further back than the expression's look-behind is another. The
// block markers judged after edits of a long line agree with a fresh search.
#include "editor/model/HighlightDefinition.h"
#include "editor/model/LineRegex.h"
#include "editor/model/SyntaxDefinitionLoader.h"
#include "editor/model/TextSegment.h"
#include "core/QPError.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

const QStringList& sampleLines() {
    static const QStringList lines = {
        QStringLiteral("<!DOCTYPE html>\n"),
        QStringLiteral("<html><head><title>A &amp; B</title>\n"),
        QStringLiteral("<script type=\"text/javascript\">var x = \"<b>\"; // note\n"),
        QStringLiteral("</script><style>p { color: #fff; }</style></head>\n"),
        QStringLiteral("<body><!-- open comment\n"),
        QStringLiteral("still comment --> <p class='x'>text \xe2\x82\xac</p>\n"),
        QStringLiteral("function f(a, b) { return a < b; }\n"),
        QStringLiteral("\n"),
        QStringLiteral("\t  \r\n"),
        QString(),
    };
    return lines;
}

[[noreturn]] void fail(const char* what, const LineRegex& regex, const QString& text, qsizetype at) {
    std::fprintf(stderr, "syntax fuzz: %s: /%s/ at %lld in \"%s\"\n", what, regex.pattern().toUtf8().constData(),
                 static_cast<long long>(at), text.toUtf8().constData());
    std::abort();
}

// A search within a prefix of text that says it is done agrees with the
// search over the whole text.
void checkWithin(const LineRegex& regex, const QString& text, qsizetype cut, qsizetype start, bool anchored) {
    const QStringView prefix = QStringView(text).left(cut);
    const int within = regex.matchWithin(prefix, start, anchored);
    const int from = regex.matchStart(), to = regex.matchEnd();
    const bool whole = anchored ? regex.matchAt(text, start) : regex.match(text, start);
    if (within == 1 && (!whole || regex.matchStart() != from || regex.matchEnd() != to))
        fail("a match within a prefix is not the match of the whole text", regex, text, start);
    if (within == 0 && whole && regex.matchStart() < cut)
        fail("no match within a prefix, yet the whole text has one starting there", regex, text, start);
}

// The attempt at `at` reads nothing further back than the look-behind (and
// the one character before it that a word boundary reads).
void checkBehind(const LineRegex& regex, const QString& text, qsizetype at) {
    const int behind = regex.maxLookbehind();
    if (behind >= LineRegex::kUnbounded)
        return;
    qsizetype keep = at - behind - 2;
    if (keep <= 0)
        return;
    if (text[keep].isLowSurrogate())
        --keep;
    const QString other = QStringLiteral("\x01\x01") + QStringView(text).mid(keep).toString();
    const qsizetype otherAt = at - keep + 2;
    const bool matched = regex.matchAt(text, at);
    const int from = regex.matchStart() - int(at), to = regex.matchEnd() - int(at);
    const bool otherMatched = regex.matchAt(other, otherAt);
    if (matched != otherMatched ||
        (matched && (regex.matchStart() - otherAt != from || regex.matchEnd() - otherAt != to)))
        fail("an attempt reads further back than the look-behind says", regex, text, at);
}

void searchLines(const LineRegex& regex, const QStringList& texts) {
    for (const QString& text : texts) {
        const qsizetype n = text.size();
        const qsizetype starts[] = {0, n / 3, n / 2, n - 1, n};
        for (const qsizetype start : starts) {
            if (start < 0 || start > n)
                continue;
            for (const qsizetype cut : {start, (start + n) / 2, n - 1}) {
                if (cut < start || cut > n)
                    continue;
                checkWithin(regex, text, cut, start, false);
                checkWithin(regex, text, cut, start, true);
            }
            if (start < n)
                checkBehind(regex, text, start);
        }
    }
}

void colour(const HighlightDefinition& definition, const QString& line) {
    std::vector<TextSegment> segments;
    definition.highlight(line, segments, nullptr);
    HighlightContext::Ptr open;
    for (const QString& sample : sampleLines()) {
        segments.clear();
        open = definition.highlight(sample, segments, open);
    }
    segments.clear();
    definition.highlight(line, segments, open);
    definition.ScanSymbols(line);
    definition.isBlockStart(line);
    definition.isBlockEnd(line);
}

// A long line made of the given lines, edited a few times in places the
// input picks: the block markers judged through the proof of the text
// before each edit say what a search of the whole new text says.
void judgeEdits(const HighlightDefinition& definition, const QStringList& pieces, const uint8_t* data,
                size_t size) {
    QString text;
    for (int round = 0; text.size() < 6000 && round < 64; ++round)
        for (const QString& piece : pieces)
            text += piece.left(200);
    text.remove(QLatin1Char('\r'));
    text.remove(QLatin1Char('\n'));
    if (text.size() < 4200)
        return;
    text.truncate(8000);
    const auto line = [&text] {
        return LineText{int(text.size()), [&text](int from, int to) { return QStringView(text).mid(from, to - from); }};
    };
    MarkerProof start, end;
    definition.isBlockStart(line(), &start, nullptr);
    definition.isBlockEnd(line(), &end, nullptr);
    for (size_t k = 0; k + 3 <= size && k < 24; k += 3) {
        const int at = int((data[k] * 257u + data[k + 1] * 31u) % unsigned(text.size() + 1));
        const int removed = std::min(int(data[k + 2] % 4u), int(text.size()) - at);
        const QString& source = pieces[data[k + 2] % unsigned(pieces.size())];
        QString added = source.mid(data[k + 1] % unsigned(source.size() + 1), data[k] % 5u);
        added.remove(QLatin1Char('\r'));
        added.remove(QLatin1Char('\n'));
        text.replace(at, removed, added);
        const TextEdit edit{at, at + removed, int(added.size()) - removed};
        const char* wrong = nullptr;
        if ((definition.isBlockStart(line(), &start, &edit) != 0) != (definition.isBlockStart(text) != 0))
            wrong = "the block start judged after an edit is not the whole text's";
        else if (definition.isBlockEnd(line(), &end, &edit) != definition.isBlockEnd(text))
            wrong = "the block end judged after an edit is not the whole text's";
        if (wrong) {
            std::fprintf(stderr, "syntax fuzz: %s: edit at %d in \"%s\"\n", wrong, at, text.toUtf8().constData());
            std::abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data),
                                           static_cast<qsizetype>(size));
    const QStringList lines = text.split(QLatin1Char('\n'));
    QStringList texts = sampleLines();
    texts.append(lines.mid(0, 8));
    for (qsizetype i = 0; i < lines.size() && i < 12; ++i) {
        const LineRegex regex(lines[i], i % 2 == 0, i % 3 == 0);
        if (regex.isValid())
            searchLines(regex, texts);
    }
    const std::shared_ptr<HighlightDefinition> definition = loadSyntaxDefinition(text);
    if (!definition)
        return 0;
    // The input's own lines are coloured too, so the patterns meet text
    // written with them in mind.
    for (qsizetype i = 0; i < lines.size() && i < 64; ++i)
        colour(*definition, lines[i] + QLatin1Char('\n'));
    judgeEdits(*definition, texts, data, size);
    definition->Keywords();
    try {
        const QString written = definition->toXml();
        loadSyntaxDefinition(written);
    } catch (const QPError&) {
        // A start marker without its end marker is refused by design.
    }
    return 0;
}
