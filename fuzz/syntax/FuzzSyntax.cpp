// libFuzzer target: reads arbitrary bytes as a syntax definition, then
// colours lines with what it read (each line alone, then all of them
// carrying the open context from one line to the next), scans symbols and
// block markers, and writes the definition back out.
#include "editor/model/HighlightDefinition.h"
#include "editor/model/SyntaxDefinitionLoader.h"
#include "editor/model/TextSegment.h"
#include "core/QPError.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <cstdint>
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

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data),
                                           static_cast<qsizetype>(size));
    const std::shared_ptr<HighlightDefinition> definition = loadSyntaxDefinition(text);
    if (!definition)
        return 0;
    // The input's own lines are coloured too, so the patterns meet text
    // written with them in mind.
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size() && i < 64; ++i)
        colour(*definition, lines[i] + QLatin1Char('\n'));
    definition->Keywords();
    try {
        const QString written = definition->toXml();
        loadSyntaxDefinition(written);
    } catch (const QPError&) {
        // A start marker without its end marker is refused by design.
    }
    return 0;
}
