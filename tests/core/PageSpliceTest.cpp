#include "core/PageSplice.h"
#include "core/TextEncoding.h"
#include "support/HandMadePages.h"
#include "support/SpeedBound.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

namespace {

PageCharSet setOf(const char* icu, bool mark = false) {
    return {QString::fromLatin1(icu), QString::fromLatin1(icu), mark};
}

QString decoded(const PageCharSet& set, const QByteArray& bytes) {
    const auto text = QPGlobals::DecodeIcuText(set.icuName, bytes, set.byteOrderMark);
    return text ? *text : QStringLiteral("<not valid>");
}

using handmade::Page;

}  // namespace

// The pages above are changed by a whole-page encode: the test is only as
// strong as that.
TEST(PageSplice, TheHandMadePagesHoldCodesAWholeEncodeChanges) {
    for (const Page& page : handmade::pages()) {
        const PageCharSet set = setOf(page.name);
        const QString text = decoded(set, page.bytes);
        ASSERT_NE(text, QStringLiteral("<not valid>")) << page.name;
        const PageEncoded whole = PageCharSets::encode(set, text);
        ASSERT_TRUE(whole.ok) << page.name;
        EXPECT_NE(whole.bytes, page.bytes) << page.name;
    }
}

TEST(PageSplice, AnEditChangesOnlyTheBytesOfWhatChanged) {
    for (const Page& page : handmade::pages()) {
        const PageCharSet set = setOf(page.name);
        const QString oldText = decoded(set, page.bytes);
        const qsizetype at = page.bytes.indexOf("intro.htm");

        // An ASCII change: exactly those bytes.
        QString newText = oldText;
        newText.replace(QStringLiteral("intro.htm"), QStringLiteral("brand new.htm"));
        PageEncoded out = PageSplice::splice(page.bytes, set, oldText, newText);
        ASSERT_TRUE(out.ok) << page.name;
        QByteArray expected = page.bytes;
        expected.replace(at, 5, "brand new");
        EXPECT_EQ(out.bytes, expected) << page.name;

        // Typing a Japanese or Chinese word into the link: everything
        // before and after the change stays as it was.
        newText = oldText;
        const QString word = QString::fromUtf8(page.name == QByteArray("Big5") ? "中文" : "日本");
        newText.insert(oldText.indexOf(QStringLiteral("intro.htm")) + 5, word);
        out = PageSplice::splice(page.bytes, set, oldText, newText);
        ASSERT_TRUE(out.ok) << page.name;
        EXPECT_TRUE(out.bytes.startsWith(page.bytes.left(at + 5))) << page.name;
        EXPECT_TRUE(out.bytes.endsWith(page.bytes.mid(at + 5))) << page.name;
        EXPECT_EQ(decoded(set, out.bytes), newText) << page.name;

        // Deleting the whole first paragraph keeps the rest.
        const qsizetype tagEnd = oldText.indexOf(QLatin1Char('\n')) + 1;
        const qsizetype paragraph = oldText.indexOf(QLatin1Char('\n'), tagEnd) + 1;
        newText = oldText.left(tagEnd) + oldText.mid(paragraph);
        out = PageSplice::splice(page.bytes, set, oldText, newText);
        ASSERT_TRUE(out.ok) << page.name;
        EXPECT_EQ(decoded(set, out.bytes), newText) << page.name;
        const qsizetype byteTagEnd = page.bytes.indexOf('\n') + 1;
        EXPECT_EQ(out.bytes, page.bytes.left(byteTagEnd) +
                                 page.bytes.mid(page.bytes.indexOf('\n', byteTagEnd) + 1))
            << page.name;
    }
}

TEST(PageSplice, ReplacingRangesKeepsTheBytesBetweenThem) {
    for (const Page& page : handmade::pages()) {
        const PageCharSet set = setOf(page.name);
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

// The ranges between two texts always turn one into the other; changes
// with unchanged text between them give a range each, even in a long page
// with many changes (a Replace All).
TEST(PageSplice, ChangedRangesFindEachChangeAlone) {
    QString page;
    for (int i = 0; i < 20000; ++i)
        page += QStringLiteral("<tr><td><a href=\"intro.htm\">Row %1</a></td></tr>\n").arg(i);
    QString changed = page;
    changed.replace(QStringLiteral("intro.htm"), QStringLiteral("guide/start.htm"));
    QElapsedTimer timer;
    timer.start();
    const QList<PageSplice::Range> ranges = PageSplice::changedRanges(page, changed);
    EXPECT_LT(timer.elapsed(), speedBoundMs(5000));
    EXPECT_EQ(ranges.size(), 20000);
    EXPECT_EQ(PageSplice::applied(page, ranges), changed);
    for (const PageSplice::Range& r : ranges)
        EXPECT_LE(r.length, 9);

    const std::pair<QString, QString> cases[] = {
        {"", "abc"},
        {"abc", ""},
        {"same", "same"},
        {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
         "aaaaaaaaaaaaaaaaaaaaaaaaaaXaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"},
        {"one two three four five six seven eight nine ten eleven twelve",
         "one 2 three four five six seven 8 nine ten eleven twelve thirteen"},
        {QString::fromUtf8("a\xF0\x9F\x98\x80 and more text here to find again"),
         QString::fromUtf8("a\xF0\x9F\x98\x81 and more text here to find again")},
        {"abcdefghijklmnopqrstuvwxyz", "zyxwvutsrqponmlkjihgfedcba"},
    };
    for (const auto& [from, to] : cases)
        EXPECT_EQ(PageSplice::applied(from, PageSplice::changedRanges(from, to)), to)
            << from.toStdString();
}
