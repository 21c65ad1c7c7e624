// The reference of the editor benchmark: a Qt 5 QPlainTextEdit coloured by
// KSyntaxHighlighting's HTML definition, measured like bench-editor.
//   ref-editor PAGE.html KEYS
// Prints "open: N ms" and one "key: N us" line per typed character.
//   ref-editor replace-all PAGE.html
// Replaces every "Section" (any case, as the Find window's default) by
// "Part" through QTextCursor inside one edit block; "replace-all: N ms",
// timed until the next paint.
//   ref-editor open-rss PAGE.html
// "open-rss: N kB" after the page is shown coloured and one key typed.
#include <KSyntaxHighlighting/Definition>
#include <KSyntaxHighlighting/Repository>
#include <KSyntaxHighlighting/SyntaxHighlighter>
#include <KSyntaxHighlighting/Theme>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>
#include <cstdio>

namespace {

// The timing loops note the counter, make a change and turn the event loop until the counter
// differs; that is how they know the change was drawn.
class Edit : public QPlainTextEdit {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent* event) override {
        QPlainTextEdit::paintEvent(event);
        // Counted after the base class has drawn, so a changed counter means a finished paint.
        ++paints;
    }
};

// The same size, font and colouring as the measured field, shown and settled.
void showColoured(Edit& edit, const KSyntaxHighlighting::Repository& repository) {
    edit.resize(800, 600);
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setPixelSize(14);
    edit.setFont(font);
    edit.setLineWrapMode(QPlainTextEdit::NoWrap);
    // The document becomes the highlighter's parent and deletes it, so nothing here frees it.
    auto* highlighter = new KSyntaxHighlighting::SyntaxHighlighter(edit.document());
    highlighter->setTheme(repository.defaultTheme(KSyntaxHighlighting::Repository::LightTheme));
    highlighter->setDefinition(repository.definitionForName(QStringLiteral("HTML")));
    edit.show();
    edit.activateWindow();
    edit.setFocus();
    // A fixed number of turns lets the show, focus and first paint events go by; a paint still due
    // would raise the counter later and end a caller's wait too early.
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents();
}

// Gives -1 when the status file cannot be opened or has no VmRSS line. From "VmRSS:   51200 kB"
// the first 6 characters and the outer blanks are cut, and 51200 is what stands before the next
// blank.
long residentKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Stays empty with fewer than two arguments, which leads to the usage message further down. A
    // first argument that is neither mode word is taken as the page's path.
    const QByteArray mode = argc >= 3 ? QByteArray(argv[1]) : QByteArray();
    if (mode == "replace-all" || mode == "open-rss") {
        QFile file(QString::fromLocal8Bit(argv[2]));
        if (!file.open(QIODevice::ReadOnly))
            return 1;
        const QString text = QString::fromUtf8(file.readAll());
        // Declared before the editor and so destroyed after it, because the highlighter's
        // definition and theme come from this repository.
        KSyntaxHighlighting::Repository repository;
        Edit edit;
        showColoured(edit, repository);
        int before = edit.paints;
        edit.setPlainText(text);
        while (edit.paints == before)
            QApplication::processEvents();
        for (int i = 0; i < 20; ++i)
            QApplication::processEvents();
        if (mode == "open-rss") {
            edit.moveCursor(QTextCursor::Start);
            QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
            QApplication::sendEvent(&edit, &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
            QApplication::sendEvent(&edit, &release);
            for (int i = 0; i < 20; ++i)
                QApplication::processEvents();
            std::printf("open-rss: %ld kB\n", residentKb());
            return 0;
        }
        QTextDocument* doc = edit.document();
        QElapsedTimer clock;
        before = edit.paints;
        clock.start();
        int count = 0;
        // The edit block belongs to the document, not to this cursor, so insertions made through
        // the other cursor fall into it too. The document reports them as one change at
        // endEditBlock, which keeps the highlighter from running after each replacement.
        QTextCursor block(doc);
        block.beginEditBlock();
        QTextCursor found = doc->find(QStringLiteral("Section"), 0);
        while (!found.isNull()) {
            // Inserting replaces the selected match and leaves the cursor behind "Part", where the
            // next search starts. In "SectionSection" the first match covers 0 to 7; the cursor
            // then stands at 4 and the next match covers 4 to 11.
            found.insertText(QStringLiteral("Part"));
            ++count;
            found = doc->find(QStringLiteral("Section"), found);
        }
        block.endEditBlock();
        // Asks for a paint even when nothing was found; otherwise the loop below could wait
        // without end.
        edit.viewport()->update();
        while (edit.paints == before)
            QApplication::processEvents();
        std::printf("replace-all: %.2f ms\n", clock.nsecsElapsed() / 1e6);
        std::fprintf(stderr, "(reference: %d replaced)\n", count);
        return 0;
    }
    if (argc < 3) {
        std::fprintf(stderr, "usage: ref-editor PAGE.html KEYS\n");
        return 2;
    }
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    const QString text = QString::fromUtf8(file.readAll());
    const int keys = std::atoi(argv[2]);

    KSyntaxHighlighting::Repository repository;
    Edit edit;
    showColoured(edit, repository);

    QElapsedTimer clock;
    clock.start();
    int before = edit.paints;
    edit.setPlainText(text);
    while (edit.paints == before)
        QApplication::processEvents();
    std::printf("open: %.2f ms\n", clock.nsecsElapsed() / 1e6);
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents();
    edit.moveCursor(QTextCursor::Start);

    for (int k = 0; k < keys; ++k) {
        // Letter and key code go through the alphabet together: k = 27 gives "b" and Key_B.
        const QString character(QChar('a' + k % 26));
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A + k % 26, Qt::NoModifier, character);
        before = edit.paints;
        clock.restart();
        QApplication::sendEvent(&edit, &press);
        while (edit.paints == before)
            QApplication::processEvents();
        std::printf("key: %.1f us\n", clock.nsecsElapsed() / 1e3);
        // Sent after the time was read, so only the press is measured.
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_A + k % 26, Qt::NoModifier, character);
        QApplication::sendEvent(&edit, &release);
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    }
    return 0;
}
