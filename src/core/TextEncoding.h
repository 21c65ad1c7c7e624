#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <memory>
#include <optional>
#include <vector>

// Text in a character set chosen by name, with characters the set cannot
// hold reported instead of dropped.
struct CharSetText {
    QByteArray bytes;   // the encoded text; empty when !ok
    QString charset;    // the converter's name, e.g. "Shift_JIS", "ISO-8859-1"
    bool ok = true;
    qsizetype badOffset = -1;  // UTF-16 offset of the first character that cannot be held
    char32_t badChar = 0;      // that character
    QString error;             // a message for the user when !ok
};

namespace QPGlobals {

// The converter name a character-set name selects, compared ignoring letter
// case in this order: "Shift_JIS", "ISO-2022-JP", "EUC-JP", "Big5", "UTF-8",
// "UTF-16", "MacRoman" ("macintosh"), "MacJapanese" (Shift_JIS), "MacKorean"
// (EUC-KR), "MacChineseTrad" (Big5), "MacChineseSimp" (GB2312); any other
// name, the empty one included, "ISO-8859-1".
QString CharSetName(const QString& charsetName);

// What a conversion does with a character the set cannot hold: Report stops
// there and reports it (plain text); CharacterReference writes it as an HTML
// numeric character reference ("&#8364;") and goes on (HTML output).
enum class Unmappable { Report, CharacterReference };

// A character set opened once, by the name of its converter, for all the
// conversions of one text: ICU's converters, taken by name as they are
// ("UTF-16BE", "KOI8-R", "windows-1252"), and ISO-8859-16, which ICU lacks,
// from a table of its own. Holds a converter's state: one thread at a time.
class TextCodec {
public:
    // Throws QPError when there is no such converter.
    explicit TextCodec(const QString& name);
    // Nothing when there is no such converter.
    static std::optional<TextCodec> open(const QString& name);
    TextCodec(TextCodec&&) noexcept;
    TextCodec& operator=(TextCodec&&) noexcept;
    ~TextCodec();

    const QString& name() const;

    // How the bytes of the set may be cut between characters.
    enum class Form {
        Stateless,  // every character's bytes stand alone
        Iso2022Jp,  // escape sequences switch the set (ISO-2022-JP)
        WholeText,  // other stateful forms: only the whole text is written
    };
    Form form() const;
    bool isUtf8() const;
    // One byte for each character, read byte by byte.
    bool singleBytes() const;
    // The bytes of a unit of a 16- or 32-bit form (2 or 4; 0 for other sets),
    // and whether it is written big-endian.
    int unitBytes() const;
    bool bigEndian() const;

    // The text in the set, with a byte-order mark in front when asked (in
    // the set's own byte order; none when the set cannot hold it). Stops at
    // the first character the set cannot hold and reports it (badOffset
    // counts from the text's start), or writes references (Unmappable).
    CharSetText encode(QStringView text, bool byteOrderMark = false,
                       Unmappable unmappable = Unmappable::Report) const;
    // Strict: nothing when the bytes are not valid in the set. A leading
    // mark is read as U+FEFF.
    std::optional<QString> decode(QByteArrayView bytes) const;

    // Bytes read with every flaw as the engine shows it (a leading mark read
    // as U+FEFF): U+FFFD, or U+001A for a single bad byte where the set has
    // a one-byte substitute (as Shift_JIS and EUC-JP do),
    // and for each UTF-16 unit of the text the offset of the first byte of
    // its character (starts[text.size()] is the bytes' end).
    struct Flawed {
        QString text;
        bool clean = true;  // no flaw
        std::vector<qsizetype> starts;
    };
    // Offsets only when asked. Nothing when the converter fails.
    std::optional<Flawed> decodeFlawed(QByteArrayView bytes, bool withOffsets = false) const;

    struct Impl;

private:
    explicit TextCodec(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> d;
};

// Converts text into the set a converter name selects (see TextCodec), with
// a byte-order mark in front when asked (in the set's own byte order).
// Stops at the first character the set cannot hold and reports it
// (badOffset counts from the text's start). Throws QPError when there is no
// such converter.
CharSetText EncodeIcuText(const QString& icuName, const QString& text, bool byteOrderMark = false,
                          Unmappable unmappable = Unmappable::Report);

// Decodes bytes strictly in the set a converter name selects; nothing when
// the bytes are not valid there or there is no such converter. With
// byteOrderMark, a leading mark is dropped from the text.
std::optional<QString> DecodeIcuText(const QString& icuName, const QByteArray& bytes,
                                     bool byteOrderMark = false);

// Converts text into the named character set. "UTF-16" is written
// little-endian with a byte-order mark.
CharSetText CharSetTextEncoding(const QString& charsetName, const QString& text,
                                Unmappable unmappable = Unmappable::Report);

// How WriteCharSetTextFile writes: Direct for published output (the run's
// own fresh folder), Atomic (through a temporary file and a rename) for files
// the user keeps, such as a new page in the source folder.
enum class WriteMode { Direct, Atomic };

// Writes text in the named character set to a file (created or replaced).
// Throws QPError naming the character when the set cannot hold the text, or
// the file when the write fails; nothing is written in the first case, and
// an Atomic write that fails leaves the old file as it was.
void WriteCharSetTextFile(const QString& path, const QString& charsetName, const QString& text,
                          WriteMode mode = WriteMode::Direct);

// Writes text through a converter (see EncodeIcuText), with a mark when
// asked; throws as WriteCharSetTextFile does.
void WriteIcuTextFile(const QString& path, const QString& icuName, const QString& text,
                      bool byteOrderMark, WriteMode mode = WriteMode::Direct);

// Decodes bytes in the named character set (strictly: QPError on bytes that
// are not valid there).
QString DecodeCharSetText(const QString& charsetName, const QByteArray& bytes);

// The Japanese encoding the bytes look like ("Shift_JIS", "EUC-JP",
// "ISO-2022-JP"), or an empty text. Valid UTF-8 and plain ASCII give none.
QString GuessJapaneseEncoding(const QByteArray& bytes);

// A file name's bytes read in the guessed Japanese encoding, else as UTF-8.
QString QPFilenameEncoding(const QByteArray& name);
// A name as Qt read it from the file system: its bytes are the file
// system's own (QFile::encodeName), so an ISO-2022-JP name, which Qt reads
// as ASCII with escapes, is shown in Japanese. (Qt lists no name that is
// not valid UTF-8, so Shift_JIS and EUC-JP names never reach here.)
QString QPFilenameEncoding(const QString& name);

// Text converted from the guessed Japanese encoding, else read as UTF-8.
QString ConvertToUTF8(const QByteArray& text);
// A name read from the file system, taken as its bytes (see above).
QString ConvertToUTF8(const QString& text);

// For XML attribute values: "&", '"', ">", "<" become entity references;
// characters XML cannot hold are dropped so the output stays well-formed.
// The apostrophe is kept.
QString ConvertCharXML(const QString& text);

// Every non-ASCII character becomes an HTML character reference (the HTML 4
// name where there is one, else "&#" decimal ";"). ASCII, "&" and markup
// characters included, is left as it is: escape for the target syntax first.
QString ConvertSpChar(const QString& text);

}  // namespace QPGlobals
