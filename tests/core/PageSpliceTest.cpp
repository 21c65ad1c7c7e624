#include "core/PageSplice.h"
#include "core/TextEncoding.h"
#include "support/HandMadePages.h"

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

// The units and bytes the splice looked at while it lives.
struct ScanCount {
    ScanCount() {
        PageSplice::Scanned = [this](qint64 n) { scanned += n; };
    }
    ~ScanCount() { PageSplice::Scanned = nullptr; }
    qint64 scanned = 0;
};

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
    const ScanCount count;
    const QList<PageSplice::Range> ranges = PageSplice::changedRanges(page, changed);
    // Each change is found from close by: the texts are looked at a few times, not once a change.
    EXPECT_LE(count.scanned, 8 * (page.size() + changed.size()));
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

// Many changes in a long ISO-2022-JP page: the sets in force are read in
// one pass over the bytes, not again from the start for each change.
TEST(PageSplice, ManyChangesInAShiftedPageReadItsBytesOnce) {
    const PageCharSet set = setOf("ISO-2022-JP");
    QByteArray bytes;
    for (int i = 0; i < 4000; ++i)
        bytes += "<a href=\"intro.htm\">\x1b$B\x46\x7C\x4B\x5C\x1b(J~\x1b(B</a>\n";
    const QString oldText = decoded(set, bytes);
    QString newText = oldText;
    newText.replace(QStringLiteral("intro"), QStringLiteral("start"));
    const ScanCount count;
    const QList<PageSplice::Range> ranges = PageSplice::changedRanges(oldText, newText);
    ASSERT_EQ(ranges.size(), 4000);
    const qint64 rangesScanned = count.scanned;
    const PageEncoded out = PageSplice::replaceRanges(bytes, set, oldText, ranges);
    ASSERT_TRUE(out.ok);
    EXPECT_EQ(out.bytes, QByteArray(bytes).replace("intro", "start"));
    EXPECT_LE(count.scanned - rangesScanned, 4 * bytes.size());
}

// A cut next to a designation: the escape goes with its character, so no
// escape is written right before another (which the set forbids and which
// made the whole page be encoded anew). Every single edit keeps the page's
// own designations everywhere else.
TEST(PageSplice, EditsNextToADesignationKeepThePageAsItWas) {
    const Page& page = handmade::pages()[1];
    ASSERT_EQ(QByteArray(page.name), "ISO-2022-JP");
    const PageCharSet set = setOf(page.name);
    const QString oldText = decoded(set, page.bytes);
    const QString tail = QStringLiteral("</a>\n");
    int edits = 0;
    for (qsizetype i = oldText.indexOf(QStringLiteral("<p>")); i < oldText.size() - tail.size(); ++i) {
        const QString kinds[] = {
            QString(oldText).replace(i, 1, QString::fromUtf8("月")),
            QString(oldText).insert(i, QStringLiteral("x")),
            QString(oldText).insert(i, QString::fromUtf8("月")),
            QString(oldText).remove(i, 1),
        };
        for (const QString& newText : kinds) {
            const PageEncoded out = PageSplice::splice(page.bytes, set, oldText, newText);
            ASSERT_TRUE(out.ok);
            EXPECT_EQ(decoded(set, out.bytes), newText) << i;
            // An encode of the whole page writes neither.
            EXPECT_TRUE(out.bytes.contains("\x1b$@") && out.bytes.contains("\x1b(J"))
                << i << ": " << out.bytes.toHex(' ').toStdString();
            ++edits;
        }
    }
    EXPECT_GT(edits, 100);
    // Replacing the first kanji of a run: the bytes after it stay.
    const qsizetype kanji = oldText.indexOf(QString::fromUtf8("日"));
    const PageEncoded first = PageSplice::splice(
        page.bytes, set, oldText, QString(oldText).replace(kanji, 1, QString::fromUtf8("月")));
    ASSERT_TRUE(first.ok);
    EXPECT_TRUE(first.bytes.contains("\x1b$B\x37\x6E\x1b$@\x4B\x5C\x1b(B</p>"))
        << first.bytes.toHex(' ').toStdString();
}

// Sets the splice cannot cut: an unchanged page keeps its bytes (and says
// so, for the caller not to write it); an edit encodes the whole text.
TEST(PageSplice, UncutSetsAreEncodedWholeOnlyForARealEdit) {
    // An encode of the whole text merges the two shifted runs.
    ASSERT_NE(PageCharSets::encode(setOf("ISO-2022-KR"), decoded(setOf("ISO-2022-KR"),
                                                                 handmade::uncutPages()[1].bytes)).bytes,
              handmade::uncutPages()[1].bytes);
    for (const Page& page : handmade::uncutPages()) {
        const PageCharSet set = setOf(page.name);
        const QString text = decoded(set, page.bytes);
        ASSERT_NE(text, QStringLiteral("<not valid>")) << page.name;
        const PageEncoded same = PageSplice::splice(page.bytes, set, text, text);
        EXPECT_TRUE(same.ok && same.unchanged) << page.name;
        EXPECT_EQ(same.bytes, page.bytes) << page.name;
        // Replacing a word by itself changes nothing either.
        const qsizetype at = text.indexOf(QStringLiteral("intro"));
        const PageEncoded replaced =
            PageSplice::replaceRanges(page.bytes, set, text, {{at, 5, QStringLiteral("intro")}});
        EXPECT_TRUE(replaced.unchanged) << page.name;
        EXPECT_EQ(replaced.bytes, page.bytes) << page.name;
        const QString edited = QString(text).replace(QStringLiteral("intro"), QStringLiteral("start"));
        const PageEncoded out = PageSplice::splice(page.bytes, set, text, edited);
        ASSERT_TRUE(out.ok) << page.name;
        EXPECT_FALSE(out.unchanged) << page.name;
        EXPECT_EQ(decoded(set, out.bytes), edited) << page.name;
    }
}

// A flaw after a mark (read as U+FFFD) keeps its bytes through an edit
// elsewhere; an edit over it writes the new text there.
TEST(PageSplice, FlawsAfterAMarkKeepTheirBytes) {
    auto in = [](const char* set, const QString& text, bool mark = false) {
        return QPGlobals::EncodeIcuText(QString::fromLatin1(set), text, mark).bytes;
    };
    const QByteArray lone("\x00\xDC", 2);
    const QByteArray bytes = in("UTF-16LE", "<p>a", true) + lone + in("UTF-16LE", "b</p>\n") + "\n";
    const PageRead read = PageCharSets::read(bytes);
    ASSERT_EQ(read.set, (PageCharSet{"UTF-16", "UTF-16LE", true}));
    const QString fffd(QChar(0xFFFD));
    ASSERT_EQ(read.text, "<p>a" + fffd + "b</p>\n" + fffd);
    QString edited = read.text;
    edited.replace(QStringLiteral("<p>"), QStringLiteral("<div>"));
    PageEncoded out = PageSplice::splice(bytes, read.set, read.text, edited);
    ASSERT_TRUE(out.ok);
    EXPECT_EQ(out.bytes, in("UTF-16LE", "<div>a", true) + lone + in("UTF-16LE", "b</p>\n") + "\n");
    edited = read.text;
    edited.replace(4, 1, QStringLiteral("-"));
    out = PageSplice::splice(bytes, read.set, read.text, edited);
    ASSERT_TRUE(out.ok);
    EXPECT_EQ(out.bytes, in("UTF-16LE", "<p>a-b</p>\n", true) + "\n");
}

// Text typed right after a flaw cut short at the very end of a marked 16-
// or 32-bit page leaves the flaw's bytes as they are (its unit is made whole
// with bytes that keep it a flaw) and reads as the new text; where no such
// bytes exist the edit is refused at the flaw, never written over it.
TEST(PageSplice, TextAfterAFlawCutShortAtTheEndKeepsTheFlaw) {
    const struct {
        const char* set;
        QByteArray flaw;
        bool kept;
    } rows[] = {
        {"UTF-32LE", QByteArray("\x41\x00", 2), true},
        {"UTF-32LE", QByteArray("\x41", 1), true},
        {"UTF-32LE", QByteArray("\x41\x00\x00", 3), true},
        {"UTF-32BE", QByteArray("\x00\x00", 2), true},
        {"UTF-32BE", QByteArray("\x00", 1), true},
        {"UTF-32BE", QByteArray("\x00\x20", 2), true},
        {"UTF-32BE", QByteArray("\x00\x01", 2), false},  // any two bytes more make a character
        {"UTF-16LE", QByteArray("\x41", 1), true},
        {"UTF-16BE", QByteArray("\xD8", 1), true},
        {"UTF-16BE", QByteArray("\x00", 1), false},
    };
    for (const auto& row : rows) {
        const QString name = QString::fromLatin1(row.set);
        const QByteArray bytes = QPGlobals::EncodeIcuText(name, "<p>a</p>", true).bytes + row.flaw;
        const PageRead read = PageCharSets::read(bytes);
        ASSERT_EQ(read.text, "<p>a</p>" + QString(QChar(0xFFFD))) << row.set;
        const QString edited = read.text + QStringLiteral("x\n");
        const PageEncoded out = PageSplice::splice(bytes, read.set, read.text, edited);
        if (!row.kept) {
            EXPECT_FALSE(out.ok) << row.set << " " << row.flaw.toHex().data();
            EXPECT_TRUE(out.joinsFlaw) << row.set << " " << row.flaw.toHex().data();
            EXPECT_EQ(out.badChar, U'\uFFFD') << row.set << " " << row.flaw.toHex().data();
            continue;
        }
        ASSERT_TRUE(out.ok) << row.set;
        EXPECT_EQ(PageCharSets::read(out.bytes).text, edited) << row.set << " " << row.flaw.toHex().data();
        EXPECT_TRUE(out.bytes.startsWith(bytes)) << row.set << " " << row.flaw.toHex().data();
    }
}

// A page in UTF-8 is spliced only when its bytes read as the old text
// exactly; a text that differs anywhere (in a run of ASCII, in a character
// of several bytes, at either end) and bytes that are not well-formed give
// a result that reads as the new text all the same.
TEST(PageSplice, AUtf8PageIsSplicedOnlyWhenItsBytesReadAsTheText) {
    const PageCharSet set = setOf("UTF-8");
    const QByteArray bytes = "0123456789abcdef caf\xC3\xA9 \xF0\x9F\x98\x80 <a href=\"intro.htm\">x</a> tail";
    const QString text = QString::fromUtf8(bytes);
    const struct {
        QByteArray bytes;
        QString oldText;
        bool spliced;
    } rows[] = {
        {bytes, text, true},
        {bytes, QString(text).replace(QLatin1Char('9'), QLatin1Char('X')), false},
        {bytes, QString(text).replace(QString::fromUtf8("\xC3\xA9"), QStringLiteral("e")), false},
        {bytes, QString(text).replace(QString::fromUtf8("\xF0\x9F\x98\x80"), QString::fromUtf8("\xF0\x9F\x98\x81")),
         false},
        {bytes, text + QStringLiteral("x"), false},
        {bytes, text.chopped(1), false},
        {bytes, QStringLiteral("x") + text, false},
        {"\xC0\xAF" + bytes, QString::fromUtf8("\xC0\xAF" + bytes), false},      // overlong
        {bytes + "\xED\xA0\x80", QString::fromUtf8(bytes + "\xED\xA0\x80"), false},  // surrogate
        {bytes + "\xF0\x9F", QString::fromUtf8(bytes + "\xF0\x9F"), false},        // cut
    };
    for (const auto& row : rows) {
        const QString newText = QString(row.oldText).replace(QStringLiteral("intro.htm"), QStringLiteral("start.htm"));
        const PageEncoded out =
            PageSplice::replaceRanges(row.bytes, set, row.oldText, PageSplice::changedRanges(row.oldText, newText));
        ASSERT_TRUE(out.ok) << row.oldText.toStdString();
        EXPECT_EQ(QString::fromUtf8(out.bytes).toStdString(), newText.toStdString());
        if (row.spliced) {
            EXPECT_EQ(out.bytes, QByteArray(row.bytes).replace("intro.htm", "start.htm"));
        }
    }
}

// A page in ISO-8859-16 (a set of the program's own table) is read, spliced
// and refused as pages in ICU's sets are.
TEST(PageSplice, AnIso885916PageIsSplicedByItsTable) {
    const QByteArray bytes = "<meta charset=\"iso-8859-16\">\n<p>Bucure\xBAti \xA4</p>\n"
                             "<a href=\"intro.htm\">\xDE\xE2r\xA2</a>\n";
    const PageRead read = PageCharSets::read(bytes);
    ASSERT_EQ(read.set, (PageCharSet{"iso-8859-16", "ISO-8859-16", false}));
    ASSERT_TRUE(read.text.contains(QString::fromUtf16(u"Bucure\u0219ti \u20AC")));
    EXPECT_EQ(PageCharSets::encode(read.set, read.text).bytes, bytes);
    EXPECT_EQ(PageCharSets::utf8Form("<meta charset=\"iso-8859-16\"><p>x"), "<meta charset=\"iso-8859-16\"><p>x");
    const struct {
        QString from;
        QString to;
        QByteArray written;  // empty: refused
        int line, column;
    } rows[] = {
        {"intro.htm", QString::fromUtf16(u"\u021Bar\u0103.htm"),
         "<meta charset=\"iso-8859-16\">\n<p>Bucure\xBAti \xA4</p>\n<a href=\"\xFE" "ar\xE3.htm\">\xDE\xE2r\xA2</a>\n", 0, 0},
        {QString::fromUtf16(u"\u20AC"), QString::fromUtf16(u"\u015E"), {}, 2, 13},  // S cedilla is not in the set
        {"<p>", "<p>\xC2\xA0", "<meta charset=\"iso-8859-16\">\n<p>\xA0" "Bucure\xBAti \xA4</p>\n<a href=\"intro.htm\">\xDE\xE2r\xA2</a>\n", 0, 0},
    };
    for (const auto& row : rows) {
        const QString edited = QString(read.text).replace(row.from, row.to);
        const PageEncoded out = PageSplice::splice(bytes, read.set, read.text, edited);
        if (row.written.isEmpty()) {
            EXPECT_FALSE(out.ok) << row.to.toStdString();
            EXPECT_EQ(out.badChar, 0x015E);
            EXPECT_EQ(out.badLine, row.line);
            EXPECT_EQ(out.badColumn, row.column);
        } else {
            ASSERT_TRUE(out.ok) << row.to.toStdString();
            EXPECT_EQ(out.bytes, row.written) << row.to.toStdString();
            EXPECT_EQ(PageCharSets::read(out.bytes).text, edited);
        }
    }
}
