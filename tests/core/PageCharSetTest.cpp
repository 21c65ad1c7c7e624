/*
 * Checks how the bytes of a page become text and go back to bytes: PageCharSets::read picks a set
 * from the mark, the tag or a guess, encode writes text in that set, and PageSplice writes an
 * edited page while keeping the bytes the edit leaves alone. The set that read returns carries
 * what the way back needs, including byte order and mark, so the usual check is read, then write
 * with the same set, then compare with the first bytes. Tag lookup and tag rewriting are tested on
 * tables of small pages. Flawed pages go through PageSplice instead of encode, because encoding
 * the text would write a replacement character over the flaw's own bytes. The tests share no state
 * beyond two small helpers.
 */
#include "core/PageCharSet.h"
#include "core/PageSplice.h"
#include "core/TextEncoding.h"

#include <QStringDecoder>
#include <gtest/gtest.h>

namespace {

// Takes raw bytes, not text, so a body can hold bytes that are invalid in the set the tag names.
// The tag is the http-equiv form and stands well inside the first 1,024 bytes, so the lookup finds
// it as long as the page is in a set that keeps ASCII as it is.
QByteArray page(const QByteArray& charset, const QByteArray& body) {
    return "<html><head>\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=" +
           charset + "\">\n</head><body>" + body + "</body></html>\n";
}

// Reads UTF-8 escapes up to the first NUL, since the argument is a plain C string. Texts that hold
// U+0000 are therefore joined from pieces with QChar(0) in the tables below.
QString line(const char* utf8) { return QString::fromUtf8(utf8); }

}  // namespace

// Covers the lowest layer alone: one named set, with the mark added or removed only on request.
// The page tests below also use EncodeIcuText to build their input, so a failure here can make
// those fail too.
TEST(IcuTextTest, EncodesWithOrderAndMarkAndDecodesStrictly) {
    // This is "Aé", two UTF-16 units, 0041 and 00E9, so the big-endian form is the four bytes 00
    // 41 00 E9.
    const QString text = line("A\xC3\xA9");
    // The length 4 has to be given: the literal starts with a NUL, and without a length QByteArray
    // would stop there and be empty.
    EXPECT_EQ(QPGlobals::EncodeIcuText("UTF-16BE", text).bytes, QByteArray("\0A\0\xE9", 4));
    // With the third argument true the mark is written in the set's own order, FE FF for
    // big-endian, which makes six bytes of four.
    EXPECT_EQ(QPGlobals::EncodeIcuText("UTF-16BE", text, true).bytes,
              QByteArray("\xFE\xFF\0A\0\xE9", 6));
    // In UTF-32LE both the mark and the letter take four bytes: FF FE 00 00, then 41 00 00 00.
    EXPECT_EQ(QPGlobals::EncodeIcuText("UTF-32LE", "A", true).bytes,
              QByteArray("\xFF\xFE\0\0A\0\0\0", 8));
    // The letter is U+0416, which KOI8-R stores as the single byte F6.
    EXPECT_EQ(QPGlobals::EncodeIcuText("KOI8-R", line("\xD0\x96")).bytes, QByteArray("\xF6"));
    // The text is "ab€" and ISO-8859-1 has no euro sign, so encoding fails at index 2. The offset
    // counts in the text, and asking for a mark does not shift it. Contrast the menu's ISO-8859-1,
    // tested further down, which does store the euro sign.
    const CharSetText bad = QPGlobals::EncodeIcuText("ISO-8859-1", line("ab\xE2\x82\xAC"), true);
    EXPECT_FALSE(bad.ok);
    EXPECT_EQ(bad.badOffset, 2);
    EXPECT_EQ(bad.badChar, U'\u20AC');

    // The mark is taken off and does not reach the text: FE FF 00 41 gives just "A".
    EXPECT_EQ(QPGlobals::DecodeIcuText("UTF-16BE", QByteArray("\xFE\xFF\0A", 4), true), "A");
    // C3 opens a two-byte sequence, but "(" (28) cannot continue it. The strict decoder then gives
    // no result at all, where PageCharSets::read would show U+FFFD.
    EXPECT_FALSE(QPGlobals::DecodeIcuText("UTF-8", "\xC3("));
    // An unknown set name fails in the same way as bad bytes, so a caller cannot tell the two
    // apart by this result alone.
    EXPECT_FALSE(QPGlobals::DecodeIcuText("no-such-set", "abc"));
    // The publishers' names stay as they were.
    EXPECT_EQ(QPGlobals::CharSetTextEncoding("UTF-16", "A").bytes, QByteArray("\xFF\xFE" "A\0", 4));
}

// A full round trip for nine names: choose a set, encode, read back, encode again. The seven byte
// sets must be found again by their tag, the two wide ones by their mark.
TEST(PageCharSetTest, EachMenuSetOpensAndSavesTheSameBytes) {
    const QString text = line("Caf\xC3\xA9 ");
    const QString japanese = line("\xE6\x97\xA5\xE6\x9C\xAC");
    const QString chinese = line("\xE4\xB8\xAD\xE6\x96\x87");
    // Each body holds only characters its set can store, because encode refuses the whole page
    // otherwise. The euro sign is therefore in the Windows-1252 row and not in the ISO-8859-1 row.
    const struct {
        const char* name;
        QString body;
    } cases[] = {{"ISO-8859-1", text}, {"Windows-1252", text + line("\xE2\x82\xAC")},
                 {"UTF-8", text + japanese}, {"Shift_JIS", japanese},
                 {"ISO-2022-JP", japanese},  {"EUC-JP", japanese},
                 {"Big5", chinese}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The body goes in after the tag has been turned into text: page() takes bytes, and the
        // body's bytes are not known before encode has run.
        const QString source = QString::fromLatin1(page(c.name, "")).replace(
            "<body>", "<body>" + c.body);
        const PageCharSet set = PageCharSets::chosen(c.name);
        const PageEncoded bytes = PageCharSets::encode(set, source);
        // An ASSERT here leaves the whole test at the first failing set, since reading the bytes
        // of a refused page would only add misleading failures.
        ASSERT_TRUE(bytes.ok);
        const PageRead read = PageCharSets::read(bytes.bytes);
        EXPECT_EQ(read.set.shown, c.name);
        EXPECT_EQ(read.text, source);
        // The set used here is the one read back, not the one chosen. This shows that read found
        // everything needed to write the page, not just the right name.
        EXPECT_EQ(PageCharSets::encode(read.set, read.text).bytes, bytes.bytes);
    }
    // The two wide sets carry their mark (their tags cannot be read by the byte search).
    for (const char* name : {"UTF-16", "UTF-32"}) {
        SCOPED_TRACE(name);
        const QString source = QString::fromLatin1(page(name, "x")) + japanese;
        const PageEncoded bytes = PageCharSets::encode(PageCharSets::chosen(name), source);
        ASSERT_TRUE(bytes.ok);
        // One check serves both sets, as the UTF-16LE mark FF FE is also the beginning of the
        // UTF-32LE mark FF FE 00 00. The name checked below tells them apart.
        EXPECT_TRUE(bytes.bytes.startsWith("\xFF\xFE"));
        const PageRead read = PageCharSets::read(bytes.bytes);
        EXPECT_EQ(read.set.shown, name);
        EXPECT_EQ(read.text, source);
        EXPECT_EQ(PageCharSets::encode(read.set, read.text).bytes, bytes.bytes);
    }
}

// Two rules for the shown name: a name the menu has takes the menu's spelling, another known name
// stays as the page spells it.
TEST(PageCharSetTest, TagNamesAreMatchedIgnoringCaseAndOthersKeptAsWritten) {
    EXPECT_EQ(PageCharSets::read(page("utf-8", "x")).set.shown, "UTF-8");
    EXPECT_EQ(PageCharSets::read(page("SHIFT_JIS", "x")).set.shown, "Shift_JIS");
    // F6 C1 are the two Cyrillic letters U+0416 and U+0430 in KOI8-R. KOI8-R is not among the
    // names round-tripped above, so this shows that a tag can name more sets than those.
    const QByteArray koi = page("KOI8-R", "\xF6\xC1");
    const PageRead read = PageCharSets::read(koi);
    EXPECT_EQ(read.set.shown, "KOI8-R");
    EXPECT_TRUE(read.text.contains(line("\xD0\x96\xD0\xB0")));
    EXPECT_EQ(PageCharSets::encode(read.set, read.text).bytes, koi);
    // A tag naming a set the bytes are not valid in still decides, as in a
    // browser: each flaw reads as U+FFFD and keeps its bytes.
    const QByteArray latin = page("UTF-8", "caf\xE9 cr\xE8me br\xFB" "l\xE9" "e");
    // E9 and E8 would open three-byte sequences and FB is not allowed in UTF-8 at all, so each of
    // the four accented letters becomes one U+FFFD and the ASCII letter after it is still read.
    const PageRead flawed = PageCharSets::read(latin);
    EXPECT_EQ(flawed.set.shown, "UTF-8");
    const QString fffd(QChar(0xFFFD));
    EXPECT_TRUE(flawed.text.contains("caf" + fffd + " cr" + fffd + "me br" + fffd + "l" + fffd + "e"));
    // Old and new text are the same here, so splice must return the page untouched. Encoding the
    // text would write EF BF BD for each U+FFFD and lose the bytes E9, E8 and FB.
    EXPECT_EQ(PageSplice::splice(latin, flawed.set, flawed.text, flawed.text).bytes, latin);
}

// Without a mark or a tag, bytes valid as UTF-8 are read as UTF-8 and shown as "---"; other bytes
// lead to a guess, and the guessed set is then shown by name.
TEST(PageCharSetTest, UntaggedPagesReadAsUtf8OrByGuess) {
    const QByteArray utf8 = "p { content: \"\xC3\xA9\"; }\n";
    const PageRead plain = PageCharSets::read(utf8);
    // The extra parentheses are needed: the preprocessor would otherwise take the commas inside
    // the braces as separators of the macro's arguments.
    EXPECT_EQ(plain.set, (PageCharSet{"---", "UTF-8", false}));
    EXPECT_EQ(PageCharSets::encode(plain.set, plain.text).bytes, utf8);

    // A Latin-1 style sheet: guessed, saved unchanged, and edited it stays Latin-1.
    const QByteArray latin =
        "/* Feuille de style fran\xE7" "aise, \xE9t\xE9 */\nh1 { font-family: \"Tr\xE8s\"; }\n"
        "p.r\xE9sum\xE9 { color: #333; } /* derni\xE8re \xE9" "dition, \xE0 r\xE9viser */\n";
    // The first byte above 7F is E7 followed by "a", which UTF-8 does not allow, so this sheet
    // cannot be read as UTF-8 and the guess has to decide.
    const PageRead css = PageCharSets::read(latin);
    // The test allows any ISO-8859 set or windows-1252, since a guess may settle on a close
    // relative. The checks below pin what matters: the accents read correctly and the bytes come
    // back.
    EXPECT_TRUE(css.set.icuName.startsWith("ISO-8859") || css.set.icuName == "windows-1252")
        << css.set.icuName.toStdString();
    EXPECT_EQ(css.set.shown, css.set.icuName);
    EXPECT_TRUE(css.text.contains(line("\xC3\xA9t\xC3\xA9")));
    EXPECT_EQ(PageCharSets::encode(css.set, css.text).bytes, latin);
    // The added U+00FC must become the single byte FC. In UTF-8 it would be C3 BC, and the sheet
    // would then hold two encodings at once.
    const PageEncoded edited = PageCharSets::encode(css.set, css.text + line("/* \xC3\xBC */"));
    EXPECT_EQ(edited.bytes, latin + "/* \xFC */");
}

// Without a mark, a page is UTF-16 by the XML declaration it starts with.
TEST(PageCharSetTest, Utf16WithAndWithoutMarkKeepsItsOrder) {
    for (const char* icu : {"UTF-16BE", "UTF-16LE"}) {
        for (bool mark : {true, false}) {
            // The std::string is needed for the joining, as two plain C strings cannot be added
            // with +.
            SCOPED_TRACE(std::string(icu) + (mark ? " mark" : " no mark"));
            // Only the pages without a mark get the XML declaration, because that is what shows
            // their width and order. The tag says just "UTF-16" and so cannot tell BE from LE.
            const QString text = QString::fromLatin1((mark ? "" : "<?xml version=\"1.0\"?>\n") +
                                                     page("UTF-16", "Hello, this is a page of text."));
            const QByteArray bytes = QPGlobals::EncodeIcuText(icu, text, mark).bytes;
            const PageRead read = PageCharSets::read(bytes);
            EXPECT_EQ(read.set.icuName, icu);
            // The mark is part of the set and not of the text. That is how encode can put it back,
            // or leave it out, without being told again.
            EXPECT_EQ(read.set.byteOrderMark, mark);
            EXPECT_EQ(read.text, text);
            EXPECT_EQ(PageCharSets::encode(read.set, read.text).bytes, bytes);
            // An edited page keeps its order and its mark as well: the added "!" is 00 21 in
            // UTF-16BE and 21 00 in UTF-16LE.
            EXPECT_EQ(PageCharSets::encode(read.set, read.text + "!").bytes,
                      QPGlobals::EncodeIcuText(icu, text + "!", mark).bytes);
        }
    }
}

// The tag as browsers find it: every attribute form, outside comments and
// other tags.
TEST(PageCharSetTest, TheTagIsFoundAsBrowsersFindIt) {
    // Longer than the 1,024 bytes in which a tag counts wherever it stands. In the row that uses
    // it the tag starts at byte 1,103, after a p has ended the head. The last row puts 1,010
    // blanks first, so the limit falls right after "<meta charset=", yet the tag counts because
    // the head is still open.
    const QByteArray pad(1100, ' ');
    const struct {
        const char* what;
        QByteArray bytes;
        // The expected name as the page spells it, without blanks around it, or empty where no tag
        // counts. The row with a 16-bit name expects UTF-8: a tag that can be read byte by byte
        // cannot stand in a 16-bit page.
        const char* name;
    } cases[] = {
        {"charset attribute", "<meta charset=\"KOI8-R\">", "KOI8-R"},
        {"unquoted, capitals", "<META CHARSET=windows-1251>", "windows-1251"},
        {"single quotes, blanks", "<meta  charset = ' Shift_JIS ' />", "Shift_JIS"},
        {"content before http-equiv",
         "<meta content=\"text/html; charset=Shift_JIS\" http-equiv=\"Content-Type\">", "Shift_JIS"},
        {"unquoted pair", "<meta http-equiv=content-type content='text/html;charset=EUC-JP'>",
         "EUC-JP"},
        {"quoted charset in content",
         "<meta http-equiv=\"Content-Type\" content=\"text/html; charset='Big5'\">", "Big5"},
        {"XHTML page, HTML ending",
         "<html xmlns=\"x\"><meta http-equiv=\"Content-Type\" content=\"text/html; charset=Big5\">",
         "Big5"},
        {"content without http-equiv", "<meta content=\"text/html; charset=Big5\">", ""},
        {"http-equiv of another kind",
         "<meta http-equiv=\"refresh\" content=\"0; charset=Big5\">", ""},
        {"no charset in content", "<meta http-equiv=\"Content-Type\" content=\"text/html\">", ""},
        {"in a comment", "<!-- <meta charset=\"KOI8-R\"> --><meta charset=\"Big5\">", "Big5"},
        {"short comment", "<!--><meta charset=\"KOI8-R\">", "KOI8-R"},
        {"in another tag's attribute",
         "<div title='<meta charset=KOI8-R>'></div><meta charset=Big5>", "Big5"},
        {"in a processing instruction", "<?x <meta charset=KOI8-R> ?><meta charset=Big5>", "Big5"},
        {"first attribute counts", "<meta charset=Big5 charset=KOI8-R>", "Big5"},
        {"unknown name, then a known one",
         "<meta charset=\"no-such-set\"><meta charset=\"EUC-JP\">", "EUC-JP"},
        {"16-bit name in 8-bit bytes", "<meta charset=\"UTF-16LE\">", "UTF-8"},
        {"<metadata> is not meta", "<metadata charset=KOI8-R><meta charset=Big5>", "Big5"},
        {"past 1,024 bytes, after the head", "<p>" + pad + "<meta charset=\"KOI8-R\">", ""},
        {"across 1,024 bytes, in the head", QByteArray(1010, ' ') + "<meta charset=\"KOI8-R\">",
         "KOI8-R"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PageCharSets::tagName(c.bytes), QString::fromLatin1(c.name)) << c.what;
}

// Choosing a set replaces the name in the tag the reader takes the set
// from, whatever its form, and nothing else; without one, a tag goes into
// the head however its start tag is written.
TEST(PageCharSetTest, ChoosingASetChangesOnlyTheTag) {
    // Text outside ASCII in front of a tag takes one unit per character here but more bytes once
    // encoded. The row that uses it makes sure the name is replaced at the right place in the
    // text.
    const QString jp = line("\xE6\x97\xA5\xE6\x9C\xAC");
    // The link ends in "/>", but that does not make a page XHTML. In the rows that insert a tag,
    // the new one ends in " />" only where the html start tag has an xmlns attribute.
    const QString rest = "\n<title>T</title>\n<link rel=\"stylesheet\" href=\"s.css\" />\n"
                         "</head><body><p class=\"x\">a</p></body></html>\n";
    // Starts with a line break because it goes directly behind the head's start tag. What followed
    // that start tag, with its own line break, comes after it unchanged.
    const QString added = "\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=Shift_JIS\">";
    // 1,210 characters in all, so the tag behind it starts past 1,024 and is found only because
    // the head has not ended.
    const QString comment = "<!-- " + QString(1200, 'c') + " -->\n";
    // Three kinds of rows: a tag the reader accepts has just its name replaced; a tag it does not
    // accept (in a comment, with an unknown name or without an end) is left alone and a new one is
    // added; a text without a head does not change. The cp037 row depends on the new tag standing
    // first, before the old one.
    const struct {
        const char* what;
        QString text;
        QString rewritten;
    } cases[] = {
        {"http-equiv ending />",
         "<html><head>\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\" />" + rest,
         "<html><head>\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=Shift_JIS\" />" +
             rest},
        {"XHTML page",
         "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head>\n<meta http-equiv=\"Content-Type\" "
         "content=\"text/html; charset=utf-8\" />" + rest,
         "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head>\n<meta http-equiv=\"Content-Type\" "
         "content=\"text/html; charset=Shift_JIS\" />" + rest},
        {"charset attribute", "<html><head><meta charset=\"utf-8\">" + rest,
         "<html><head><meta charset=\"Shift_JIS\">" + rest},
        {"unquoted, capitals, content first",
         "<HEAD><META CONTENT='text/html;charset=KOI8-R' HTTP-EQUIV=content-type>" + rest,
         "<HEAD><META CONTENT='text/html;charset=Shift_JIS' HTTP-EQUIV=content-type>" + rest},
        {"across lines, blanks around the name",
         "<head><meta\r\n http-equiv=\"Content-Type\"\r\n content=\"text/html; charset= big5 \">" + rest,
         "<head><meta\r\n http-equiv=\"Content-Type\"\r\n content=\"text/html; charset= Shift_JIS \">" + rest},
        {"only the tag taken", "<head><meta charset=utf-8><meta charset=big5>" + rest,
         "<head><meta charset=Shift_JIS><meta charset=big5>" + rest},
        {"text before it", "<head><title>" + jp + "</title><meta charset=\"utf-8\">" + rest,
         "<head><title>" + jp + "</title><meta charset=\"Shift_JIS\">" + rest},
        {"after 1,024 characters in the head", comment + "<head><meta charset=\"utf-8\">" + rest,
         comment + "<head><meta charset=\"Shift_JIS\">" + rest},
        {"head with attributes", "<html><head lang=\"ja\">" + rest,
         "<html><head lang=\"ja\">" + added + rest},
        {"head in capitals", "<HTML><HEAD>" + rest, "<HTML><HEAD>" + added + rest},
        {"a tag in a comment", "<!-- <meta charset=utf-8> <head> --><head>" + rest,
         "<!-- <meta charset=utf-8> <head> --><head>" + added + rest},
        {"a set browsers do not know", "<head><meta charset=\"cp037\">" + rest,
         "<head>" + added + "<meta charset=\"cp037\">" + rest},
        {"XHTML page without a tag", "<html xmlns=\"x\"><HEAD></head>",
         "<html xmlns=\"x\"><HEAD>\n<meta http-equiv=\"Content-Type\" content=\"text/html; "
         "charset=Shift_JIS\" /></head>"},
        {"no head", "p { color: red; }\n", "p { color: red; }\n"},
        {"<header> is no head", "<header>x</header>", "<header>x</header>"},
        {"a tag without its end",
         "<head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=" + QString(200000, 'x'),
         "<head>" + added + "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=" +
             QString(200000, 'x')},
    };
    for (const auto& c : cases) {
        // The third argument is left out, so a text without a head gets no tag. The next test
        // passes it to ask for one.
        const QString rewritten = PageCharSets::rewriteTag(c.text, "Shift_JIS");
        EXPECT_EQ(rewritten, c.rewritten) << c.what;
        // Saved in the set, the page reads in it again.
        const PageCharSet set = PageCharSets::chosen("Shift_JIS");
        const PageEncoded bytes = PageCharSets::encode(set, rewritten);
        // Only pages that now hold a tag can be read back in the set. The style sheet has no
        // "head" in it; "<header>" does contain those letters and has to be excluded by itself.
        if (c.text.contains("head", Qt::CaseInsensitive) && !c.text.contains("<header>")) {
            // The whole set is compared, so the shown name and the mark must agree with the menu's
            // choice too, not just the decoder's name.
            EXPECT_EQ(PageCharSets::read(bytes.bytes).set, set) << c.what;
        }
    }
}

// On a page without a head the tag goes where a browser starts the head:
// after the html start tag, after a leading doctype, else at the start; the
// page then reads in the set. A style sheet or script is left as it is.
TEST(PageCharSetTest, ATagIsInsertedWhereABrowserStartsTheHead) {
    // Has no line break of its own, as its place differs: before the tag when it follows an html
    // or head start tag, after it when the tag opens the text. Even the empty text becomes the tag
    // and a line break.
    const QString tag = "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=Shift_JIS\">";
    const struct {
        const char* what;
        QString text;
        QString rewritten;
    } cases[] = {
        {"no head, no html", "<p>x</p>\n", tag + "\n<p>x</p>\n"},
        {"plain text", "x", tag + "\nx"},
        {"empty", "", tag + "\n"},
        {"a doctype", "\n<!DOCTYPE html>\n<p>x</p>", "\n<!DOCTYPE html>\n" + tag + "\n<p>x</p>"},
        {"html without head", "<HTML lang=\"ja\"><body>x", "<HTML lang=\"ja\">\n" + tag + "<body>x"},
        {"a head after all", "<html><head></head>", "<html><head>\n" + tag + "</head>"},
    };
    const PageCharSet set = PageCharSets::chosen("Shift_JIS");
    for (const auto& c : cases) {
        const QString rewritten = PageCharSets::rewriteTag(c.text, "Shift_JIS", true);
        EXPECT_EQ(rewritten, c.rewritten) << c.what;
        // Proves that the place is one where the reader looks, and that the tag alone is enough:
        // the empty row is read in the set though the page holds nothing else.
        EXPECT_EQ(PageCharSets::read(PageCharSets::encode(set, rewritten).bytes).set, set) << c.what;
        // With false the tag is added only where a head start tag exists. Of these rows just the
        // last has one, so the other five must come back exactly as they were.
        EXPECT_EQ(PageCharSets::rewriteTag(c.text, "Shift_JIS", false),
                  c.text.contains("<head>") ? c.rewritten : c.text)
            << c.what;
    }
}

// Labels are read as browsers read them: the Encoding Standard's table,
// where the commonest Western ones mean windows-1252, and a label browsers
// do not know names no set.
TEST(PageCharSetTest, LabelsNameTheSetBrowsersReadThemIn) {
    // The bytes are picked to tell near sets apart. Byte 80 is the euro sign in windows-1252 but a
    // control character in real ISO-8859-1, and 87 40 is a circled digit one in windows-31j. In
    // the ISO-8859-16 rows the euro sign is A4 and 80 stays U+0080, so that label is not swapped
    // for a Windows set.
    const struct {
        const char* label;
        const char* icu;         // the set it is read in; empty: none
        QByteArray bytes;        // after the tag
        const char* text;        // those bytes read (UTF-8)
    } cases[] = {
        {"iso-8859-1", "windows-1252", "\x80 \x93q\x94", "\xE2\x82\xAC \xE2\x80\x9Cq\xE2\x80\x9D"},
        {"latin1", "windows-1252", "\x80", "\xE2\x82\xAC"},
        {"ascii", "windows-1252", "\x93q\x94", "\xE2\x80\x9Cq\xE2\x80\x9D"},
        {"us-ascii", "windows-1252", "\x80", "\xE2\x82\xAC"},
        {" ISO_8859-1:1987 ", "windows-1252", "\x80", "\xE2\x82\xAC"},
        {"x-user-defined", "windows-1252", "\x80", "\xE2\x82\xAC"},
        {"iso-8859-9", "windows-1254", "\x80\xD0", "\xE2\x82\xAC\xC4\x9E"},
        {"tis-620", "windows-874", "\x80\xA1", "\xE2\x82\xAC\xE0\xB8\x81"},
        {"gb2312", "GBK", "\x80", "\xE2\x82\xAC"},
        {"euc-kr", "EUC-KR", "\xC7\xD1", "\xED\x95\x9C"},
        {"windows-949", "EUC-KR", "\xC7\xD1", "\xED\x95\x9C"},
        {"big5", "Big5", "\xA4\xA4", "\xE4\xB8\xAD"},
        {"big5-hkscs", "Big5-HKSCS", "\x9D\xEF", "\xE5\x98\x85"},
        {"shift_jis", "windows-31j", "\x87\x40", "\xE2\x91\xA0"},
        {"koi8_r", "KOI8-R", "\xF6", "\xD0\x96"},
        {"utf8", "UTF-8", "\xC3\xA9", "\xC3\xA9"},
        {"utf-16le", "UTF-8", "\xC3\xA9", "\xC3\xA9"},
        {"iso-8859-16", "ISO-8859-16", "\xA4\xAA\xDE\xBA", "\xE2\x82\xAC\xC8\x98\xC8\x9A\xC8\x99"},
        {"ISO-8859-16", "ISO-8859-16", "\x80\xFF", "\xC2\x80\xC3\xBF"},
        {"iso8859-16", "", "x", "x"},
        {"iso_8859-16", "", "x", "x"},
        {"cp037", "", "x", "x"},
        {"utf-32", "", "x", "x"},
        {"iso-2022-kr", "", "x", "x"},
    };
    for (const auto& c : cases) {
        // Hides the helper page() inside the loop. The helper is used again after the loop, so
        // this name must stay local to it.
        const QByteArray page = "<meta charset=\"" + QByteArray(c.label) + "\"><p>" + c.bytes;
        const PageRead read = PageCharSets::read(page);
        // Blanks around a label do not count: " ISO_8859-1:1987 " is found, and reported without
        // them.
        const QString label = QString::fromLatin1(c.label).trimmed();
        if (*c.icu) {
            EXPECT_EQ(read.set.icuName, c.icu) << c.label;
            // tagName keeps the page's spelling, so "shift_jis" stays in lower case here although
            // the set's shown name takes the menu's form. Only the UTF-8 rows differ, where "utf8"
            // and "utf-16le" both come out as "UTF-8".
            EXPECT_EQ(PageCharSets::tagName(page), QString(c.icu) == "UTF-8" ? "UTF-8" : label)
                << c.label;
        } else {
            // A label that browsers do not know counts as no tag at all, so the page is read like
            // an untagged one. Its ASCII text is valid UTF-8, which gives "---".
            EXPECT_EQ(read.set, (PageCharSet{"---", "UTF-8", false})) << c.label;
            EXPECT_EQ(PageCharSets::tagName(page), "") << c.label;
        }
        // Compares just the end of the text, because the tag before it differs from row to row.
        // The "<p>" in the comparison makes sure that no extra character comes before the expected
        // ones.
        EXPECT_TRUE(read.text.endsWith("<p>" + line(c.text))) << c.label;
        EXPECT_EQ(PageCharSets::encode(read.set, read.text).bytes, page) << c.label;
    }
    // A Western page takes curly quotes as typed, and so does the menu's ISO-8859-1.
    const PageRead western = PageCharSets::read("<meta charset=latin1><p>x");
    // "latin1" is not a menu name, so it is shown as written even though the page is read in
    // windows-1252.
    EXPECT_EQ(western.set.shown, "latin1");
    // The curly quotes become 93 and 94, which exist in windows-1252 and are not quotes in real
    // ISO-8859-1.
    EXPECT_EQ(PageCharSets::encode(western.set, western.text + line("\xE2\x80\x9Cq\xE2\x80\x9D")).bytes,
              "<meta charset=latin1><p>x\x93q\x94");
    const PageCharSet menu = PageCharSets::chosen("ISO-8859-1");
    EXPECT_EQ(menu.shown, "ISO-8859-1");
    // Choosing ISO-8859-1 in the menu and reading a page tagged with it must give equal sets.
    // Otherwise a page would change its set just by being saved and opened again.
    EXPECT_EQ(PageCharSets::read(page("ISO-8859-1", "x")).set, menu);
    // The euro sign is stored as byte 80, so the menu's ISO-8859-1 is wider than the set of that
    // name in EncodeIcuText, which refused the same character in the first test.
    EXPECT_EQ(PageCharSets::encode(menu, line("\xE2\x82\xAC")).bytes, "\x80");
}

// The engine's own labels: it does not know some the reader reads, and
// takes the labels of the replacement encoding for a set.
TEST(PageCharSetTest, TheEngineKnowsLabelsOfItsOwn) {
    // An empty string means that the side in question finds no set in the tag. The rows go both
    // ways: labels only the reader knows, labels only the engine takes, and labels both accept.
    // For "utf-16" both report UTF-8.
    const struct {
        const char* label;
        const char* reader;  // the name tagName() gives for the reader
        const char* engine;  // and for the engine
    } cases[] = {
        {"iso-8859-16", "iso-8859-16", ""},
        {"KOI8-RU", "KOI8-RU", ""},
        {"koi8-u", "koi8-u", "koi8-u"},
        {"hz-gb-2312", "", "hz-gb-2312"},
        {" ISO-2022-KR", "", "ISO-2022-KR"},
        {"replacement", "", "replacement"},
        {"shift_jis", "shift_jis", "shift_jis"},
        {"utf-16", "UTF-8", "UTF-8"},
    };
    for (const auto& c : cases) {
        const QByteArray page = "<meta charset=\"" + QByteArray(c.label) + "\"><p>x";
        EXPECT_EQ(PageCharSets::tagName(page), c.reader) << c.label;
        // Same page, other label table. The reader's table is the default, so code that asks what
        // the engine will do has to pass Labels::Engine.
        EXPECT_EQ(PageCharSets::tagName(page, PageCharSets::Labels::Engine), c.engine) << c.label;
    }
    // A label the engine lacks does not hide a later tag it knows.
    EXPECT_EQ(PageCharSets::tagName("<meta charset=iso-8859-16><meta charset=koi8-r>", PageCharSets::Labels::Engine),
              "koi8-r");
}

// A tag after the first 1,024 bytes counts while the head lasts; malformed
// tags name a set only as a browser's prescan reads them.
TEST(PageCharSetTest, LateAndMalformedTagsAreReadAsBrowsersReadThem) {
    // 1,510 bytes, so whatever follows it is past the first 1,024 bytes and counts only while the
    // head is still open.
    const QByteArray licence = "<!-- " + QByteArray(1500, 'L') + " -->\n";
    const QByteArray pad(1100, ' ');
    // The first rows are about where the head ends. Text inside title, script and style is not
    // markup, so "<b>" in a title or "a<b" in a script does not end the head, while a div, a body
    // start or "</head>" does. Within the first 1,024 bytes a tag counts even after the body's
    // start. The later rows are about how one tag is taken apart.
    const struct {
        const char* what;
        QByteArray bytes;
        // Empty where no tag counts. For example, in charset=iso8859-2" the stray quote belongs to
        // the unquoted value, and no set has that label. In the row with the unclosed http-equiv
        // the value runs on to the next quote, so it is no longer "Content-Type".
        const char* name;
    } cases[] = {
        {"after a licence comment", licence + "<html><head><meta charset=\"koi8-r\">", "koi8-r"},
        {"after a long title",
         "<html><head><title>" + QByteArray(1100, 't') + " <b> </title><meta charset=koi8-r>", "koi8-r"},
        {"after a script", "<head><script>if (a<b && c<d) f();" + pad + "</script><meta charset=koi8-r>",
         "koi8-r"},
        {"after links and styles",
         "<head><link rel=stylesheet href=a.css><style>p>b{}</style>" + pad +
             "<base href=x><meta name=a content=b><meta charset=koi8-r>",
         "koi8-r"},
        {"in a title's text, later", licence + "<head><title><meta charset=koi8-r></title><meta charset=big5>",
         "big5"},
        {"after the head's end", "<head></head>" + pad + "<meta charset=koi8-r>", ""},
        {"after the body's start", "<body>" + pad + "<meta charset=koi8-r>", ""},
        {"after a paragraph in the head", "<head><div></div>" + pad + "<meta charset=koi8-r>", ""},
        {"before 1,024 bytes, after the body's start", "<body><meta charset=koi8-r>", "koi8-r"},
        // The prescan's own rules.
        {"http-equiv with a trailing blank",
         "<meta http-equiv=\"Content-Type \" content=\"text/html; charset=koi8-r\">", ""},
        {"content inside http-equiv's quotes",
         "<meta http-equiv=\"Content-Type content=\"text/html; charset=iso8859-2\">", ""},
        {"trailing quote in an unquoted value", "<meta charset=iso8859-2\">", ""},
        {"the same, well formed",
         "<meta http-equiv=Content-Type content=\"text/html; charset=iso8859-2\">", "iso8859-2"},
        {"an unknown charset attribute hides content",
         "<meta charset=\"bogus\" http-equiv=\"content-type\" content=\"text/html; charset=koi8-r\">", ""},
        {"a charset attribute after content wins",
         "<meta http-equiv=content-type content=\"text/html; charset=koi8-r\" charset=big5>", "big5"},
        {"a second http-equiv does not count",
         "<meta http-equiv=refresh http-equiv=content-type content=\"text/html; charset=koi8-r\">", ""},
        {"an unmatched quote in content",
         "<meta http-equiv=content-type content=\"text/html; charset='koi8-r\">", ""},
        {"blanks around = in content",
         "<meta http-equiv=content-type content=\"text/html; charset = koi8-r ;x\">", "koi8-r"},
        {"charset without = first", "<meta http-equiv=content-type content=\"charset;charset=koi8-r\">",
         "koi8-r"},
        {"empty name in content", "<meta http-equiv=content-type content=\"text/html; charset=\">", ""},
        {"a slash before the attributes", "<meta/charset=koi8-r>", "koi8-r"},
        {"cut at the end", "<meta charset=\"koi8-r", ""},
        // noscript holds markup: the prescan runs as with scripting off.
        {"in noscript in the head", "<head><noscript><meta charset=koi8-r></noscript>", "koi8-r"},
        {"after noscript in the head", "<head><noscript><p>x</p></noscript><meta charset=koi8-r>", "koi8-r"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PageCharSets::tagName(c.bytes), QString::fromLatin1(c.name)) << c.what;
}

// A UTF-32LE page with its mark and a flaw is read in UTF-32LE with U+FFFD
// at the flaw, and written back with the flaw's bytes as they were.
TEST(PageCharSetTest, AFlawedUtf32PageWithItsMarkStaysUtf32) {
    const QString before = line("<p>\xE6\x97\xA5\xE6\x9C\xAC caf\xC3\xA9</p>\n");
    const QString after = "<p>x</p>\n";
    // The mark is a parameter because only the start of a page may have one. The text behind the
    // flaw is encoded without it, or a U+FEFF would stand in the middle of the page.
    auto in = [](const QString& text, bool mark) {
        return QPGlobals::EncodeIcuText("UTF-32LE", text, mark).bytes;
    };
    // Read as little-endian units, the flaws are 0000D800, a surrogate, and 00110000, one above
    // the highest code point. Both are four bytes long, so the units after them stay in step.
    const struct {
        const char* what;
        QByteArray flaw;
        const char* shown;  // what the bytes after the flaw read as
    } cases[] = {
        {"a surrogate", QByteArray("\x00\xD8\x00\x00", 4), "<p>x</p>\n"},
        {"above U+10FFFF", QByteArray("\x00\x00\x11\x00", 4), "<p>x</p>\n"},
    };
    for (const auto& c : cases) {
        const QByteArray bytes = in(before, true) + c.flaw + in(after, false);
        const PageRead read = PageCharSets::read(bytes);
        // The mark FF FE 00 00 also begins like a UTF-16LE mark. One bad unit must not make the
        // reader fall back to 16 bits.
        EXPECT_EQ(read.set, (PageCharSet{"UTF-32", "UTF-32LE", true})) << c.what;
        // The four bytes of the flaw give a single U+FFFD, and the text behind it reads as if
        // nothing had happened.
        EXPECT_EQ(read.text, before + QChar(0xFFFD) + c.shown) << c.what;
        // Encoding the text would turn the U+FFFD into FD FF 00 00. Splice compares old and new
        // text, finds no change and keeps the page's own bytes.
        EXPECT_EQ(PageSplice::splice(bytes, read.set, read.text, read.text).bytes, bytes) << c.what;
        QString edited = read.text;
        edited.replace("<p>x</p>", "<p>yz</p>");
        // The edit lies behind the flaw: the bytes for "yz" are new, while the flaw in front keeps
        // its four original bytes.
        EXPECT_EQ(PageSplice::splice(bytes, read.set, read.text, edited).bytes,
                  in(before, true) + c.flaw + in("<p>yz</p>\n", false))
            << c.what;
    }
    // A cut unit at the end.
    const QByteArray cut = in(before, true) + QByteArray("A\0", 2);
    // The last two bytes are half of a four-byte unit. They show as one U+FFFD instead of being
    // dropped, so the user sees that something is there and the bytes can be written back.
    const PageRead read = PageCharSets::read(cut);
    EXPECT_EQ(read.set.icuName, "UTF-32LE");
    EXPECT_EQ(read.text, before + QChar(0xFFFD));
    EXPECT_EQ(PageSplice::splice(cut, read.set, read.text, read.text).bytes, cut);
}

// Lines count from 1 and columns from 0. Only the first character that cannot be stored is
// reported, even if more follow.
TEST(PageCharSetTest, UnencodableCharactersAreReportedByNameLineAndColumn) {
    const PageEncoded bad = PageCharSets::encode(PageCharSets::chosen("ISO-8859-1"),
                                                 line("one\r\ntwo\rthree\nf\xF0\x9F\x98\x80ur \xE6\x97\xA5"));
    EXPECT_FALSE(bad.ok);
    // CR LF is one line end, and a lone CR and a lone LF are one each, so the text has four lines.
    // Counting CR LF twice would give 5.
    EXPECT_EQ(bad.badLine, 4);
    // The "f" is column 0, so the emoji after it is column 1. The Japanese character further on
    // the same line is not reported.
    EXPECT_EQ(bad.badColumn, 1);
    // A refused page gives no bytes at all, not even the part before the bad character, so half a
    // page cannot be written by mistake.
    EXPECT_TRUE(bad.bytes.isEmpty());
    EXPECT_EQ(PageCharSets::unencodableMessage("Big5"),
              "The page holds characters that the character set Big5 cannot store.");
    EXPECT_EQ(PageCharSets::unencodableExplanation(bad),
              "The first one is U+1F600 GRINNING FACE, line 4, column 1. Choose another "
              "character set or change those characters.");
    // An invisible one, after a character of two units on its line.
    const PageEncoded space = PageCharSets::encode(
        PageCharSets::chosen("Windows-1252"), line("a\nb\n<p>\xF0\x9F\x98\x80 ok\xC3\xA9 x\xE2\x80\x8By</p>"));
    // "<p>" takes columns 0 to 2, so the emoji is in column 3. It comes before the zero width
    // space and is therefore the one named.
    EXPECT_EQ(PageCharSets::unencodableExplanation(space),
              "The first one is U+1F600 GRINNING FACE, line 3, column 3. Choose another "
              "character set or change those characters.");
    // Without the emoji the zero width space is the first bad character; both accented letters
    // exist in Windows-1252. It follows ten characters, "<p>", "éé", " ok" and " x", which puts it
    // in column 10. As it cannot be seen, the name in the message is what helps to find it.
    const PageEncoded zwsp = PageCharSets::encode(
        PageCharSets::chosen("Windows-1252"), line("a\nb\n<p>\xC3\xA9\xC3\xA9 ok x\xE2\x80\x8By</p>"));
    EXPECT_EQ(PageCharSets::unencodableExplanation(zwsp),
              "The first one is U+200B ZERO WIDTH SPACE, line 3, column 10. Choose another "
              "character set or change those characters.");
    // An unknown choice does not fail: it gives the same set as an untagged UTF-8 page.
    EXPECT_EQ(PageCharSets::chosen("nonsense"), (PageCharSet{"---", "UTF-8", false}));
    // The round trip near the top goes through nine names, seven byte sets and two wide ones. A
    // name added to the menu changes this count and needs a row there as well.
    EXPECT_EQ(PageCharSets::menuNames().size(), 9);
}

// Untagged pages, short and long: read in the set a user expects; where a
// short page is too little to tell, read in windows-1252 (the Western
// default of browsers), never in a set of another width, and written back
// byte for byte.
TEST(PageCharSetTest, UntaggedPagesAreReadInTheSetAUserExpects) {
    // Some literals are split after an escape because a hex escape takes every hex digit that
    // follows: without the split, the "c" of "crit" would become part of the escape.
    const QString french = line(
        "<html><head><title>R\xC3\xA9sum\xC3\xA9 des op\xC3\xA9rations</title></head><body>"
        "<h1>Pr\xC3\xA9sentation g\xC3\xA9n\xC3\xA9rale</h1><p>Ce chapitre d\xC3\xA9" "crit les "
        "op\xC3\xA9rations \xC3\xA9l\xC3\xA9mentaires que l'on peut effectuer \xC3\xA0 partir de la "
        "fen\xC3\xAAtre principale : cr\xC3\xA9" "ation d'un projet, ajout de pages, d\xC3\xA9placement "
        "des \xC3\xA9l\xC3\xA9ments et publication de l'aide. Chaque op\xC3\xA9ration est d\xC3\xA9"
        "taill\xC3\xA9" "e dans une section s\xC3\xA9par\xC3\xA9" "e.</p></body></html>\n");
    // Repeated three times, which gives the guess more Cyrillic text to judge by.
    const QString russian = line(
        "<html><head><title>\xD0\x9E\xD0\xB1\xD0\xB7\xD0\xBE\xD1\x80 \xD0\xB2\xD0\xBE\xD0\xB7\xD0\xBC"
        "\xD0\xBE\xD0\xB6\xD0\xBD\xD0\xBE\xD1\x81\xD1\x82\xD0\xB5\xD0\xB9</title></head><body><p>"
        "\xD0\x92 \xD1\x8D\xD1\x82\xD0\xBE\xD0\xB9 \xD0\xB3\xD0\xBB\xD0\xB0\xD0\xB2\xD0\xB5 "
        "\xD0\xBE\xD0\xBF\xD0\xB8\xD1\x81\xD0\xB0\xD0\xBD\xD1\x8B \xD0\xBE\xD1\x81\xD0\xBD\xD0\xBE"
        "\xD0\xB2\xD0\xBD\xD1\x8B\xD0\xB5 \xD0\xB4\xD0\xB5\xD0\xB9\xD1\x81\xD1\x82\xD0\xB2\xD0\xB8"
        "\xD1\x8F \xD0\xB2 \xD0\xB3\xD0\xBB\xD0\xB0\xD0\xB2\xD0\xBD\xD0\xBE\xD0\xBC \xD0\xBE\xD0\xBA"
        "\xD0\xBD\xD0\xB5 \xD0\xBF\xD1\x80\xD0\xBE\xD0\xB3\xD1\x80\xD0\xB0\xD0\xBC\xD0\xBC\xD1\x8B."
        "</p></body></html>\n").repeated(3);
    const QString japanese = line(
        "<html><head><title>\xE6\xA9\x9F\xE8\x83\xBD\xE3\x81\xAE\xE6\xA6\x82\xE8\xA6\x81</title>"
        "</head><body><p>\xE3\x81\x93\xE3\x81\xAE\xE7\xAB\xA0\xE3\x81\xA7\xE3\x81\xAF\xE3\x80\x81"
        "\xE5\x9F\xBA\xE6\x9C\xAC\xE7\x9A\x84\xE3\x81\xAA\xE6\x93\x8D\xE4\xBD\x9C\xE3\x81\xAB\xE3"
        "\x81\xA4\xE3\x81\x84\xE3\x81\xA6\xE8\xAA\xAC\xE6\x98\x8E\xE3\x81\x97\xE3\x81\xBE\xE3\x81"
        "\x99\xE3\x80\x82</p></body></html>\n");
    // Just three characters outside ASCII: too few to recognise a legacy set by, but enough to
    // recognise UTF-8 by its form.
    const QString shortJapanese = line("<p>\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E</p>\n");
    // Returns the bytes and drops the ok flag, so a row must pair a text with a set that can store
    // all of it; otherwise the row would test something other than it says.
    auto in = [](const char* set, const QString& text) {
        return QPGlobals::EncodeIcuText(QString::fromLatin1(set), text).bytes;
    };
    struct Case {
        const char* what;
        QByteArray bytes;
        const char* icu;  // the set it is read in
        QString text;     // the text a user expects; empty: a wrong but same-width guess
    };
    // The same Latin-1 bytes may lead to two names: the long French page is guessed as ISO-8859-1,
    // the short ones fall back to windows-1252. The 16-bit rows without a mark start with an XML
    // declaration.
    const Case cases[] = {
        {"short Latin-1", "<p>R\xE9sum\xE9</p>\n", "windows-1252", line("<p>R\xC3\xA9sum\xC3\xA9</p>\n")},
        {"short Latin-1 link",
         "<html><body>caf\xE9 na\xEFve <a href=\"intro.htm\">x</a></body></html>", "windows-1252",
         line("<html><body>caf\xC3\xA9 na\xC3\xAFve <a href=\"intro.htm\">x</a></body></html>")},
        {"short windows-1252", "<p>10 \x80 \x93quoted\x94</p>", "windows-1252",
         line("<p>10 \xE2\x82\xAC \xE2\x80\x9Cquoted\xE2\x80\x9D</p>")},
        {"long Latin-1", french.toLatin1(), "ISO-8859-1", french},
        {"long KOI8-R", in("KOI8-R", russian), "KOI8-R", russian},
        {"long Shift_JIS", in("Shift_JIS", japanese), "Shift_JIS", japanese},
        {"long EUC-JP", in("EUC-JP", japanese), "EUC-JP", japanese},
        {"short Shift_JIS", in("Shift_JIS", shortJapanese), "windows-1252", {}},
        {"short EUC-JP", in("EUC-JP", shortJapanese), "windows-1252", {}},
        {"UTF-8", french.toUtf8(), "UTF-8", french},
        {"short UTF-8", shortJapanese.toUtf8(), "UTF-8", shortJapanese},
        {"UTF-16LE", in("UTF-16LE", "<?xml version=\"1.0\"?>" + russian), "UTF-16LE",
         "<?xml version=\"1.0\"?>" + russian},
        {"UTF-16BE", in("UTF-16BE", "<?xml version=\"1.0\"?>" + japanese), "UTF-16BE",
         "<?xml version=\"1.0\"?>" + japanese},
        {"UTF-16 with a mark", QPGlobals::EncodeIcuText("UTF-16BE", shortJapanese, true).bytes,
         "UTF-16BE", shortJapanese},
    };
    for (const Case& c : cases) {
        const PageRead read = PageCharSets::read(c.bytes);
        EXPECT_EQ(read.set.icuName, QString::fromLatin1(c.icu)) << c.what;
        if (!c.text.isEmpty())
            EXPECT_EQ(read.text, c.text) << c.what;
        else
            EXPECT_EQ(read.text.size(), c.bytes.size()) << c.what;  // one character a byte
        // Holds for the wrong guesses as well. As each byte of those pages has a character of its
        // own in windows-1252, nothing is lost when the page is saved.
        EXPECT_EQ(PageCharSets::encode(read.set, read.text).bytes, c.bytes) << c.what;
    }
}

// Pages as browsers read them: a mark decides, flaws after it read as
// U+FFFD; the tag in any form; ISO-2022 by its escapes; 16- and 32-bit
// forms without a mark, CJK text included; a page with NUL bytes in no
// such form is read in a set of bytes only once the user agrees.
TEST(PageCharSetTest, PagesAreReadAsBrowsersReadThem) {
    const QString cjk = line("\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE6\x96\x87"
                             "\xE7\xAB\xA0\xE3\x81\xA7\xE3\x81\x99\xE3\x80\x82");
    // Only 26 of its 386 characters are ASCII, so few of its 16-bit units have a zero byte. A
    // reader that went by the number of NUL bytes could miss that this is UTF-16.
    const QString mostlyCjk = "<html><body>" + cjk.repeated(40) + "</body></html>";
    const QString cjkLines = ("<p>" + cjk + "</p>\n").repeated(200);
    const QString russian = line("\xD0\x9E\xD0\xB1\xD0\xB7\xD0\xBE\xD1\x80");
    // As in the test above, but able to add a mark. Rows that put a flaw in the middle encode the
    // text on both sides separately and ask for the mark only in front.
    auto in = [](const char* set, const QString& text, bool mark = false) {
        return QPGlobals::EncodeIcuText(QString::fromLatin1(set), text, mark).bytes;
    };
    const QString fffd(QChar(0xFFFD));
    const QString jpPage = "<p>" + cjk + "</p>\n";
    const QString krText = line("<p>\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4</p>\n");
    const QString xml = "<?xml version=\"1.0\"?>\n";
    struct Case {
        const char* what;
        QByteArray bytes;
        const char* icu;   // the set it is read in
        // Empty means that the text is not compared, as in the row with flawed UTF-16LE that has
        // neither mark nor declaration; there only the set and the flags are checked.
        QString text;      // the text read
        bool mark = false;
        // The two defaults describe the common page, without a mark and with nothing to ask the
        // user. A row gives these values only where it differs or has to get past the first one.
        bool confirmed = true;
    };
    // A byte left over at the end of a 16-bit page gives one U+FFFD. FF FE 00 00 could open
    // UTF-32LE too, but in that row UTF-16LE text follows, so the first two bytes are the mark and
    // the next two are a real U+0000. Byte arrays with a NUL inside need their exact length:
    // "<meta charset=latin1>" is 21 bytes, and two more make 23.
    const Case cases[] = {
        {"mostly CJK UTF-16LE, no mark", in("UTF-16LE", xml + mostlyCjk), "UTF-16LE", xml + mostlyCjk},
        {"mostly CJK UTF-16BE, no mark", in("UTF-16BE", xml + mostlyCjk), "UTF-16BE", xml + mostlyCjk},
        {"CJK lines UTF-16LE, no mark", in("UTF-16LE", xml + cjkLines), "UTF-16LE", xml + cjkLines},
        {"UTF-16LE mark, one byte appended", in("UTF-16LE", jpPage, true) + "\n", "UTF-16LE",
         jpPage + fffd, true},
        {"UTF-16BE mark, a lone surrogate",
         in("UTF-16BE", "<p>", true) + QByteArray("\xD8\x01", 2) + in("UTF-16BE", cjk + "</p>"),
         "UTF-16BE", "<p>" + fffd + cjk + "</p>", true},
        {"UTF-8 mark, a stray byte", "\xEF\xBB\xBF<p>caf\xE9 " + cjk.toUtf8() + "</p>", "UTF-8",
         "<p>caf" + fffd + " " + cjk + "</p>", true},
        {"UTF-16LE text after a UTF-32LE mark's bytes",
         QByteArray("\xFF\xFE\0\0", 4) + in("UTF-16LE", "<p>" + cjk + "</p>"), "UTF-16LE",
         QString(QChar(0)) + "<p>" + cjk + "</p>", true},
        {"short KOI8-R, charset attribute",
         "<meta charset=\"koi8-r\"><p>" + in("KOI8-R", russian) + "</p>", "KOI8-R",
         "<meta charset=\"koi8-r\"><p>" + russian + "</p>"},
        {"short windows-1251, content first",
         "<meta content='text/html; charset=windows-1251' http-equiv=Content-Type>" +
             in("windows-1251", russian),
         "windows-1251",
         "<meta content='text/html; charset=windows-1251' http-equiv=Content-Type>" + russian},
        {"short Shift_JIS, unquoted", "<META CHARSET=shift_jis>" + in("Shift_JIS", cjk), "windows-31j",
         "<META CHARSET=shift_jis>" + cjk},
        {"untagged ISO-2022-JP", in("ISO-2022-JP", jpPage), "ISO-2022-JP", jpPage},
        {"untagged ISO-2022-KR", in("ISO-2022-KR", krText), "ISO-2022-KR", krText},
        {"NUL bytes in no 16- or 32-bit form", QByteArray("<p>a\0b\x01\xE9</p>", 12),
         "windows-1252", line("<p>a") + QChar(0) + line("b\x01\xC3\xA9</p>"), false, false},
        {"UTF-8 with one NUL byte", QByteArray("<p>caf\xC3\xA9\0 \xE2\x80\x9C</p>", 17), "UTF-8",
         line("<p>caf\xC3\xA9") + QChar(0) + line(" \xE2\x80\x9C</p>"), false, false},
        {"Latin-1 with NUL bytes, tagged", QByteArray("<meta charset=latin1>\x93\0", 23),
         "windows-1252", "<meta charset=latin1>" + line("\xE2\x80\x9C") + QChar(0), false, false},
        {"UTF-16LE with a flaw and no mark",
         in("UTF-16LE", jpPage) + QByteArray("\x00\xDC", 2) + in("UTF-16LE", jpPage), "windows-1252",
         {}, false, false},
        {"UTF-16LE by its declaration, with a flaw and an odd byte",
         in("UTF-16LE", xml + "<p>") + QByteArray("\x00\xDC", 2) + in("UTF-16LE", cjk + "</p>") + "\n",
         "UTF-16LE", xml + "<p>" + fffd + cjk + "</p>" + fffd},
    };
    for (const Case& c : cases) {
        const PageRead read = PageCharSets::read(c.bytes);
        EXPECT_EQ(read.set.icuName, QString::fromLatin1(c.icu)) << c.what;
        EXPECT_EQ(read.set.byteOrderMark, c.mark) << c.what;
        // Pages with NUL bytes that fit no 16- or 32-bit form still get a set and a text to show,
        // but are marked as unconfirmed. A tag does not change that, as the latin1 row shows.
        EXPECT_EQ(read.set.confirmed, c.confirmed) << c.what;
        if (!c.text.isEmpty()) {
            EXPECT_EQ(read.text, c.text) << c.what;
        }
        // Saved unchanged, it stays as it was; an unconfirmed one is never written.
        const PageEncoded same = PageSplice::splice(c.bytes, read.set, read.text, read.text);
        // An unconfirmed page is refused even when nothing in it was changed, so ok simply follows
        // the confirmed flag.
        EXPECT_EQ(same.ok, c.confirmed) << c.what;
        if (c.confirmed) {
            EXPECT_EQ(same.bytes, c.bytes) << c.what;
        } else {
            // Both ways of writing must refuse, and must say why through the unconfirmed flag, so
            // that a caller can ask the user instead of reporting a bad character.
            EXPECT_TRUE(same.unconfirmed && PageCharSets::encode(read.set, read.text).unconfirmed)
                << c.what;
        }
    }
}

// utf8Form gives a result only if the page, decoded as UTF-8, is the very text that read returns.
// It must therefore agree with read on marks, tags and flaws, and a change to either one has to be
// matched in the other.
TEST(PageCharSetTest, Utf8FormIsExactlyWhatTheReaderDecodes) {
    // A tag for another set does no harm while the text is ASCII and the set reads ASCII alike, as
    // with KOI8-R. ASCII bytes alone are not enough, though: the Shift_JIS row is false, and so is
    // ISO-2022-JP, whose escapes turn ASCII bytes into Japanese. The bad sequences are the classic
    // ones; F4 90 80 80, for instance, would be U+110000.
    const struct {
        const char* what;
        QByteArray bytes;
        bool utf8;
    } cases[] = {
        {"ASCII", "<p>plain</p>", true},
        {"UTF-8", "<p>caf\xc3\xa9 \xf0\x9f\x98\x80 \xef\xbf\xbf</p>", true},
        {"empty", "", true},
        {"mark", "\xef\xbb\xbf<p>\xc3\xa9</p>", true},
        {"two marks", "\xef\xbb\xbf\xef\xbb\xbf<p>x</p>", true},
        {"mark before a tag naming KOI8-R", "\xef\xbb\xbf<meta charset=\"koi8-r\">\xc3\xa9", true},
        {"mark and a flaw", "\xef\xbb\xbf<p>\xe9</p>", false},
        {"meta naming UTF-8", "<meta charset=UTF-8><p>\xc3\xa9", true},
        {"meta naming a 16-bit form", "<meta charset=\"utf-16\"><p>\xc3\xa9", true},
        {"meta naming KOI8-R, ASCII text", "<meta charset=\"koi8-r\"><p>quokka ~\x7f", true},
        {"meta naming KOI8-R, KOI8-R text", "<meta charset=\"koi8-r\"><p>\xf0\xd2", false},
        {"meta naming a menu set, ASCII text", "<meta charset=\"WINDOWS-1252\"><p>x", true},
        {"meta naming EBCDIC (unknown to browsers)", "<meta charset=\"IBM037\"><p>x", true},
        {"meta naming UTF-7 (unknown to browsers)", "<meta charset=\"UTF-7\"><p>+AGEA-", true},
        {"meta naming latin1, ASCII text", "<meta charset=\"latin1\"><p>x", true},
        {"meta naming latin1, UTF-8 bytes", "<meta charset=\"latin1\"><p>\xc3\xa9", false},
        {"meta naming Shift_JIS, ASCII bytes", "<meta charset=\"Shift_JIS\"><p>x\\", false},
        {"meta after the first 1,024 bytes, in the head",
         QByteArray(1100, ' ') + "<meta charset=\"koi8-r\">\xc3\xa9", false},
        {"meta after the first 1,024 bytes, after the head",
         "<body>" + QByteArray(1100, ' ') + "<meta charset=\"koi8-r\">\xc3\xa9", true},
        {"meta in a comment", "<!-- <meta charset=\"koi8-r\"> --><p>\xc3\xa9", true},
        {"http-equiv naming Latin-1, ASCII text",
         "<meta http-equiv=\"content-type\" content=\"text/html; charset=iso-8859-1\"><p>x", true},
        {"http-equiv naming Latin-1, Latin-1 text",
         "<meta http-equiv=\"content-type\" content=\"text/html; charset=iso-8859-1\"><p>\xe9", false},
        {"content without http-equiv", "<meta content=\"text/html; charset=iso-8859-1\"><p>\xc3\xa9", true},
        {"Latin-1 bytes", "<p>caf\xe9", false},
        {"overlong", "<p>\xc0\xaf", false},
        {"surrogate", "<p>\xed\xa0\x80", false},
        {"above U+10FFFF", "<p>\xf4\x90\x80\x80", false},
        {"cut at the end", "<p>\xe2\x82", false},
        {"UTF-16LE mark", QByteArray("\xff\xfe<\0p\0>\0", 8), false},
        {"NUL bytes", QByteArray("<\0p\0>\0", 6), false},
        {"ISO-2022-JP", "<p>\x1b$B$3$s\x1b(B", false},
    };
    for (const auto& c : cases) {
        const auto form = PageCharSets::utf8Form(c.bytes);
        EXPECT_EQ(form.has_value(), c.utf8) << c.what;
        if (form) {
            // Qt's decoder drops a leading mark by default. With this flag it keeps one, so a mark
            // wrongly left in the form, or the second of two marks, shows up as a difference in
            // the text.
            QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::ConvertInitialBom);
            EXPECT_EQ(QString(decoder(*form)), PageCharSets::read(c.bytes).text) << c.what;
        }
    }
}

// A tagged page with a flaw is read in its tagged set, the flaw shown as
// the engine shows it (U+FFFD, or U+001A for a single bad byte in a set
// with a one-byte substitute); a Replace All elsewhere keeps the flaw's
// bytes and writes in the page's set, and a character the set lacks is
// refused and named.
TEST(PageCharSetTest, ATaggedPageWithAFlawIsReadInItsSet) {
    const QString fffd(QChar(0xFFFD)), sub(QChar(0x1A));
    const QString nihongo = line("\xE6\x97\xA5\xE6\x9C\xAC");  // 日本
    // A flaw takes as few bytes as it can, and the bytes after it are read again. In gb18030, 81
    // 30 81 before "(" gives U+FFFD, "0", U+FFFD and then "(". In Shift_JIS, 81 7F gives two
    // U+001A. In ISO-2022-JP an unknown escape gives U+FFFD, and its "(Z" stays as text.
    const struct {
        const char* what;
        QByteArray tag;
        QByteArray flawed;  // bytes of the set with a flaw
        const char* icu;
        QString text;       // those bytes read
        QString typed;      // a character of the set
        // False for UTF-8 and gb18030, which can store any Unicode character. For them the same
        // edit must succeed.
        bool lacksCheck;    // the set cannot hold U+2713
    } cases[] = {
        {"UTF-8, a stray byte", "<meta charset=utf-8>", "caf\xC3\xA9 \xFF", "UTF-8", line("caf\xC3\xA9 ") + fffd,
         line("\xC3\xA9"), false},
        {"Shift_JIS, a bad second byte", "<meta charset=Shift_JIS>", "\x93\xFA\x96\x7B\x81\x7F(", "windows-31j",
         nihongo + sub + sub + "(", nihongo.left(1), true},
        {"GBK, a lead byte before ASCII", "<meta charset=gbk>", "\xC4\xE3\x81(", "GBK", line("\xE4\xBD\xA0") + fffd + "(",
         line("\xE4\xBD\xA0"), true},
        {"gb18030, a cut four-byte form", "<meta charset=gb18030>", "\xC4\xE3\x81\x30\x81(", "gb18030",
         line("\xE4\xBD\xA0") + fffd + "0" + fffd + "(", line("\xE4\xBD\xA0"), false},
        {"ISO-8859-7, an undefined byte", "<meta charset=iso-8859-7>", "\xE1\xD2", "ISO-8859-7",
         line("\xCE\xB1") + fffd, line("\xCE\xB1"), true},
        {"ISO-2022-JP, an SO byte", "<meta charset=iso-2022-jp>", "\x1B$BF|K\\\x1B(B\x0E", "ISO-2022-JP",
         nihongo + fffd, nihongo.left(1), true},
        {"ISO-2022-JP, an unknown escape", "<meta charset=iso-2022-jp>", "\x1B$BF|K\\\x1B(B\x1B(Zx", "ISO-2022-JP",
         nihongo + fffd + "(Zx", nihongo.left(1), true},
        {"ISO-2022-JP untagged, an SO byte", "", "\x1B$BF|K\\\x1B(B\x0E", "ISO-2022-JP", nihongo + fffd,
         nihongo.left(1), true},
    };
    for (const auto& c : cases) {
        // "M2" stands in a paragraph of its own, with ASCII between it and the flaw, so the edit
        // cannot touch the flaw's bytes.
        const QByteArray bytes = "<html><head>" + c.tag + "</head><body><p>" + c.flawed + "</p><p>M2</p></body></html>\n";
        const PageRead read = PageCharSets::read(bytes);
        EXPECT_EQ(read.set.icuName, c.icu) << c.what;
        EXPECT_EQ(read.text, "<html><head>" + QString::fromLatin1(c.tag) + "</head><body><p>" + c.text +
                                 "</p><p>M2</p></body></html>\n")
            << c.what;
        EXPECT_EQ(PageSplice::splice(bytes, read.set, read.text, read.text).bytes, bytes) << c.what;

        // Replace All of "M2" by "M" + a character of the set + "2".
        const auto replaced = [&](const QString& with) {
            QString to = read.text;
            to.replace("M2", with);
            return to;
        };
        const QString edited = replaced("M" + c.typed + "2");
        // The same work that splice does, here in two steps: changedRanges finds what differs
        // between the texts, and replaceRanges encodes just those pieces into the old bytes.
        const PageEncoded saved =
            PageSplice::replaceRanges(bytes, read.set, read.text, PageSplice::changedRanges(read.text, edited));
        ASSERT_TRUE(saved.ok) << c.what;
        // The place right behind the "M", where the new character goes in. It is an offset in
        // bytes, not in text, so it is looked up in the page itself.
        const qsizetype at = bytes.indexOf("M2") + 1;
        EXPECT_EQ(saved.bytes.left(at), bytes.left(at)) << c.what;
        // What follows the new character must be the old bytes exactly. For ISO-2022-JP this means
        // that the inserted piece has to switch back to ASCII by itself, or the "2" and the tags
        // after it would be read as Japanese.
        EXPECT_EQ(saved.bytes.right(bytes.size() - at), bytes.mid(at)) << c.what;
        EXPECT_EQ(PageCharSets::read(saved.bytes).text, edited) << c.what;
        // The edit must not tip the reader over to another set, which matters most for the
        // untagged ISO-2022-JP page, where no tag holds the set in place.
        EXPECT_EQ(PageCharSets::read(saved.bytes).set, read.set) << c.what;

        // "M✓2": refused where the set lacks the check mark, never written in another set.
        const QString checked = replaced(line("M\xE2\x9C\x93" "2"));
        const PageEncoded refused =
            PageSplice::replaceRanges(bytes, read.set, read.text, PageSplice::changedRanges(read.text, checked));
        EXPECT_EQ(refused.ok, !c.lacksCheck) << c.what;
        if (c.lacksCheck) {
            EXPECT_EQ(refused.badChar, U'\u2713') << c.what;
            // The column refers to the edited text, the one the user has in view, and not to the
            // page as it was read.
            EXPECT_EQ(refused.badColumn, PageCharSets::columnAt(checked, checked.indexOf(QChar(0x2713)))) << c.what;
            EXPECT_TRUE(PageCharSets::unencodableExplanation(refused).contains("U+2713 CHECK MARK")) << c.what;
        }
    }
}

// An edit whose bytes would join a flaw's (a lead byte waiting for its
// second byte) is refused at the flaw: the page is never encoded whole,
// which would write the flaw's substitute over its bytes.
TEST(PageCharSetTest, AnEditThatWouldJoinAFlawIsRefusedAndTheFlawKept) {
    // In Shift_JIS the byte 81 waits for a second byte; "(" is none, but "a" (61) is, so 81 61
    // would become one character and swallow the typed letter. In Big5 A1 61 does the same. In
    // gb18030 a typed "1" completes 81 30 81 31, a valid four-byte form.
    const struct {
        const char* what;
        QByteArray bytes;
        const char* before;  // the edit goes in before this text
        const char* typed;
        char16_t flaw;       // the flaw as the page shows it
    } cases[] = {
        {"Shift_JIS, a lead byte before ASCII", "<meta charset=shift_jis><p>\x81(x</p>", "(x", "a", 0x1A},
        {"gb18030, a cut four-byte form", "<meta charset=gb18030><p>\x81\x30\x81(x</p>", "(x", "1", 0xFFFD},
        {"Big5, a lead byte before ASCII", "<meta charset=big5><p>\xa1(x</p>", "(x", "a", 0xFFFD},
    };
    for (const auto& c : cases) {
        const PageRead read = PageCharSets::read(c.bytes);
        QString edited = read.text;
        // The edit goes directly behind the flaw, with nothing in between to keep the two apart.
        const qsizetype at = edited.indexOf(c.before);
        edited.insert(at, c.typed);
        const PageEncoded refused = PageSplice::splice(c.bytes, read.set, read.text, edited);
        EXPECT_FALSE(refused.ok) << c.what;
        // Tells this refusal from that of a character the set lacks: the typed letters here are
        // plain ASCII, which these sets can store.
        EXPECT_TRUE(refused.joinsFlaw) << c.what;
        EXPECT_EQ(refused.badChar, c.flaw) << c.what;
        // Searches backwards from the edit, because a page can show more than one flaw. The
        // gb18030 page has two, and the one next to the typed text is the one reported.
        EXPECT_EQ(refused.badColumn, PageCharSets::columnAt(edited, edited.lastIndexOf(QChar(c.flaw), at))) << c.what;
        EXPECT_TRUE(PageCharSets::unencodableExplanation(refused).startsWith("The page has a flaw shown as U+"))
            << c.what;
        // Away from the flaw the same edit is written, the flaw's bytes kept.
        QString away = read.text;
        // Goes in behind the "x", so an ordinary ASCII letter stands between the flaw and the new
        // character and no bytes can join.
        away.insert(away.indexOf("x</p>") + 1, c.typed);
        const PageEncoded saved = PageSplice::splice(c.bytes, read.set, read.text, away);
        ASSERT_TRUE(saved.ok) << c.what;
        QByteArray expected = c.bytes;
        // The typed character is ASCII and takes one byte in all three sets, so the expected page
        // is the old one with that byte put in at the same place.
        expected.insert(expected.indexOf("x</p>") + 1, c.typed);
        EXPECT_EQ(saved.bytes, expected) << c.what;
    }
}
