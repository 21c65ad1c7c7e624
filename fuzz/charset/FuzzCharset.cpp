// libFuzzer target: reads arbitrary bytes as a page (mark, tag, ISO-2022
// escapes, UTF-8, 16/32-bit forms, guess, windows-1252), then writes it
// back in the set it was read in. A page with NUL bytes read in a set of
// bytes is refused until confirmed. Unchanged, the page must come back byte
// for byte; encoded whole, it must read back as the same text or be
// refused, never lose a character; edited, only the edit may change and the
// result must read as the edited text (flaws read as the reader reads them).
#include "core/PageCharSet.h"
#include "core/PageSplice.h"
#include "core/TextEncoding.h"
#include "../PageReads.h"

#include <QCoreApplication>
#include <QString>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "charset fuzz: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    PageRead page = PageCharSets::read(bytes);
    if (!page.set.confirmed) {
        if (!bytes.contains('\0'))
            fail("a page without NUL bytes is unconfirmed");
        if (PageSplice::splice(bytes, page.set, page.text, page.text + "x").ok ||
            PageCharSets::encode(page.set, page.text).ok)
            fail("an unconfirmed page is written");
        page.set.confirmed = true;  // as the code window does when the user agrees
    }

    const PageEncoded same = PageSplice::splice(bytes, page.set, page.text, page.text);
    if (!same.ok || !same.unchanged || same.bytes != bytes)
        fail("an unchanged page is not written back byte for byte");

    const PageEncoded whole = PageCharSets::encode(page.set, page.text);
    if (whole.ok && !readsAs(page.set, whole.bytes, page.text))
        fail("a page encoded whole does not read back as its text");

    // An edit in the middle: a character of the page's own and one it may
    // not hold, then a deletion.
    const qsizetype middle = page.text.size() / 2;
    const QString edits[] = {
        QString(page.text).insert(middle, QStringLiteral("<a href=\"x.htm\">")),
        QString(page.text).insert(middle, QString::fromUtf16(u"\u00e9\u65e5\u200b")),
        QString(page.text).remove(middle / 2, middle),
    };
    for (const QString& edited : edits) {
        const PageEncoded out = PageSplice::splice(bytes, page.set, page.text, edited);
        if (out.ok && !readsAs(page.set, out.bytes, edited))
            fail("an edited page does not read back as the edited text");
        if (!out.ok && (out.badLine < 1 || out.badColumn < 0))
            fail("a refusal names no line and column");
        // An edit whose bytes would join a flaw's is refused at the flaw, as
        // the flaw's bytes are never written over.
        if (out.joinsFlaw && !page.text.contains(QChar::ReplacementCharacter))
            fail("an edit is refused at a flaw of a page without one");
        if (!out.ok && !out.joinsFlaw && PageCharSets::encode(page.set, edited).ok)
            fail("an edit is refused that the set can hold");
    }
    return 0;
}
