#pragma once

#include "editor/model/GapBuffer.h"
#include "editor/model/HighlightDefinition.h"
#include "editor/model/LineGraphics.h"
#include "editor/model/LineManager.h"
#include "editor/model/MessageCenter.h"
#include "editor/model/TextLine.h"
#include "editor/model/UndoManager.h"

#include "support/TestFiles.h"

#include <QStringList>
#include <ostream>
#include <vector>

// GoogleTest finds this by argument-dependent lookup, since QString is in the global namespace
// too, and so prints strings in failed checks as quoted UTF-8.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

// A drawing surface whose every character is 7 pixels wide; it records
// what is drawn.
class FakeGraphics : public LineGraphics {
public:
    // Holds the colour and style as they were at the time of the call, so later setter calls do
    // not alter an entry.
    struct Drawn {
        QString text;
        int x, y;
        RgbColor color;
        bool bold, italic, underline;
    };
    struct Filled {
        int x, y, w, h;
        RgbColor color;
    };

    QString textFont() const override { return font; }
    int textSize() const override { return size; }
    void setBold(bool v) override { b = v; }
    void setItalic(bool v) override { i = v; }
    void setUnderline(bool v) override { u = v; }
    RgbColor foreColor() const override { return color; }
    void setForeColor(RgbColor c) override { color = c; }
    // Width goes by UTF-16 units, so a surrogate pair measures 14 at the default 7. Each call is
    // counted, which lets tests prove that stored widths are reused.
    double stringWidth(const QString& text) override {
        ++measured;
        measuredChars += text.size();
        return charWidth * text.size();
    }
    // With an ascent of 9, text on a baseline at y 20 has its top at 11.
    int textHeight() override { return 12; }
    int textAscent() override { return 9; }
    void drawString(const QString& text, int x, int y) override {
        drawn.push_back({text, x, y, color, b, i, u});
    }
    // Filled with the current foreground colour, so a caller must set that colour first.
    void fillRect(int x, int y, int w, int h) override { filled.push_back({x, y, w, h, color}); }
    // Keeps the picture's width and position, not its pixels.
    void drawPicture(const QImage& picture, int x, int y) override {
        pictures.push_back({picture.width(), x, y});
    }
    int width() const override { return surfaceWidth; }
    int height() const override { return 600; }
    RgbColor highlightColor() const override { return 0x3366FF; }

    QStringList texts() const {
        QStringList list;
        for (const Drawn& d : drawn)
            list << d.text;
        return list;
    }

    // Open to tests, which change font, size and character width between paints to see whether a
    // line measures again.
    QString font = QStringLiteral("Mono");
    int size = 12;
    double charWidth = 7;
    int surfaceWidth = 800;
    RgbColor color = 0;
    bool b = false, i = false, u = false;
    // Calls and UTF-16 units measured so far; a test resets a counter to look at one step alone.
    int measured = 0;
    qint64 measuredChars = 0;
    std::vector<Drawn> drawn;
    std::vector<Filled> filled;
    struct Pic {
        int w, x, y;
    };
    std::vector<Pic> pictures;
};

// Records the messages of one type as "kind:info2" texts.
class RecordingReceiver : public MessageReceiver {
public:
    // Registration lasts as long as the object: the destructor takes it out again, so no dangling
    // pointer stays with the centre.
    explicit RecordingReceiver(const void* type) : type(type) {
        MessageCenter::registerForMessage(this, type);
    }
    ~RecordingReceiver() override { MessageCenter::unregisterReceiver(this); }

    void receiveMessage(Message& m) override {
        const int kind = m.Info(1).toInt();
        QString entry = QString::number(kind) + QLatin1Char(':');
        const QVariant payload = m.Info(2);
        // A map is logged by its keys alone, which QMap returns sorted: kind 2 with keys b and a
        // gives "2:a,b".
        if (payload.typeId() == QMetaType::QVariantMap)
            entry += payload.toMap().keys().join(QLatin1Char(','));
        else
            entry += payload.toString();
        log << entry;
    }

    const void* type;
    QStringList log;
};

inline QString htmlDefinitionText() {
    return QString::fromUtf8(testfiles::read(testfiles::fixture("editor/model/html-definition.xml")));
}

// Returns null when the XML does not load, so a caller must check before it dereferences.
inline std::shared_ptr<HighlightDefinition> htmlDefinition() {
    auto definition = std::make_shared<HighlightDefinition>();
    if (!definition->loadFromXml(htmlDefinitionText()))
        return nullptr;
    return definition;
}

// Runs: "offset,length,type,#colour" with b/i/u flags appended when set.
inline QStringList describe(const std::vector<TextSegment>& segments) {
    QStringList list;
    for (const TextSegment& s : segments) {
        // Colours are upper-case hex without padding: a black run of three units at the start,
        // type 0, reads "0,3,0,#0".
        QString text = QStringLiteral("%1,%2,%3,#%4")
                           .arg(s.offset)
                           .arg(s.length())
                           .arg(s.Type)
                           .arg(QString::number(s.textColor, 16).toUpper());
        if (s.hasBackgroundColor)
            text += QStringLiteral(",bg#") + QString::number(s.backgroundColor, 16).toUpper();
        if (s.bold)
            text += QStringLiteral(",b");
        if (s.italic)
            text += QStringLiteral(",i");
        if (s.underline)
            text += QStringLiteral(",u");
        list << text;
    }
    return list;
}

// A buffer with its line index, edited the way the editor control does:
// the buffer first, then the index with the same arguments.
struct Document {
    explicit Document(const QString& text, int tabWidth = 4) : lines(buffer, tabWidth) {
        buffer.setText(text);
        lines.setText(text);
    }
    // Both sides must see every edit; if one missed it, the line offsets would no longer match the
    // text.
    void replace(int offset, int length, const QString& text) {
        buffer.replace(offset, length, text);
        lines.replace(offset, length, text);
    }
    void remove(int offset, int length) {
        buffer.remove(offset, length);
        lines.remove(offset, length);
    }
    // "offset,length,delimiter" for every line.
    QStringList shape() const {
        QStringList list;
        for (int i = 0; i < lines.Count(); ++i) {
            const auto line = lines.getLine(i);
            list << QStringLiteral("%1,%2,%3").arg(line->offset).arg(line->length()).arg(line->delimiterLength);
        }
        return list;
    }
    // Must stay declared before lines, which is constructed from it: members are built in
    // declaration order.
    GapBuffer buffer;
    LineManager lines;
};

// A minified page of about size units on one line.
inline QString minifiedPage(int size) {
    const QString unit = QStringLiteral("<div class=\"c\"><p>lorem ipsum <a href=\"p.html\">link</a></p></div>");
    QString page;
    // Adds whole units, so the page can run past size by less than one unit.
    while (page.size() < size)
        page += unit;
    return page;
}

// A minified page with a comment every 200 characters and no tag that
// opens a block: each of its thousands of comment starts could open one.
inline QString commentedPage(int size) {
    const QString unit =
        QStringLiteral("<p class=\"c\">lorem ipsum <a href=\"p.html\">link</a> dolor sit amet, consectetur</p>"
                       "<span>adipiscing elit sed do eiusmod tempor</span><em>incididunt ut labore et dolore magna</em> aliqua ut enim ad minim");
    QString page;
    // 187 characters of the unit and a 13-character comment make 200. Taking n modulo 1000 keeps
    // the number at three digits, so the spacing holds on long pages.
    for (int n = 0; page.size() < size; ++n)
        page += unit.left(200 - 13) + QStringLiteral("<!-- c%1 -->").arg(n % 1000, 3, 10, QLatin1Char('0'));
    return page;
}
