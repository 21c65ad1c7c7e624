// Tagged pages with flaws in each set the page reader knows, read as the
// engine reads the same file from disk, then edited and saved: the flaws
// keep their bytes, the page keeps its set, and a character the set lacks
// is refused. Every sequence of each multi-byte set, and pages with NUL
// bytes, read as the engine reads them.
#include "core/PageCharSet.h"
#include "core/PageSplice.h"
#include "core/TextEncoding.h"
#include "support/EnginePages.h"
#include "support/TestFiles.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QUrl>
#include <QWebEngineProfile>
#include <gtest/gtest.h>

#include <cctype>
#include <initializer_list>
#include <ostream>
#include <string>

namespace {

using enginepages::js;
using enginepages::open;

struct FlawRow {
    const char* label;  // in the page's tag; null for a page without one
    const char* icu;    // the set the reader takes
    QByteArray bytes;   // text of the set with flaws among it
};

void PrintTo(const FlawRow& row, std::ostream* out) {
    *out << (row.label ? row.label : "no tag") << " (" << row.icu << ")";
}

QByteArray highBytes() {
    QByteArray out;
    for (int c = 0x80; c <= 0xFF; ++c)
        out += char(c);
    return out;
}

// Single-byte sets hold their flaws among all 128 high bytes (bytes the set
// leaves undefined); ISO-8859-16 is left out, the engine does not know it.
QList<FlawRow> rows() {
    QList<FlawRow> out;
    for (const char* set : {"IBM866",       "ISO-8859-2",   "ISO-8859-3",   "ISO-8859-4",   "ISO-8859-5",
                            "ISO-8859-6",   "ISO-8859-7",   "ISO-8859-8",   "ISO-8859-8-I", "ISO-8859-10",
                            "ISO-8859-13",  "ISO-8859-14",  "ISO-8859-15",  "KOI8-R",       "KOI8-U",
                            "macintosh",    "windows-874",  "windows-1250", "windows-1251", "windows-1252",
                            "windows-1253", "windows-1254", "windows-1255", "windows-1256", "windows-1257",
                            "windows-1258", "x-mac-cyrillic"})
        out << FlawRow{set, set, highBytes()};
    const QByteArray nihongoSjis = "\x93\xfa\x96\x7b\x8c\xea";  // 日本語
    const QByteArray nihongoEuc = "\xc6\xfc\xcb\xdc\xb8\xec";
    const QByteArray nihongoJis = "\x1b$BF|K\\8l\x1b(B";
    out << FlawRow{"utf-8", "UTF-8", "caf\xc3\xa9 \xff \xe2\x82( \xed\xa0\x80 \xc0\xaf \xf0\x9f\x98\x80 \xf0\x9f\x98"};
    out << FlawRow{"gbk", "GBK", "\xc4\xe3\xba\xc3 \x81( \x81\x7f \x81\x30\x81\x30 \xff \x80"};
    out << FlawRow{"gb18030", "gb18030", "\xc4\xe3\xba\xc3 \x80 \x81\x30\x81( \x84\x31\xa5\x30 \xe3\x32\x9a\x36 \xff"};
    out << FlawRow{"big5", "Big5", "\xa4\xa4\xa4\xe5 \xa1( \xa1\x7f \xa1\x3f \x87\x40 \x80 \xff"};
    out << FlawRow{"big5-hkscs", "Big5-HKSCS", "\xa4\xa4\x9d\xef \xa1( \xa1\x7f \x87\x40 \x80 \xff"};
    out << FlawRow{"euc-jp", "EUC-JP", nihongoEuc + " \xff \xa1( \x8f\xa2( \x8e( \x8f\xa1\xa1 \xa9\xa1"};
    out << FlawRow{"shift_jis", "windows-31j", nihongoSjis + " \x81\x7f \x81( \xa0 \x80 \xfd \x85\x40 \x81\xad \x81 \xff"};
    out << FlawRow{"euc-kr", "EUC-KR", "\xc7\xd1\xb1\xb9 \xa2\xe8 \xad\xa1 \x8c\x63 \x81\x41 \xa0 \xff"};
    // An SO byte, unknown and cut escapes, a flaw in double-byte mode, an
    // escape right after another, an unassigned pair.
    const QByteArray jisFlaws = nihongoJis + " \x0e \x0f \x1b(Z \x1b$ \x1b$B$3\x0e\x1b(B \x1b$(Dab\x1b(B "
                                             "\x1b$B\x1b(B \x1b$B\x75\x21\x1b(B";
    out << FlawRow{"iso-2022-jp", "ISO-2022-JP", jisFlaws + " \xa4"};
    // Without a tag the engine's detector takes a page for ISO-2022-JP by its
    // escapes when it has few flaws.
    out << FlawRow{nullptr, "ISO-2022-JP", nihongoJis + " \x0e " + nihongoJis + " \x1b(Z"};
    return out;
}

QString between(const QString& text, const QString& open, const QString& close) {
    const qsizetype start = text.indexOf(open);
    if (start < 0)
        return {};
    const qsizetype from = start + open.size();
    return text.mid(from, text.indexOf(close, from) - from);
}

class FlawedPageRowTest : public ::testing::TestWithParam<FlawRow> {
protected:
    // What the engine shows of a file from disk: the flawed text and the
    // edited paragraph.
    QJsonArray shownFromDisk(const QString& path) {
        auto page = open(&plain, QUrl::fromLocalFile(path));
        if (!page)
            return {};
        return QJsonDocument::fromJson(js(*page, "JSON.stringify([document.getElementById('x').value,"
                                                 " document.getElementById('b').textContent])")
                                           .toUtf8())
            .array();
    }

    QTemporaryDir tmp;
    QWebEngineProfile plain;
};

TEST_P(FlawedPageRowTest, IsReadAsTheEngineReadsItAndSavedWithEveryByteOutsideTheEditKept) {
    const FlawRow& row = GetParam();
    const QByteArray tag = row.label ? "<meta charset=\"" + QByteArray(row.label) + "\">" : QByteArray();
    const QByteArray bytes = "<!doctype html><html><head>" + tag + "<title>t</title></head><body>"
                             "<textarea id=x>A" + row.bytes + "|Z</textarea><p id=b>word</p></body></html>\n";
    const QString path = tmp.filePath("page.html");
    ASSERT_TRUE(testfiles::write(path, bytes));

    const PageRead read = PageCharSets::read(bytes);
    EXPECT_EQ(read.set.icuName, row.icu);
    EXPECT_TRUE(read.set.confirmed);
    const QString flawed = between(read.text, "<textarea id=x>", "</textarea>");
    const QJsonArray disk = shownFromDisk(path);
    ASSERT_EQ(disk.size(), 2);
    EXPECT_EQ(flawed, disk[0].toString());
    EXPECT_EQ(disk[1].toString(), "word");

    // Typed after "word": a character of the set from the page's own text.
    QString typed;
    for (const QChar c : flawed)
        if (c.unicode() >= 0xA0 && c != QChar(0xFFFD) && !c.isSurrogate()) {
            typed = c;
            break;
        }
    ASSERT_FALSE(typed.isEmpty());
    QString edited = read.text;
    edited.replace("word</p>", "word" + typed + "</p>");
    const PageEncoded saved = PageSplice::splice(bytes, read.set, read.text, edited);
    ASSERT_TRUE(saved.ok) << std::hex << uint(saved.badChar) << " " << saved.badColumn;
    const qsizetype cut = bytes.indexOf("word</p>") + 4;
    const qsizetype after = bytes.size() - cut;
    ASSERT_GT(saved.bytes.size(), bytes.size());
    EXPECT_EQ(saved.bytes.left(cut), bytes.left(cut));
    EXPECT_EQ(saved.bytes.right(after), bytes.right(after));
    EXPECT_EQ(PageCharSets::read(saved.bytes).text, edited);
    ASSERT_TRUE(testfiles::write(path, saved.bytes));
    const QJsonArray savedDisk = shownFromDisk(path);
    ASSERT_EQ(savedDisk.size(), 2);
    EXPECT_EQ(savedDisk[0].toString(), disk[0].toString());
    EXPECT_EQ(savedDisk[1].toString(), "word" + typed);

    // A character the set lacks is refused and named, as in any page of the set.
    const char32_t hwair = U'\U00010348';
    QString lacking = read.text;
    lacking.replace("word</p>", "wo" + QString::fromUcs4(&hwair, 1) + "rd</p>");
    const PageEncoded refused = PageSplice::splice(bytes, read.set, read.text, lacking);
    if (QByteArray(row.icu) == "UTF-8" || QByteArray(row.icu) == "gb18030") {
        EXPECT_TRUE(refused.ok);
    } else {
        EXPECT_FALSE(refused.ok);
        EXPECT_EQ(refused.badChar, hwair);
        EXPECT_EQ(refused.badLine, 1);
        EXPECT_EQ(refused.badColumn, PageCharSets::columnAt(lacking, lacking.indexOf("rd</p>") - 2));
    }
}

INSTANTIATE_TEST_SUITE_P(Sets, FlawedPageRowTest, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<FlawRow>& info) {
                             std::string name = info.param.label ? info.param.label : "untagged_" + std::string(info.param.icu);
                             for (char& c : name)
                                 if (!std::isalnum(uchar(c)))
                                     c = '_';
                             return name;
                         });

// Pages with NUL bytes: read as UTF-16 without a mark where the engine
// reads them so from disk (a start of "<?x" in 16-bit units), otherwise in
// the set of their other bytes, unconfirmed, so that the user is asked
// before anything is written in it.
struct NulRow {
    const char* what;
    QByteArray bytes;
    const char* wide;  // the 16-bit form the page is read in; null for none
};

void PrintTo(const NulRow& row, std::ostream* out) {
    *out << row.what;
}

QList<NulRow> nulRows() {
    const auto in = [](const char* set, const QString& text) {
        return QPGlobals::EncodeIcuText(QString::fromLatin1(set), text).bytes;
    };
    const QString latin = "<html><head><title>t</title></head><body><p>Hello, this is a page of text.</p></body></html>\n";
    const QString cjk = QString::fromUtf8("\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE6\x96\x87").repeated(40);
    const QString cjkPage = "<html><body><p>" + cjk + "</p></body></html>\n";
    const QString xml = "<?xml version=\"1.0\"?>\n";
    return {
        {"text with a few NULs", QByteArray("abc\0def\0\n<p>x</p>\n", 18), nullptr},
        {"one NUL in a page", QByteArray("<p>a\0b</p>\n", 11), nullptr},
        {"NULs in pairs", QByteArray("ab\0\0cd\0\0\n<p>x</p>\n", 18), nullptr},
        {"binary", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\x01\0\0\0\x01\0\x08\x06\0\0\0\x1f\x15\xc4\x89", 33), nullptr},
        {"UTF-16LE Latin page", in("UTF-16LE", latin), nullptr},
        {"UTF-16BE Latin page", in("UTF-16BE", latin), nullptr},
        {"UTF-16LE CJK page", in("UTF-16LE", cjkPage), nullptr},
        {"UTF-16BE CJK page", in("UTF-16BE", cjkPage), nullptr},
        {"UTF-32LE page", in("UTF-32LE", cjkPage), nullptr},
        {"UTF-32LE page with a declaration", in("UTF-32LE", xml + latin), nullptr},
        {"UTF-16LE with a blank before the declaration", in("UTF-16LE", " " + xml + latin), nullptr},
        {"UTF-16LE starting <?", in("UTF-16LE", "<?p " + latin), nullptr},
        {"UTF-16LE with a declaration", in("UTF-16LE", xml + latin), "UTF-16LE"},
        {"UTF-16BE with a declaration", in("UTF-16BE", xml + latin), "UTF-16BE"},
        {"UTF-16LE CJK with a declaration", in("UTF-16LE", xml + cjkPage), "UTF-16LE"},
        {"UTF-16LE with another instruction", in("UTF-16LE", "<?xyz?>" + latin), "UTF-16LE"},
        {"UTF-16BE with a declaration and an odd byte", in("UTF-16BE", xml + latin) + "A", "UTF-16BE"},
    };
}

class NulPageTest : public ::testing::TestWithParam<NulRow> {};

TEST_P(NulPageTest, IsReadAsUtf16OnlyWhereTheEngineReadsItSo) {
    const NulRow& row = GetParam();
    QTemporaryDir tmp;
    const QString path = tmp.filePath("page.html");
    ASSERT_TRUE(testfiles::write(path, row.bytes));
    QWebEngineProfile plain;
    auto page = open(&plain, QUrl::fromLocalFile(path));
    ASSERT_TRUE(page);
    const QString engineSet = js(*page, "document.characterSet");

    const PageRead read = PageCharSets::read(row.bytes);
    if (row.wide) {
        EXPECT_EQ(engineSet, row.wide);
        EXPECT_EQ(read.set, (PageCharSet{row.wide, row.wide, false, true}));
        EXPECT_EQ(js(*page, "document.querySelector('p').textContent"), between(read.text, "<p>", "</p>"));
        const PageEncoded same = PageSplice::splice(row.bytes, read.set, read.text, read.text);
        ASSERT_TRUE(same.ok);
        EXPECT_EQ(same.bytes, row.bytes);
    } else {
        EXPECT_FALSE(engineSet.startsWith("UTF-16")) << engineSet.toStdString();
        EXPECT_FALSE(read.set.icuName.startsWith("UTF-16") || read.set.icuName.startsWith("UTF-32"))
            << read.set.icuName.toStdString();
        // Asked before it is opened, and never written without that.
        EXPECT_FALSE(read.set.confirmed);
        EXPECT_TRUE(PageSplice::splice(row.bytes, read.set, read.text, read.text).unconfirmed);
        // Every byte is a character of the text: nothing is lost on the way.
        EXPECT_EQ(read.text.count(QChar(0)), row.bytes.count('\0'));
    }
}

INSTANTIATE_TEST_SUITE_P(Pages, NulPageTest, ::testing::ValuesIn(nulRows()),
                         [](const ::testing::TestParamInfo<NulRow>& info) {
                             std::string name = info.param.what;
                             for (char& c : name)
                                 if (!std::isalnum(uchar(c)))
                                     c = '_';
                             return name;
                         });

// Every sequence a multi-byte set can meet, valid or not, one a line: each
// lead byte before each second byte (but those that end a line or start
// markup), alone, and in the three- and four-byte forms. The reader shows
// each line as the engine does from disk.
struct SweepRow {
    const char* label;
    const char* icu;
};

void PrintTo(const SweepRow& row, std::ostream* out) {
    *out << row.label;
}

QByteArray of(std::initializer_list<int> bytes) {
    QByteArray out;
    for (const int b : bytes)
        out += char(b);
    return out;
}

QList<QByteArray> sequences(const QByteArray& label) {
    QList<QByteArray> out;
    for (int a = 0x80; a <= 0xFF; ++a) {
        for (int b = 0x01; b <= 0xFF; ++b)
            if (b != '\n' && b != '\r' && b != '&' && b != '<')
                out << of({a, b});
        out << QByteArray(1, char(a));
    }
    if (label == "euc-jp")
        for (int b = 0xA1; b <= 0xFE; ++b)
            for (int c : {0x20, 0x41, 0x80, 0xA0, 0xA1, 0xB0, 0xFE, 0xFF})
                out << of({0x8F, b, c});
    if (label == "gb18030" || label == "gbk")
        for (int a : {0x81, 0x84, 0x85, 0x8F, 0x90, 0xE3, 0xE4, 0xFD, 0xFE})
            for (int b : {0x30, 0x31, 0x39})
                for (int c : {0x20, 0x41, 0x80, 0x81, 0x8A, 0xA5, 0xFE, 0xFF})
                    for (int d : {0x20, 0x30, 0x35, 0x39, 0x41})
                        out << of({a, b, c, d});
    return out;
}

class SequenceSweepTest : public ::testing::TestWithParam<SweepRow> {};

TEST_P(SequenceSweepTest, EverySequenceReadsAsTheEngineShowsIt) {
    const SweepRow& row = GetParam();
    const QList<QByteArray> items = sequences(row.label);
    QByteArray body;
    for (const QByteArray& item : items)
        body += item + '\n';
    const QByteArray bytes = "<!doctype html><html><head><meta charset=\"" + QByteArray(row.label) +
                             "\"><title>t</title></head><body><textarea id=x>\n" + body + "</textarea></body></html>\n";
    QTemporaryDir tmp;
    const QString path = tmp.filePath("page.html");
    ASSERT_TRUE(testfiles::write(path, bytes));
    QWebEngineProfile plain;
    auto page = open(&plain, QUrl::fromLocalFile(path));
    ASSERT_TRUE(page);
    const QStringList shown = js(*page, "document.getElementById('x').value").split('\n');

    const PageRead read = PageCharSets::read(bytes);
    EXPECT_EQ(read.set.icuName, row.icu);
    const QStringList mine = between(read.text, "<textarea id=x>\n", "</textarea>").split('\n');
    ASSERT_EQ(mine.size(), items.size() + 1);
    ASSERT_EQ(shown.size(), items.size() + 1);
    const auto units = [](const QString& text) {
        QString out;
        for (const QChar c : text)
            out += QString::asprintf("U+%04X ", c.unicode());
        return out.toStdString();
    };
    int differing = 0;
    for (qsizetype i = 0; i < items.size(); ++i)
        if (mine[i] != shown[i] && ++differing <= 10)
            ADD_FAILURE() << items[i].toHex(' ').toStdString() << ": the engine shows " << units(shown[i])
                          << "the reader " << units(mine[i]);
    EXPECT_EQ(differing, 0) << "of " << items.size() << " sequences";
}

INSTANTIATE_TEST_SUITE_P(Sets, SequenceSweepTest,
                         ::testing::Values(SweepRow{"shift_jis", "windows-31j"}, SweepRow{"euc-jp", "EUC-JP"},
                                           SweepRow{"gbk", "GBK"}, SweepRow{"gb18030", "gb18030"},
                                           SweepRow{"big5", "Big5"}, SweepRow{"big5-hkscs", "Big5-HKSCS"},
                                           SweepRow{"euc-kr", "EUC-KR"}),
                         [](const ::testing::TestParamInfo<SweepRow>& info) {
                             std::string name = info.param.label;
                             for (char& c : name)
                                 if (!std::isalnum(uchar(c)))
                                     c = '_';
                             return name;
                         });

}  // namespace
