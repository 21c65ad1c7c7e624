// The reference of the editor benchmark: a Qt 5 QPlainTextEdit coloured by
// KSyntaxHighlighting's HTML definition, measured like bench-editor.
//   ref-editor PAGE.html KEYS
// Prints "open: N ms" and one "key: N us" line per typed character.
#include <KSyntaxHighlighting/Definition>
#include <KSyntaxHighlighting/Repository>
#include <KSyntaxHighlighting/SyntaxHighlighter>
#include <KSyntaxHighlighting/Theme>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <cstdio>

namespace {

class Edit : public QPlainTextEdit {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent* event) override {
        QPlainTextEdit::paintEvent(event);
        ++paints;
    }
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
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
    edit.resize(800, 600);
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setPixelSize(14);
    edit.setFont(font);
    edit.setLineWrapMode(QPlainTextEdit::NoWrap);
    auto* highlighter = new KSyntaxHighlighting::SyntaxHighlighter(edit.document());
    highlighter->setTheme(repository.defaultTheme(KSyntaxHighlighting::Repository::LightTheme));
    highlighter->setDefinition(repository.definitionForName(QStringLiteral("HTML")));
    edit.show();
    edit.activateWindow();
    edit.setFocus();
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents();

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
        const QString character(QChar('a' + k % 26));
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A + k % 26, Qt::NoModifier, character);
        before = edit.paints;
        clock.restart();
        QApplication::sendEvent(&edit, &press);
        while (edit.paints == before)
            QApplication::processEvents();
        std::printf("key: %.1f us\n", clock.nsecsElapsed() / 1e3);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_A + k % 26, Qt::NoModifier, character);
        QApplication::sendEvent(&edit, &release);
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    }
    return 0;
}
