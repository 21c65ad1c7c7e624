#include "core/PageSplice.h"
#include "core/TextEncoding.h"

#include <gtest/gtest.h>

namespace {

PageCharSet setOf(const char* icu, bool mark = false) {
    return {QString::fromLatin1(icu), QString::fromLatin1(icu), mark};
}

QString decoded(const PageCharSet& set, const QByteArray& bytes) {
    const auto text = QPGlobals::DecodeIcuText(set.icuName, bytes, set.byteOrderMark);
    return text ? *text : QStringLiteral("<not valid>");
}

// Pages made byte by byte, each with codes that a decode and encode of the
// whole page would change, around the ASCII text "old.htm".
struct HandMade {
    const char* name;
    const char* icu;
    QByteArray bytes;
};

const std::vector<HandMade>& handMade() {
    static const std::vector<HandMade> pages = {
        // NEC-selected IBM (ED 40, EE EF), NEC row 13 (87 90) and IBM (FA 4A)
        // duplicates, which an encoder writes as FA 5C, FA 40, 81 E0, 87 54.
        {"Shift_JIS", "Shift_JIS",
         QByteArray("<p>\xED\x40\x87\x90 \xEE\xEF\xFA\x4A</p>\n<a href=\"old.htm\">"
                    "\x93\xFA\x96\x7B</a>\n<p>\xFA\x4A\xED\x40</p>\n")},
        // JIS X 0201 Roman (ESC ( J) and the old JIS X 0208 designation
        // (ESC $ @), which an encoder writes as ESC ( B and ESC $ B.
        {"ISO-2022-JP", "ISO-2022-JP",
         QByteArray("<p>\x1b(Jyen\\\x1b$@\x46\x7C\x4B\x5C\x1b(B</p>\n<a href=\"old.htm\">"
                    "\x1b$@\x38\x29\x1b(J~\x1b(B</a>\n")},
        // Duplicates of the Big5 table (A2 CC, A2 A4) beside 中文 (A4 A4 A4 E5).
        {"Big5", "Big5",
         QByteArray("<p>\xA2\xCC\xA4\xA4\xA4\xE5\xA2\xA4</p>\n<a href=\"old.htm\">"
                    "\xA2\xCC</a>\n")},
        // JIS X 0212 (8F B0 A1, 8F B0 A9) and NEC row 13 (AD F0).
        {"EUC-JP", "EUC-JP",
         QByteArray("<p>\x8F\xB0\xA1\x8F\xB0\xA9\xAD\xF0</p>\n<a href=\"old.htm\">"
                    "\xC6\xFC</a>\n<p>\x8F\xB0\xA9</p>\n")},
    };
    return pages;
}

}  // namespace

// The pages above are changed by a whole-page encode: the test is only as
// strong as that.
TEST(PageSplice, TheHandMadePagesHoldCodesAWholeEncodeChanges) {
    for (const HandMade& page : handMade()) {
        const PageCharSet set = setOf(page.icu);
        const QString text = decoded(set, page.bytes);
        ASSERT_NE(text, QStringLiteral("<not valid>")) << page.name;
        const PageEncoded whole = PageCharSets::encode(set, text);
        ASSERT_TRUE(whole.ok) << page.name;
        EXPECT_NE(whole.bytes, page.bytes) << page.name;
    }
}

TEST(PageSplice, AnEditChangesOnlyTheBytesOfWhatChanged) {
    for (const HandMade& page : handMade()) {
        const PageCharSet set = setOf(page.icu);
        const QString oldText = decoded(set, page.bytes);
        const qsizetype at = page.bytes.indexOf("old.htm");

        // An ASCII change: exactly those bytes.
        QString newText = oldText;
        newText.replace(QStringLiteral("old.htm"), QStringLiteral("brand new.htm"));
        PageEncoded out = PageSplice::splice(page.bytes, set, oldText, newText);
        ASSERT_TRUE(out.ok) << page.name;
        QByteArray expected = page.bytes;
        expected.replace(at, 3, "brand new");
        EXPECT_EQ(out.bytes, expected) << page.name;

        // Typing a Japanese or Chinese word into the link: everything
        // before and after the change stays as it was.
        newText = oldText;
        const QString word = QString::fromUtf8(page.icu == QByteArray("Big5") ? "中文" : "日本");
        newText.insert(oldText.indexOf(QStringLiteral("old.htm")) + 3, word);
        out = PageSplice::splice(page.bytes, set, oldText, newText);
        ASSERT_TRUE(out.ok) << page.name;
        EXPECT_TRUE(out.bytes.startsWith(page.bytes.left(at + 3))) << page.name;
        EXPECT_TRUE(out.bytes.endsWith(page.bytes.mid(at + 3))) << page.name;
        EXPECT_EQ(decoded(set, out.bytes), newText) << page.name;

        // Deleting the whole first paragraph keeps the rest.
        const qsizetype paragraph = oldText.indexOf(QLatin1Char('\n')) + 1;
        newText = oldText.mid(paragraph);
        out = PageSplice::splice(page.bytes, set, oldText, newText);
        ASSERT_TRUE(out.ok) << page.name;
        EXPECT_EQ(decoded(set, out.bytes), newText) << page.name;
        EXPECT_TRUE(out.bytes.endsWith(page.bytes.mid(page.bytes.indexOf('\n') + 1)))
            << page.name;
    }
}

TEST(PageSplice, ReplacingRangesKeepsTheBytesBetweenThem) {
    for (const HandMade& page : handMade()) {
        const PageCharSet set = setOf(page.icu);
        const QString oldText = decoded(set, page.bytes);
        // Every "p" tag name becomes "div"; the codes between stay.
        QList<PageSplice::Range> ranges;
        QByteArray expected;
        qsizetype kept = 0;
        for (qsizetype i = oldText.indexOf(QStringLiteral("<p>")); i >= 0;
             i = oldText.indexOf(QStringLiteral("<p>"), i + 1))
            ranges.append({i + 1, 1, QStringLiteral("div")});
        for (qsizetype i = page.bytes.indexOf("<p>"); i >= 0; i = page.bytes.indexOf("<p>", i + 1)) {
            expected += page.bytes.mid(kept, i + 1 - kept) + "div";
            kept = i + 2;
        }
        expected += page.bytes.mid(kept);
        ASSERT_FALSE(ranges.isEmpty());
        const PageEncoded out = PageSplice::replaceRanges(page.bytes, set, oldText, ranges);
        ASSERT_TRUE(out.ok) << page.name;
        EXPECT_EQ(out.bytes, expected) << page.name;
        EXPECT_EQ(decoded(set, out.bytes), PageSplice::applied(oldText, ranges)) << page.name;
    }
}

TEST(PageSplice, ChangesInsideAShiftedRunKeepTheShiftStateAround) {
    const PageCharSet set = setOf("ISO-2022-JP");
    // 日本語 under ESC $ @; the middle character is replaced, then deleted.
    const QByteArray bytes("a\x1b$@\x46\x7C\x4B\x5C\x38\x6C\x1b(Bz");
    const QString oldText = decoded(set, bytes);
    ASSERT_EQ(oldText, QString::fromUtf8("a日本語z"));
    for (const QString& middle : {QString::fromUtf8("月"), QString(), QStringLiteral("x")}) {
        QString newText = oldText;
        newText.replace(2, 1, middle);
        const PageEncoded out = PageSplice::splice(bytes, set, oldText, newText);
        ASSERT_TRUE(out.ok);
        EXPECT_EQ(decoded(set, out.bytes), newText);
        EXPECT_TRUE(out.bytes.startsWith("a\x1b$@\x46\x7C")) << out.bytes.toHex(' ').toStdString();
        EXPECT_TRUE(out.bytes.endsWith("\x38\x6C\x1b(Bz")) << out.bytes.toHex(' ').toStdString();
    }
}

TEST(PageSplice, MarksSurrogatePairsAndUnchangedPages) {
    struct Case {
        PageCharSet set;
        QByteArray bytes;
    };
    const Case cases[] = {
        {setOf("UTF-8", true), QByteArray("\xEF\xBB\xBF" "a\xF0\x9F\x98\x80z")},
        {setOf("UTF-16LE", true), QByteArray("\xFF\xFE" "a\0\x3D\xD8\x00\xDE" "z\0", 10)},
        {setOf("UTF-8"), QByteArray("a\xF0\x9F\x98\x80z")},
    };
    for (const Case& c : cases) {
        const QString oldText = decoded(c.set, c.bytes);
        ASSERT_EQ(oldText, QString::fromUtf8("a\xF0\x9F\x98\x80z"));
        PageEncoded out = PageSplice::splice(c.bytes, c.set, oldText, oldText);
        EXPECT_EQ(out.bytes, c.bytes) << c.set.icuName.toStdString();
        // 😀 → 😁 shares its first unit: the whole character is written.
        const QString newText = QString::fromUtf8("a\xF0\x9F\x98\x81z");
        out = PageSplice::splice(c.bytes, c.set, oldText, newText);
        ASSERT_TRUE(out.ok);
        EXPECT_EQ(out.bytes, PageCharSets::encode(c.set, newText).bytes)
            << c.set.icuName.toStdString();
    }
}

TEST(PageSplice, RefusesWhatTheSetCannotHoldAndEncodesTheWholeTextWhenTheBytesDoNotMatch) {
    const PageCharSet sjis = setOf("Shift_JIS");
    const QByteArray bytes("<p>\xED\x40</p>\n<p>x</p>\n");
    const QString oldText = decoded(sjis, bytes);
    QString newText = oldText;
    newText.replace(QStringLiteral("x"), QString::fromUtf8("caf\xC3\xA9"));
    const PageEncoded refused = PageSplice::splice(bytes, sjis, oldText, newText);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.badLine, 2);
    EXPECT_TRUE(refused.bytes.isEmpty());

    // The file changed under the text: the text is written whole.
    const QString other = QStringLiteral("<p>other</p>\n");
    const PageEncoded whole = PageSplice::splice(bytes, sjis, other, other + "x");
    ASSERT_TRUE(whole.ok);
    EXPECT_EQ(whole.bytes, QByteArray("<p>other</p>\nx"));
}
