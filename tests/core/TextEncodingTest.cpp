/*
 * Checks how text turns into the bytes of a named character set and back, how it is escaped for
 * XML and HTML, and how Japanese bytes are recognised. The encoding calls return a CharSetText:
 * its bytes count only when ok is set, and otherwise badOffset, badChar and error describe the
 * character that stopped the work. WriteCharSetTextFile turns the same failure into a QPError. Two
 * tests go a level lower, to EncodeIcuText and DecodeIcuText. Many tests are a table of cases run
 * through one loop, so a new case is usually one more row.
 */
#include "core/QPError.h"
#include "core/TextEncoding.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <tuple>
#include <pugixml.hpp>
#include <unistd.h>

using namespace QPGlobals;

// Letter case does not matter (big5 gives Big5), and the Mac names map to the set that is really
// used. A name that is not recognised falls back to ISO-8859-1 without an error: UTF8 lacks the
// hyphen, so it ends there, and so does the empty name.
TEST(TextEncoding, CharSetNames) {
    const std::pair<const char*, const char*> cases[] = {
        {"Shift_JIS", "Shift_JIS"},      {"shift_jis", "Shift_JIS"},
        {"ISO-2022-JP", "ISO-2022-JP"},  {"EUC-JP", "EUC-JP"},
        {"Big5", "Big5"},                {"big5", "Big5"},
        {"UTF-8", "UTF-8"},              {"utf-8", "UTF-8"},
        {"UTF-16", "UTF-16"},            {"MacRoman", "macintosh"},
        {"MacJapanese", "Shift_JIS"},    {"MacKorean", "EUC-KR"},
        {"MacChineseTrad", "Big5"},      {"MacChineseSimp", "GB2312"},
        {"ISO-8859-1", "ISO-8859-1"},    {"windows-1252", "ISO-8859-1"},
        {"", "ISO-8859-1"},              {"UTF8", "ISO-8859-1"},
    };
    for (const auto& [name, converter] : cases)
        EXPECT_EQ(CharSetName(name), QString::fromLatin1(converter)) << name;
}

TEST(TextEncoding, ConvertsEveryCharSet) {
    // Each set converts a text it can hold and reads it back unchanged.
    const std::pair<const char*, QString> cases[] = {
        {"Shift_JIS", QString::fromUtf16(u"\u65e5\u672c\u8a9e\u306e\u30da\u30fc\u30b8 abc")},
        {"ISO-2022-JP", QString::fromUtf16(u"\u65e5\u672c\u8a9e abc")},
        {"EUC-JP", QString::fromUtf16(u"\u65e5\u672c\u8a9e abc")},
        {"Big5", QString::fromUtf16(u"\u4e2d\u6587 abc")},
        {"UTF-8", QString::fromUtf16(u"\u00e9\U0001F600")},
        {"UTF-16", QString::fromUtf16(u"\u00e9\U0001F600")},
        {"MacRoman", QString::fromUtf16(u"caf\u00e9 \u2020")},
        {"MacJapanese", QString::fromUtf16(u"\u65e5\u672c")},
        {"MacKorean", QString::fromUtf16(u"\ud55c\uad6d\uc5b4")},
        {"MacChineseTrad", QString::fromUtf16(u"\u4e2d\u6587")},
        {"MacChineseSimp", QString::fromUtf16(u"\u4e2d\u6587")},
        {"ISO-8859-1", QString::fromUtf16(u"caf\u00e9 \u00ff")},
    };
    // The emoji in the UTF rows takes two QChars, so those rows also cover characters beyond
    // U+FFFF. The dagger in the MacRoman row is not in ISO-8859-1, so that row fails if MacRoman
    // is treated as Latin-1.
    for (const auto& [name, text] : cases) {
        const CharSetText encoded = CharSetTextEncoding(name, text);
        // A fatal check, because the bytes of a failed conversion are not worth decoding; the
        // first set that fails ends the test.
        ASSERT_TRUE(encoded.ok) << name << encoded.error.toStdString();
        EXPECT_EQ(DecodeCharSetText(name, encoded.bytes), text) << name;
    }
}

// Fixed bytes are needed beside the round trip above, which would still pass if encoding and
// decoding shared the same mistake.
TEST(TextEncoding, KnownBytes) {
    const QString nihon = QString::fromUtf16(u"\u65e5\u672c");
    EXPECT_EQ(CharSetTextEncoding("Shift_JIS", nihon).bytes, QByteArray("\x93\xfa\x96\x7b"));
    EXPECT_EQ(CharSetTextEncoding("EUC-JP", nihon).bytes, QByteArray("\xc6\xfc\xcb\xdc"));
    // ESC $ B switches to two-byte characters and ESC ( B returns to ASCII. The pairs are the
    // EUC-JP bytes with the high bit cleared: C6 FC becomes 46 7C, which is F|, and CB DC becomes
    // 4B 5C, which is K and a backslash.
    EXPECT_EQ(CharSetTextEncoding("ISO-2022-JP", nihon).bytes, QByteArray("\x1b$BF|K\\\x1b(B"));
    EXPECT_EQ(CharSetTextEncoding("ISO-8859-1", QString::fromUtf16(u"\u00e9")).bytes,
              QByteArray("\xe9"));
    EXPECT_EQ(CharSetTextEncoding("MacRoman", QString::fromUtf16(u"\u00e9")).bytes,
              QByteArray("\x8e"));
    // The output starts with the byte order mark FF FE, then the low byte first. The explicit
    // length 4 keeps the final zero byte, where a plain C string would end.
    EXPECT_EQ(CharSetTextEncoding("UTF-16", "A").bytes, QByteArray("\xff\xfe\x41\x00", 4));
    // Empty text gets no byte order mark and no bytes but still succeeds, so a caller must test ok
    // and not whether bytes is empty.
    EXPECT_EQ(CharSetTextEncoding("UTF-8", "").bytes, QByteArray());
    EXPECT_TRUE(CharSetTextEncoding("UTF-8", "").ok);
}

TEST(TextEncoding, UnencodableCharacterIsReported) {
    struct Case {
        const char* charset;
        QString text;
        qsizetype offset;
        // The whole code point, so the pair for the emoji is reported as 0x1F600. A lone surrogate
        // is reported as its own value, even for UTF-8.
        char32_t character;
    };
    const Case cases[] = {
        {"ISO-8859-1", QString::fromUtf16(u"price \u20ac 5"), 6, 0x20AC},
        {"", QString::fromUtf16(u"\u65e5"), 0, 0x65E5},
        {"Shift_JIS", QString::fromUtf16(u"\u65e5\u672c \u00e9"), 3, 0xE9},
        {"Shift_JIS", QString::fromUtf16(u"ab\U0001F600"), 2, 0x1F600},
        {"Big5", QString::fromUtf16(u"x\ud55c"), 1, 0xD55C},
        {"UTF-8", QString("a") + QChar(0xD800) + "b", 1, 0xD800},
    };
    for (const Case& c : cases) {
        const CharSetText encoded = CharSetTextEncoding(c.charset, c.text);
        EXPECT_FALSE(encoded.ok) << c.charset;
        // A refusal gives no partial output: for Big5 even the x before the Korean character is
        // withheld.
        EXPECT_TRUE(encoded.bytes.isEmpty());
        EXPECT_EQ(encoded.badOffset, c.offset) << c.charset;
        EXPECT_EQ(encoded.badChar, c.character) << c.charset;
        EXPECT_TRUE(encoded.error.contains(QString::number(uint(c.character), 16).toUpper()))
            << encoded.error.toStdString();
    }
}

// In this mode a missing character becomes a decimal reference, so 0x20AC is written as &#8364;
// and the call succeeds. Characters the set does hold keep their own bytes, such as \xe9 in the
// Latin-1 row.
TEST(TextEncoding, UnencodableCharacterAsCharacterReference) {
    const std::tuple<const char*, QString, QByteArray> cases[] = {
        {"ISO-8859-1", QString::fromUtf16(u"Fixture \u20ac Help \u00e9"), "Fixture &#8364; Help \xe9"},
        {"Shift_JIS", QString::fromUtf16(u"\u65e5 \u00e9 \U0001F600"), "\x93\xfa &#233; &#128512;"},
        {"ISO-2022-JP", QString::fromUtf16(u"\u65e5\u00e9\u65e5"), "\x1b$BF|\x1b(B&#233;\x1b$BF|\x1b(B"},
        {"UTF-8", QString::fromUtf16(u"\u20ac"), "\xe2\x82\xac"},
    };
    // In the ISO-2022-JP row the reference is ASCII, so the encoder has to leave two-byte mode
    // before it and enter it again after it. Without the escapes a reader would take &#233; for
    // pairs of Japanese bytes.
    for (const auto& [charset, text, bytes] : cases) {
        const CharSetText encoded = CharSetTextEncoding(charset, text, Unmappable::CharacterReference);
        EXPECT_TRUE(encoded.ok) << charset;
        EXPECT_EQ(encoded.bytes, bytes) << charset;
    }
}

TEST(TextEncoding, WriteCharSetTextFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath("page.html");
    const QString text = QString::fromUtf16(u"<p>\u65e5\u672c</p>\n");
    WriteCharSetTextFile(path, "Shift_JIS", text);
    EXPECT_EQ(testfiles::read(path), QByteArray("<p>\x93\xfa\x96\x7b</p>\n"));
    // Nothing is written when the set cannot hold the text.
    const QString other = dir.filePath("other.html");
    EXPECT_THROW(WriteCharSetTextFile(other, "ISO-8859-1", text), QPError);
    EXPECT_FALSE(QFileInfo::exists(other));
    // A missing parent folder is not created; the write fails with the same exception type as a
    // conversion.
    EXPECT_THROW(WriteCharSetTextFile(dir.filePath("no/such/folder.html"), "UTF-8", "x"), QPError);

    // An atomic write replaces the file whole, or leaves the old one.
    WriteCharSetTextFile(path, "UTF-8", text, WriteMode::Atomic);
    EXPECT_EQ(QString::fromUtf8(testfiles::read(path)), text);
    // The path already holds the UTF-8 text, so reading it back unchanged below shows that the
    // failed write never touched the old file.
    EXPECT_THROW(WriteCharSetTextFile(path, "EUC-KR-nope-ISO-8859-1", text, WriteMode::Atomic),
                 QPError);
    EXPECT_EQ(QString::fromUtf8(testfiles::read(path)), text);
}

TEST(TextEncoding, JapaneseGuess) {
    const QString nihongo = QString::fromUtf16(u"\u65e5\u672c\u8a9e\u306e\u30d5\u30a1\u30a4\u30eb");
    const QByteArray sjis = CharSetTextEncoding("Shift_JIS", nihongo).bytes;
    const QByteArray euc = CharSetTextEncoding("EUC-JP", nihongo).bytes;
    const QByteArray jis = CharSetTextEncoding("ISO-2022-JP", nihongo).bytes;
    EXPECT_EQ(GuessJapaneseEncoding(sjis), "Shift_JIS");
    EXPECT_EQ(GuessJapaneseEncoding(euc), "EUC-JP");
    EXPECT_EQ(GuessJapaneseEncoding(jis), "ISO-2022-JP");
    // An empty answer means not recognised. Plain ASCII also gives it, since such bytes read the
    // same in the Japanese sets and carry no evidence.
    EXPECT_EQ(GuessJapaneseEncoding(nihongo.toUtf8()), "");
    EXPECT_EQ(GuessJapaneseEncoding("index.html"), "");
    EXPECT_EQ(GuessJapaneseEncoding(""), "");
    // 0xE9 can begin a two-byte character in Shift_JIS and EUC-JP, but neither the space nor the
    // dot that follows it can be a second byte.
    EXPECT_EQ(GuessJapaneseEncoding("caf\xe9 ol\xe9.html"), "");  // Latin-1, not Japanese

    // Neither call is told the set: both have to guess it from the bytes, so a wrong guess shows
    // up here as wrong text.
    for (const QByteArray& bytes : {sjis, euc, jis}) {
        EXPECT_EQ(ConvertToUTF8(bytes), nihongo);
        EXPECT_EQ(QPFilenameEncoding(bytes), nihongo);
    }
    // Not recognised: read as UTF-8, the bytes unchanged.
    const QByteArray utf8 = QString::fromUtf16(u"caf\u00e9 page.html").toUtf8();
    EXPECT_EQ(ConvertToUTF8(utf8).toUtf8(), utf8);
    EXPECT_EQ(QPFilenameEncoding(utf8).toUtf8(), utf8);
    EXPECT_EQ(QPFilenameEncoding(QStringLiteral("a b.html")), "a b.html");
}

// Names as Qt lists them are guessed on their bytes: an ISO-2022-JP name
// (ASCII with escapes to Qt) reads in Japanese; a UTF-8 one stays as it is.
TEST(TextEncoding, ListedFileNamesAreGuessedOnTheirBytes) {
    const QString nihongo = QString::fromUtf16(u"\u65e5\u672c\u8a9e");
    const QByteArray jis = CharSetTextEncoding("ISO-2022-JP", nihongo).bytes + ".html";
    // The 2 keeps this name different from the decoded form of the other one, so the checks below
    // cannot mix them up.
    const QString utf8Name = nihongo + "2.html";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const QByteArray& name : {jis, utf8Name.toUtf8()}) {
        const QByteArray path = QFile::encodeName(dir.path()) + '/' + name;
        // The file is made with the system call because QFile takes a QString and would encode the
        // name itself; here the exact bytes have to reach the disk.
        const int fd = ::open(path.constData(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    const QStringList listed = QDir(dir.path()).entryList(QDir::Files, QDir::Name);
    // Must be fatal: the next line reads both entries by index.
    ASSERT_EQ(listed.size(), 2);
    // The name is picked by its leading escape character, so the test does not depend on how the
    // two names sort.
    const QString jisName = listed.at(0).startsWith(QChar(0x1b)) ? listed.at(0) : listed.at(1);
    EXPECT_EQ(QPFilenameEncoding(jisName), nihongo + ".html");
    EXPECT_EQ(ConvertToUTF8(jisName), nihongo + ".html");
    EXPECT_EQ(QPFilenameEncoding(utf8Name), utf8Name);
    EXPECT_EQ(ConvertToUTF8(utf8Name), utf8Name);
    // The listed name itself still reaches the file.
    EXPECT_TRUE(QFileInfo(dir.filePath(jisName)).isFile());
}

// Input counts as plain text and not as markup, so an existing &amp; is escaped once more. The
// apostrophe stays, which is fine inside double quotes. The control character is dropped because
// XML 1.0 cannot hold it, while the tab is kept.
TEST(TextEncoding, ConvertCharXML) {
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"a < b & \"c\"", u"a &lt; b &amp; &quot;c&quot;"},
        {u"&amp;", u"&amp;amp;"},
        {u"it's > x", u"it's &gt; x"},
        {u"bell\x07tab\tend", u"belltab\tend"},
        {u"\U0001F600", u"\U0001F600"},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(ConvertCharXML(QString::fromUtf16(input)), QString::fromUtf16(expected));

    // Any value gives a well-formed attribute.
    QString all;
    for (char16_t c = 0; c < 0x100; ++c)
        all += QChar(c);
    // A lone surrogate and a noncharacter join the first 256 values. XML allows neither, so
    // leaving them in would spoil the document.
    all += QChar(0xDC00);
    all += QChar(0xFFFF);
    const QByteArray doc = "<p v=\"" + ConvertCharXML(all).toUtf8() + "\"/>";
    pugi::xml_document parsed;
    EXPECT_TRUE(parsed.load_buffer(doc.constData(), size_t(doc.size())));
}

// ASCII passes through untouched, including < and &, so this does not replace ConvertCharXML.
// Other characters become a named entity where one is used, else a decimal reference: U+0100 gives
// &#256;.
TEST(TextEncoding, ConvertSpChar) {
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"plain ASCII 123 <&>\"'", u"plain ASCII 123 <&>\"'"},
        {u"caf\u00e9", u"caf&eacute;"},
        {u"\u00a0\u00a9\u00ff", u"&nbsp;&copy;&yuml;"},
        {u"\u2014\u20ac\u2122\u03a9\u0152", u"&mdash;&euro;&trade;&Omega;&OElig;"},
        {u"\u65e5\u672c", u"&#26085;&#26412;"},
        {u"\U0001F600", u"&#128512;"},
        {u"\u0100", u"&#256;"},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(ConvertSpChar(QString::fromUtf16(input)), QString::fromUtf16(expected));
    // A lone surrogate becomes U+FFFD, which is 65533. The encoder's reference mode differs: it
    // writes the surrogate's own number, as the ISO-8859-16 test shows.
    EXPECT_EQ(ConvertSpChar(QString(QChar(0xD800))), "&#65533;");
    // The result is plain ASCII, so it encodes in any of the sets.
    EXPECT_TRUE(CharSetTextEncoding("ISO-8859-1",
                                    ConvertSpChar(QString::fromUtf16(u"\u65e5\u00e9\U0001F600")))
                    .ok);
}

// Characters Unicode calls default-ignorable are never dropped: a set that
// holds one writes it, any other set refuses the text (or writes a
// reference in HTML output).
TEST(TextEncoding, DefaultIgnorableCharactersAreNeverDropped) {
    const char32_t characters[] = {0x200B, 0x200D, 0xFEFF, 0xFE00, 0xFE0F,
                                   0xE0041, 0x2068, 0x00AD};
    const char* sets[] = {"ISO-8859-1", "windows-1252", "Shift_JIS",
                          "EUC-JP",     "ISO-2022-JP",  "Big5"};
    // Six sets times eight characters give 48 pairs. The final check wants at least 40 refusals,
    // so the refusing branch cannot quietly stop being exercised.
    int refused = 0;
    for (const char* set : sets) {
        for (const char32_t c : characters) {
            // The letters on both sides make a dropped character visible, since the text would
            // come back as AB, and they fix the expected offset at 1.
            const QString text = QStringLiteral("A") + QString::fromUcs4(&c, 1) + QStringLiteral("B");
            const std::string what = std::string(set) + " U+" + QString::number(uint(c), 16).toStdString();
            const CharSetText encoded = EncodeIcuText(QString::fromLatin1(set), text);
            if (encoded.ok) {
                // A failed decode has no value; the question mark turns it into an ordinary
                // mismatch.
                EXPECT_EQ(DecodeIcuText(QString::fromLatin1(set), encoded.bytes).value_or("?"), text)
                    << what;
            } else {
                ++refused;
                EXPECT_EQ(encoded.badOffset, 1) << what;
                EXPECT_EQ(encoded.badChar, c) << what;
                EXPECT_TRUE(encoded.bytes.isEmpty()) << what;
            }
            const CharSetText html =
                EncodeIcuText(QString::fromLatin1(set), text, false, Unmappable::CharacterReference);
            ASSERT_TRUE(html.ok) << what;
            // When plain encoding succeeded, the set holds the character and no reference is
            // expected.
            if (!encoded.ok) {
                EXPECT_TRUE(html.bytes.contains("&#" + QByteArray::number(uint(c)) + ";")) << what;
            }
        }
    }
    // Most of them are in none of these sets.
    EXPECT_GE(refused, 40);
}

// ISO-8859-16, which browsers read and ICU has no converter for: every byte
// reads as the Encoding Standard's table has it (ASCII, then the C1
// controls, then the table below), and the text writes back to the same
// bytes; a character the set lacks is reported as for any other set.
TEST(TextEncoding, Iso885916ReadsAndWritesEveryByteAsTheStandardsTable) {
    // One entry for each byte from 0xA0 to 0xFF, twelve rows of eight, indexed by the byte minus
    // 0xA0. Byte 0xBA is index 26 and so reads as U+0219.
    const char16_t upper[] =
        u"\u00A0\u0104\u0105\u0141\u20AC\u201E\u0160\u00A7"
        u"\u0161\u00A9\u0218\u00AB\u0179\u00AD\u017A\u017B"
        u"\u00B0\u00B1\u010C\u0142\u017D\u201D\u00B6\u00B7"
        u"\u017E\u010D\u0219\u00BB\u0152\u0153\u0178\u017C"
        u"\u00C0\u00C1\u00C2\u0102\u00C4\u0106\u00C6\u00C7"
        u"\u00C8\u00C9\u00CA\u00CB\u00CC\u00CD\u00CE\u00CF"
        u"\u0110\u0143\u00D2\u00D3\u00D4\u0150\u00D6\u015A"
        u"\u0170\u00D9\u00DA\u00DB\u00DC\u0118\u021A\u00DF"
        u"\u00E0\u00E1\u00E2\u0103\u00E4\u0107\u00E6\u00E7"
        u"\u00E8\u00E9\u00EA\u00EB\u00EC\u00ED\u00EE\u00EF"
        u"\u0111\u0144\u00F2\u00F3\u00F4\u0151\u00F6\u015B"
        u"\u0171\u00F9\u00FA\u00FB\u00FC\u0119\u021B\u00FF";
    QByteArray all;
    QString expected;
    for (int b = 0; b < 256; ++b) {
        all += char(b);
        expected += QChar(b < 0xA0 ? char16_t(b) : upper[b - 0xA0]);
    }
    const std::optional<QString> text = DecodeIcuText("ISO-8859-16", all);
    ASSERT_TRUE(text);
    // One character per byte is required before the loop below indexes the text.
    ASSERT_EQ(text->size(), 256);
    for (int b = 0; b < 256; ++b)
        EXPECT_EQ(text->at(b).unicode(), expected.at(b).unicode()) << "byte " << b;
    const CharSetText back = EncodeIcuText("iso-8859-16", expected);
    ASSERT_TRUE(back.ok);
    EXPECT_EQ(back.bytes, all);
    // A mark the set cannot hold is left out.
    EXPECT_EQ(EncodeIcuText("ISO-8859-16", "x", true).bytes, "x");

    const struct {
        QString text;
        qsizetype badOffset;
        char32_t badChar;
        QByteArray referenced;  // written with references
    } refused[] = {
        {QString::fromUtf16(u"Ro\u0219u \u015Ei"), 5, 0x015E, "Ro\xBAu &#350;i"},  // S cedilla: the comma form only
        {QString::fromUtf16(u"a\U0001F600b"), 1, 0x1F600, "a&#128512;b"},
        {QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b"), 1, 0xD800, "a&#55296;b"},
        {QString::fromUtf16(u"\u00A4"), 0, 0xA4, "&#164;"},  // the currency sign 0xA4 is in Latin-1
    };
    // Each row is encoded twice: first it must be refused with the right position, then written
    // with references. In the first row U+0219 has a byte, 0xBA, while U+015E at index 5 has none
    // and becomes &#350;.
    for (const auto& row : refused) {
        const CharSetText bad = EncodeIcuText("ISO-8859-16", row.text);
        EXPECT_FALSE(bad.ok) << row.text.toStdString();
        EXPECT_TRUE(bad.bytes.isEmpty());
        EXPECT_EQ(bad.badOffset, row.badOffset) << row.text.toStdString();
        EXPECT_EQ(bad.badChar, row.badChar) << row.text.toStdString();
        EXPECT_TRUE(bad.error.contains("cannot be written in the character set ISO-8859-16"));
        const CharSetText html =
            EncodeIcuText("ISO-8859-16", row.text, false, Unmappable::CharacterReference);
        ASSERT_TRUE(html.ok);
        EXPECT_EQ(html.bytes, row.referenced) << row.text.toStdString();
    }
}
