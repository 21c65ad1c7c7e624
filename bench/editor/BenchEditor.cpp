// Opens a page in an 800 x 600 code editor field and types characters at its
// top, timing each from the key event to the end of the paint that shows the
// line coloured again.
//   bench-editor DEFINITION.xml PAGE.html KEYS
// Prints "open: N ms" and one "key: N us" line per typed character.
#include "../BenchSupport.h"
#include "editor/control/CodeEditField.h"

#include "editor/model/HighlightDefinition.h"
#include "editor/model/LineHighlighter.h"
#include "editor/model/Message.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <cstdio>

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
        if (m.Sender() == lineHighlighter() && m.Info(1).toInt() == LineHighlighter::LineHighlighted)
            coloured.insert(m.Info(2).toInt());
    }
    std::set<int> coloured;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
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
    while (field.lineHighlighter()->isRunning())
        QApplication::processEvents();
    QApplication::processEvents();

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
        const QString character(QChar('a' + k % 26));
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A + k % 26, Qt::NoModifier, character);
        field.coloured.clear();
        const int paintsBefore = host.paints;
        clock.restart();
        QApplication::sendEvent(&field, &press);
        int paintsAfterColour = -1;
        while (true) {
            if (paintsAfterColour < 0 && field.coloured.count(0))
                paintsAfterColour = host.paints;
            if (paintsAfterColour >= 0 && host.paints > paintsAfterColour && host.paints > paintsBefore)
                break;
            QApplication::processEvents();
        }
        std::printf("key: %.1f us\n", clock.nsecsElapsed() / 1e3);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_A + k % 26, Qt::NoModifier, character);
        QApplication::sendEvent(&field, &release);
        while (field.lineHighlighter()->isRunning())
            QApplication::processEvents();
    }
    return 0;
}
