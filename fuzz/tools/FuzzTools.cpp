// libFuzzer target: the link scanner and the replacement expander over
// arbitrary page bytes. The input is three lines (an old path, a new path
// that is also the find text, a replacement template) and then the page.
// The page is read as the tools read it; its references are found,
// rewritten and re-based, its matches replaced; each rewrite is written
// back into the page's bytes and must read as the rewritten text, changing
// no byte outside what changed.
#include "core/PageCharSet.h"
#include "core/PageSplice.h"
#include "core/TextEncoding.h"
#include "tools/FindReplace.h"
#include "tools/LinkUpdater.h"
#include "tools/ToolFiles.h"
#include "../PageReads.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QString>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// The tools ask code windows about open pages; here none is open.
OpenPages OpenPages::codeWindows() {
    return {};
}

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "tools fuzz: %s\n", what);
    std::abort();
}

// Writes the rewritten text into the page's bytes and checks the result.
void writeBack(const QByteArray& bytes, const PageRead& page, const QString& rewritten) {
    const QList<PageSplice::Range> ranges = PageSplice::changedRanges(page.text, rewritten);
    if (PageSplice::applied(page.text, ranges) != rewritten)
        fail("the changed ranges do not give the rewritten text");
    const PageEncoded out = PageSplice::replaceRanges(bytes, page.set, page.text, ranges);
    if (!out.ok) {
        if (PageCharSets::encode(page.set, rewritten).ok)
            fail("a rewrite is refused that the set can hold");
        return;
    }
    if (!readsAs(page.set, out.bytes, rewritten))
        fail("a rewritten page does not read as the rewritten text");
    if (rewritten == page.text && out.bytes != bytes)
        fail("a page without changes was not written back byte for byte");
}

QString takeLine(QByteArray& input) {
    const qsizetype end = input.indexOf('\n');
    const QByteArray line = end < 0 ? input : input.left(end);
    input.remove(0, end < 0 ? input.size() : end + 1);
    return QString::fromUtf8(line);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString oldPath = takeLine(input);
    const QString newPath = takeLine(input);
    const QString replacement = takeLine(input);
    const QByteArray& bytes = input;
    const PageRead page = PageCharSets::read(bytes);

    if (!oldPath.isEmpty()) {
        QString rewritten = page.text;
        const bool deletion = newPath == QLatin1String("#");
        const int count = LinkUpdater::rewriteText(rewritten, oldPath, newPath, deletion);
        if ((count == 0) != !LinkUpdater::containsReference(page.text, oldPath))
            fail("the scanner and the rewrite disagree");
        if (count == 0 && rewritten != page.text)
            fail("a text without references was changed");
        writeBack(bytes, page, rewritten);

        QString rebased = page.text;
        LinkUpdater::rebaseLinks(rebased, oldPath, newPath);
        writeBack(bytes, page, rebased);
        LinkUpdater::rewriteSource(page.text.left(256), oldPath, newPath);
        LinkUpdater::enterFolder(oldPath, newPath);
    }

    if (!newPath.isEmpty()) {
        // The find text as a group of its own, so the template's "\1" and
        // "$&" have something to expand; matching stays linear.
        for (const bool regexReplacement : {false, true}) {
            FindTexts texts;
            texts.find = QStringLiteral("(") + QRegularExpression::escape(newPath) +
                         QStringLiteral(")");
            texts.replace = replacement;
            texts.regex = true;
            texts.regexIn = regexReplacement ? QStringLiteral("Find and Replace")
                                             : QStringLiteral("Find");
            try {
                const FindPattern pattern(texts);
                QString replaced = page.text;
                pattern.replaceAll(replaced);
                writeBack(bytes, page, replaced);
            } catch (const RegexError&) {
                // an escaped text always compiles; a surrogate half may not
            }
        }
    }
    return 0;
}
