// Opens a page in an 800 x 600 code editor field and types characters at its
// top, timing each from the key event to the end of the paint that shows the
// line coloured again.
//   bench-editor DEFINITION.xml PAGE.html KEYS
// Prints "open: N ms" and one "key: N us" line per typed character.
//   bench-editor replace-all DEFINITION.xml PAGE.html
// Replaces every "Section" by "Part" through the Find window's Replace All
// and prints "replace-all: N ms", timed until the page is coloured again
// and painted.
//   bench-editor long-line-click DEFINITION.xml LENGTH
// Shows one single-word line of LENGTH characters, goes to its end and
// prints "long-line-click: N ms" for a click at its far end (press and
// release, with the paint).
//   bench-editor open-rss DEFINITION.xml PAGE.html
// Prints "open-rss: N kB", the resident memory after the page is open and
// coloured and one character typed.
//   bench-editor type-minified DEFINITION.xml LENGTH
// Shows a one-line minified page of LENGTH characters, types 50 letters
// into its first words and prints "type-minified: N ms", the slowest key
// from the key event to the paint that shows the line coloured again.
//   bench-editor type-comments DEFINITION.xml LENGTH
// The same on a one-line minified page with a comment every 200
// characters: "type-comments: N ms".
//   bench-editor print-long-word DEFINITION.xml LENGTH
// Prints one A4 page (to PDF) whose one line holds a run of LENGTH
// characters without a blank (a data URI) and prints "print-long-word: N ms".
//   bench-editor large-run DEFINITION.xml PAGE.html
// Replaces every "Section" (any case) by "Part" through the Find window's
// Replace All, then undoes and redoes it; prints "replace-all-large: N ms",
// "undo-large: N ms" and "redo-large: N ms", each timed until the run
// returned and the field was painted (the colouring goes on in the
// background).
//   bench-editor split-line DEFINITION.xml LENGTH
// Shows one line of LENGTH characters, "ab " over and over, and replaces
// every "ab " by the line end through the Find window's Replace All (a
// line made at each match); prints "split-line: N ms", timed until the run
// returned and the field was painted (the colouring goes on in the
// background).
//   bench-editor split-line-within DEFINITION.xml LENGTH
// The same count of matches within lines of 99 characters, each "ab "
// replaced by "-": "split-line-within: N ms".
//   bench-editor replace-all-window DEFINITION.xml PAGE.html
// Opens the page in a code window and replaces every "Section" by "Part"
// through its Find window; "replace-all-window: N ms", timed until the page
// is coloured again and painted. Built with QP_BENCH_CODEWIN only
// (bench-editor-window): the code window's libraries would count in the
// other binary's resident memory.
#include "../BenchSupport.h"
#ifdef QP_BENCH_CODEWIN
#include "codewindow/CodeWin.h"
#include "core/FolderListing.h"
#include "core/QPGlobals.h"
#endif
#include "editor/control/CEFindWin.h"
#include "editor/control/CodeEditField.h"

#include "editor/model/HighlightDefinition.h"
#include "editor/model/LineHighlighter.h"
#include "editor/model/Message.h"

#include "editor/control/CodeEditFieldPrinter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTimer>
#include <QFile>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <cstdio>
#include <random>

namespace {

// Counts the paints of the widget.
class Host : public CodeEditHost {
public:
    void PaintOver(QPainter&) override { ++paints; }
    int paints = 0;
};

// Notes when the background colouring reported a line.
class Field : public CodeEditField {
public:
    void receiveMessage(Message& m) override {
        CodeEditField::receiveMessage(m);
        if (noting && m.Sender() == lineHighlighter() && m.Info(1).toInt() == LineHighlighter::LineHighlighted)
            coloured.insert(m.Info(2).toInt());
    }
    std::set<int> coloured;
    // Off where the process's memory or a page of millions of lines is
    // measured: the set is the benchmark's, not the field's.
    bool noting = true;
};

// The resident memory of this process, in kB.
long residentKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

void waitColoured(Field& field) {
    while (field.lineHighlighter()->isRunning())
        QApplication::processEvents();
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

void setUp(Field& field, Host& host, const std::shared_ptr<HighlightDefinition>& definition) {
    field.setHost(&host);
    field.resize(800, 600);
    field.setTextFont(QStringLiteral("DejaVu Sans Mono"));
    field.setTextSize(14);
    field.setBackColor(0xFFFFFF);
    field.setDisplayLineNumbers(true);
    field.setLeftMarginOffset(5);
    field.setSyntaxDefinition(definition);
    field.show();
    field.activateWindow();
    field.setFocus();
    waitColoured(field);
}

void sendKey(QWidget& w, int key, const QString& text) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(&w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(&w, &release);
}

// Types the k-th letter and returns the time in ns from the key event to
// the paint that shows its line coloured again.
qint64 typeTimed(Field& field, Host& host, int k) {
    const QString character(QChar('a' + k % 26));
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A + k % 26, Qt::NoModifier, character);
    field.coloured.clear();
    const int paintsBefore = host.paints;
    QElapsedTimer clock;
    clock.start();
    QApplication::sendEvent(&field, &press);
    int paintsAfterColour = -1;
    while (true) {
        if (paintsAfterColour < 0 && field.coloured.count(0))
            paintsAfterColour = host.paints;
        if (paintsAfterColour >= 0 && host.paints > paintsAfterColour && host.paints > paintsBefore)
            break;
        QApplication::processEvents();
    }
    const qint64 elapsed = clock.nsecsElapsed();
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_A + k % 26, Qt::NoModifier, character);
    QApplication::sendEvent(&field, &release);
    return elapsed;
}

// A one-line minified page of length characters.
QString minifiedPage(int length) {
    const QString unit = QStringLiteral("<div class=\"c\"><p>lorem ipsum <a href=\"p.html\">link</a></p></div>");
    QString page;
    page.reserve(length + unit.size());
    while (page.size() < length)
        page += unit;
    page.truncate(length);
    return page;
}

// A one-line minified page with a comment every 200 characters and no tag
// that opens a block: every comment start could open one.
QString commentedPage(int length) {
    const QString unit =
        QStringLiteral("<p class=\"c\">lorem ipsum <a href=\"p.html\">link</a> dolor sit amet, consectetur</p>"
                       "<span>adipiscing elit sed do eiusmod tempor</span><em>incididunt ut labore et dolore "
                       "magna</em> aliqua ut enim ad minim");
    QString page;
    page.reserve(length + 200);
    for (int n = 0; page.size() < length; ++n)
        page += unit.left(200 - 13) + QStringLiteral("<!-- c%1 -->").arg(n % 1000, 3, 10, QLatin1Char('0'));
    page.truncate(length);
    return page;
}

// A one-line page of length characters: unit repeated.
QString repeatedPage(const QString& unit, int length) {
    QString page;
    page.reserve(length + unit.size());
    while (page.size() < length)
        page += unit;
    page.truncate(length);
    return page;
}

// The slowest of 20 keys typed in the middle of a one-line page (each just
// after the one before). Printed as "name: N ms".
void typeInMiddle(Field& field, Host& host, const QString& page, const char* name) {
    field.setText(page);
    waitColoured(field);
    field.setSelStart(field.TextLength() / 2);
    double worst = 0;
    for (int k = 0; k < 20; ++k)
        worst = std::max(worst, typeTimed(field, host, k) / 1e6);
    std::printf("%s: %.2f ms\n", name, worst);
}

// The slowest of 50 keys typed on a one-line page: every other one at the
// line's end, the rest at random places along it. Printed as "name: N ms".
void typeOnLine(Field& field, Host& host, const QString& page, const char* name) {
    field.setText(page);
    waitColoured(field);
    std::mt19937 random(48);
    double worst = 0;
    for (int k = 0; k < 50; ++k) {
        field.setSelStart(k % 2 == 0 ? field.TextLength() : int(random() % unsigned(field.TextLength())));
        QApplication::processEvents();
        worst = std::max(worst, typeTimed(field, host, k) / 1e6);
        waitColoured(field);
    }
    std::printf("%s: %.2f ms\n", name, worst);
}

// A page whose one line holds an image with a data URI of length characters,
// a single word.
QString longWordPage(int length) {
    QString run = QStringLiteral("data:image/png;base64,");
    while (run.size() < length)
        run += QStringLiteral("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk");
    run.truncate(length);
    return QStringLiteral("<img src=\"") + run + QStringLiteral("\">");
}

// The slowest of 20 keys typed at random places inside a word of length
// characters (a data URI).
void typeLongWord(Field& field, Host& host, int length) {
    field.setText(longWordPage(length));
    waitColoured(field);
    std::mt19937 random(20);
    double worst = 0;
    for (int k = 0; k < 20; ++k) {
        field.setSelStart(40 + int(random() % unsigned(length - 80)));
        QApplication::processEvents();
        worst = std::max(worst, typeTimed(field, host, k) / 1e6);
        waitColoured(field);
    }
    std::printf("type-long-word: %.2f ms\n", worst);
}

// One printed page whose line holds a run of length characters.
void printLongWord(Field& field, int length) {
    field.setText(longWordPage(length));
    waitColoured(field);
    QTemporaryDir dir;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath(QStringLiteral("page.pdf")));
    printer.setPageSize(QPageSize(QPageSize::A4));
    QElapsedTimer clock;
    clock.start();
    QPainter g(&printer);
    const double scale = printer.resolution() / 72.0;
    g.scale(scale, scale);
    const QRect area(QPoint(0, 0), printer.pageLayout().paintRectPoints().size());
    auto drawer = field.CodeEditFieldPrinter(g);
    drawer->DrawBlock(area.left(), area.top(), area.width(), area.height(), std::make_pair(0, 0), true,
                      field.DisplayLineNumbers());
    g.end();
    std::printf("print-long-word: %.2f ms\n", clock.nsecsElapsed() / 1e6);
}

// Counts the paints of a widget.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* w) { w->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* e) override {
        paints += e->type() == QEvent::Paint;
        return false;
    }
    int paints = 0;
};

// Replace All of "Section" (any case) by "Part" in the Find window, on the
// focused field.
void replaceAllSections() {
    CEFindWin* w = CEFindWin::instance();
    w->findChild<QComboBox*>(QStringLiteral("txtToFind"))->setEditText(QStringLiteral("Section"));
    w->findChild<QComboBox*>(QStringLiteral("txtToReplace"))->setEditText(QStringLiteral("Part"));
    w->findChild<QPushButton*>(QStringLiteral("btnReplaceAll"))->click();
}

void waitForPaint(const int& paints, int before) {
    while (paints == before)
        QApplication::processEvents();
}

// False, with a word, when the field did not take the focus.
bool hasFocus(const CodeEditField* field) {
    if (CodeEditField::CurrentFocusedField() == field)
        return true;
    std::fprintf(stderr, "the field has no focus\n");
    return false;
}

int largeRun(Field& field, Host& host, const QString& page) {
    field.noting = false;  // millions of lines: the set would be timed too
    field.setText(page);
    CEFindWin::instance();
    field.activateWindow();
    field.setFocus();
    QApplication::processEvents();
    if (!hasFocus(&field))
        return 1;
    QElapsedTimer clock;
    int paints = host.paints;
    // The run's first turn: a zero timer fires in it.
    double firstTurn = -1;
    QTimer turn;
    turn.setInterval(0);
    QObject::connect(&turn, &QTimer::timeout, [&] {
        if (firstTurn < 0)
            firstTurn = clock.nsecsElapsed() / 1e6;
        turn.stop();
    });
    clock.start();
    turn.start();
    replaceAllSections();
    waitForPaint(host.paints, paints);
    std::printf("replace-all-large: %.2f ms\n", clock.nsecsElapsed() / 1e6);
    std::fprintf(stderr, "(the first turn after %.1f ms)\n", firstTurn);
    std::fprintf(stderr, "(%s)\n", qPrintable(CEFindWin::current()->resultText()));
    const int replaced = field.TextLength();
    paints = host.paints;
    clock.restart();
    field.Undo();
    waitForPaint(host.paints, paints);
    std::printf("undo-large: %.2f ms\n", clock.nsecsElapsed() / 1e6);
    if (field.TextLength() != page.size())
        std::fprintf(stderr, "(the undo left %d units, not %lld)\n", field.TextLength(),
                     qint64(page.size()));
    paints = host.paints;
    clock.restart();
    field.Redo();
    waitForPaint(host.paints, paints);
    std::printf("redo-large: %.2f ms\n", clock.nsecsElapsed() / 1e6);
    if (field.TextLength() != replaced)
        std::fprintf(stderr, "(the redo left %d units, not %d)\n", field.TextLength(), replaced);
    return 0;
}

// Replace All of "ab " over length characters of them, by a line end
// (one line) or by "-" within lines of 99 characters.
int splitLine(Field& field, Host& host, int length, bool within) {
    QString text;
    text.reserve(length + length / 99 + 4);
    for (int i = 0; i + 3 <= length; i += 3) {
        text += QStringLiteral("ab ");
        if (within && i % 99 == 96)
            text += QLatin1Char('\n');
    }
    field.noting = false;
    field.setText(text);
    waitColoured(field);
    CEFindWin* w = CEFindWin::instance();
    field.activateWindow();
    field.setFocus();
    QApplication::processEvents();
    if (!hasFocus(&field))
        return 1;
    w->findChild<QComboBox*>(QStringLiteral("txtToFind"))->setEditText(QStringLiteral("ab "));
    // A lone CR stands for the document's line end.
    w->findChild<QComboBox*>(QStringLiteral("txtToReplace"))
        ->setEditText(within ? QStringLiteral("-") : QStringLiteral("\r"));
    const int lines = field.LineCount();
    const int paints = host.paints;
    QElapsedTimer clock;
    clock.start();
    w->findChild<QPushButton*>(QStringLiteral("btnReplaceAll"))->click();
    waitForPaint(host.paints, paints);
    std::printf("%s: %.2f ms\n", within ? "split-line-within" : "split-line", clock.nsecsElapsed() / 1e6);
    std::fprintf(stderr, "(%s; %d lines, then %d)\n", qPrintable(w->resultText()), lines, field.LineCount());
    return 0;
}

#ifdef QP_BENCH_CODEWIN
int replaceAllWindow(const std::shared_ptr<HighlightDefinition>& definition, const char* page) {
    QPGlobals::ResetAll();
    QPGlobals::HTMLSyntaxDefinition = definition;
    QPGlobals::codepluginsdir = QDir(resourcesFolder()).filePath(QStringLiteral("Code Plugins"));
    const QString path = QFileInfo(QString::fromLocal8Bit(page)).absoluteFilePath();
    CodeWin* w = CodeWin::open(path, XmlRef(), QFileInfo(path).absolutePath());
    if (!w) {
        std::fprintf(stderr, "the page did not open\n");
        return 1;
    }
    CodeEditField* field = w->DocField;
    PaintCounter painted(field);
    w->activateWindow();
    field->setFocus();
    while (field->lineHighlighter()->isRunning())
        QApplication::processEvents();
    CEFindWin::instance();
    w->activateWindow();
    field->setFocus();
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    if (!hasFocus(field))
        return 1;
    const int paints = painted.paints;
    QElapsedTimer clock;
    clock.start();
    replaceAllSections();
    while (field->lineHighlighter()->isRunning())
        QApplication::processEvents();
    waitForPaint(painted.paints, paints);
    std::printf("replace-all-window: %.2f ms\n", clock.nsecsElapsed() / 1e6);
    std::fprintf(stderr, "(%s)\n", qPrintable(CEFindWin::current()->resultText()));
    w->needsavecode = false;
    delete w;
    return 0;
}
#endif

int otherModes(const QString& mode, int argc, char** argv) {
    auto definition = std::make_shared<HighlightDefinition>();
    if (argc < 4 || !definition->loadFromXml(readFile(argv[2]))) {
        std::fprintf(stderr, "usage: bench-editor MODE DEFINITION.xml PAGE|LENGTH\n");
        return 2;
    }
#ifdef QP_BENCH_CODEWIN
    if (mode == QLatin1String("replace-all-window"))
        return replaceAllWindow(definition, argv[3]);
#endif
    Host host;
    Field field;
    setUp(field, host, definition);
    QElapsedTimer clock;
    if (mode == QLatin1String("large-run"))
        return largeRun(field, host, readFile(argv[3]));
    if (mode == QLatin1String("split-line") || mode == QLatin1String("split-line-within"))
        return splitLine(field, host, std::atoi(argv[3]), mode == QLatin1String("split-line-within"));
    if (mode == QLatin1String("replace-all")) {
        field.setText(readFile(argv[3]));
        waitColoured(field);
        CEFindWin* w = CEFindWin::instance();
        w->findChild<QComboBox*>(QStringLiteral("txtToFind"))->setEditText(QStringLiteral("Section"));
        w->findChild<QComboBox*>(QStringLiteral("txtToReplace"))->setEditText(QStringLiteral("Part"));
        field.setFocus();
        QApplication::processEvents();
        if (!hasFocus(&field))
            return 1;
        const int paints = host.paints;
        field.coloured.clear();
        clock.start();
        w->findChild<QPushButton*>(QStringLiteral("btnReplaceAll"))->click();
        const double replaced = clock.nsecsElapsed() / 1e6;
        waitColoured(field);
        while (host.paints == paints)
            QApplication::processEvents();
        std::printf("replace-all: %.2f ms\n", clock.nsecsElapsed() / 1e6);
        std::fprintf(stderr, "(the replacements alone: %.2f ms; %s; %zu lines coloured again)\n",
                     replaced, qPrintable(w->resultText()), field.coloured.size());
    } else if (mode == QLatin1String("long-line-click")) {
        const int length = std::atoi(argv[3]);
        QString line;
        line.reserve(length);
        while (line.size() < length)
            line += QStringLiteral("abcdefghij");
        line.truncate(length);
        field.setText(line);
        waitColoured(field);
        sendKey(field, Qt::Key_End, QString());
        QApplication::processEvents();
        int x = 0, y = 0;
        field.XYAtCharPos(length, x, y);
        const QPoint at(std::max(x - 2, 0), field.TextHeight() / 2);
        const int paints = host.paints;
        clock.start();
        QMouseEvent press(QEvent::MouseButtonPress, at, field.mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&field, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, field.mapToGlobal(at), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&field, &release);
        while (host.paints == paints)
            QApplication::processEvents();
        std::printf("long-line-click: %.2f ms\n", clock.nsecsElapsed() / 1e6);
        if (field.CaretPos() != length)
            std::fprintf(stderr, "(the caret went to %d, not %d)\n", field.CaretPos(), length);
    } else if (mode == QLatin1String("open-rss")) {
        field.noting = false;
        field.setText(readFile(argv[3]));
        waitColoured(field);
        sendKey(field, Qt::Key_A, QStringLiteral("a"));
        waitColoured(field);
        std::printf("open-rss: %ld kB\n", residentKb());
    } else if (mode == QLatin1String("type-minified")) {
        typeOnLine(field, host, minifiedPage(std::atoi(argv[3])), "type-minified");
    } else if (mode == QLatin1String("type-comments")) {
        typeOnLine(field, host, commentedPage(std::atoi(argv[3])), "type-comments");
    } else if (mode == QLatin1String("type-tag-starts")) {
        typeInMiddle(field, host, repeatedPage(QStringLiteral("<a "), std::atoi(argv[3])), "type-tag-starts");
    } else if (mode == QLatin1String("type-php")) {
        typeInMiddle(field, host, repeatedPage(QStringLiteral("<?php "), std::atoi(argv[3])), "type-php");
    } else if (mode == QLatin1String("type-long-word")) {
        typeLongWord(field, host, std::atoi(argv[3]));
    } else if (mode == QLatin1String("print-long-word")) {
        printLongWord(field, std::atoi(argv[3]));
    } else {
        std::fprintf(stderr, "unknown mode\n");
        return 2;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc >= 2 && !QByteArray(argv[1]).endsWith(".xml"))
        return otherModes(QString::fromLocal8Bit(argv[1]), argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: bench-editor DEFINITION.xml PAGE.html KEYS\n");
        return 2;
    }
    auto definition = std::make_shared<HighlightDefinition>();
    if (!definition->loadFromXml(readFile(argv[1]))) {
        std::fprintf(stderr, "the definition did not load\n");
        return 1;
    }
    const QString text = readFile(argv[2]);
    const int keys = std::atoi(argv[3]);

    Host host;
    Field field;
    setUp(field, host, definition);

    // Open: the text set, until a paint shows every visible line coloured.
    QElapsedTimer clock;
    clock.start();
    field.coloured.clear();
    field.setText(text);
    const int visible = field.MaxVisibleLines();
    auto visibleColoured = [&] {
        for (int i = 0; i < visible; ++i)
            if (!field.coloured.count(i))
                return false;
        return true;
    };
    int paintsSeen = host.paints;
    bool ready = false;
    while (true) {
        if (!ready && visibleColoured()) {
            ready = true;
            paintsSeen = host.paints;
        }
        if (ready && host.paints > paintsSeen)
            break;
        QApplication::processEvents();
    }
    std::printf("open: %.2f ms\n", clock.nsecsElapsed() / 1e6);
    // Let the rest of the page be coloured before typing.
    while (field.lineHighlighter()->isRunning())
        QApplication::processEvents();
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents();

    for (int k = 0; k < keys; ++k) {
        std::printf("key: %.1f us\n", typeTimed(field, host, k) / 1e3);
        while (field.lineHighlighter()->isRunning())
            QApplication::processEvents();
    }
    return 0;
}
