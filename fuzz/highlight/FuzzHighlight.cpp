// libFuzzer target: the input picks a definition and a run of random edits
// (typing, deleting, pasting, Return, line ends, surrogates, Replace All,
// Undo and Redo) on a field, with the highlighter finishing between some
// steps and not others; whenever it has finished, every line must hold what
// a fresh field with the same text colours it as. Long lines come from the
// input's own text, so edits inside them take the incremental colouring.
// Right after some steps, before any colouring, the caret's x and where a
// click lands agree with a fresh field's.
#include "../../tests/editor/control/EditDifferential.h"

#include <QApplication>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

struct Input {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    bool done() const { return at >= size; }
    int next(int bound) {
        if (bound <= 1)
            return 0;
        unsigned value = 0;
        for (int i = 0; i < 2; ++i)
            value = value << 8 | (at < size ? data[at++] : 0);
        return int(value % unsigned(bound));
    }
};

const std::vector<std::shared_ptr<const HighlightDefinition>>& definitions() {
    static const auto list = [] {
        std::vector<std::shared_ptr<const HighlightDefinition>> made;
        for (const auto& [name, source] : editdiff::definitionSources())
            made.push_back(loadSyntaxDefinition(source));
        return made;
    }();
    return list;
}

void fail(const std::string& difference) {
    std::fprintf(stderr, "coloured unlike a fresh field:\n%s\n", difference.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static QApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input input{data, size};
    const auto& definition = definitions()[size_t(input.next(int(definitions().size())))];
    editdiff::Field field;
    editdiff::Field fresh;
    editdiff::prepare(field, definition);
    editdiff::prepare(fresh, definition);
    // The start text: a page, then one long line of a word repeated (over
    // the length from which a line's colouring is spliced after an edit).
    QString text = QStringLiteral("<html>\n<!-- c -->\r\n<p a=\"1\">x</p>\r{\n  `t`\n}\n");
    if (input.next(2)) {
        const QString word = editdiff::pieces()[input.next(int(editdiff::pieces().size()))];
        QString line;
        while (line.size() < 2600)
            line += word + QLatin1Char(input.next(3) ? 'a' : ' ');
        line.remove(QLatin1Char('\r'));
        line.remove(QLatin1Char('\n'));
        text.insert(input.next(int(text.size()) + 1), line);
    }
    field.setText(text);
    const auto next = [&](int bound) { return input.next(bound); };
    int eventID = 1;
    for (int steps = 0; !input.done() && steps < 60; ++steps) {
        editdiff::step(field, next, eventID);
        // The caret and clicks before any colouring, and the colouring
        // between steps, are looked at on every seventh offset (from one
        // the input picks) and the line ends; the last comparison looks at
        // every offset.
        const editdiff::Offsets some{7, input.next(7)};
        const int how = input.next(3);
        if (input.next(2)) {
            const std::string difference = editdiff::caretDifference(field, fresh, some);
            if (!difference.empty())
                fail("before colouring: " + difference);
        }
        if (how == 0) {
            const std::string difference = editdiff::difference(field, fresh, some);
            if (!difference.empty())
                fail(difference);
        } else {
            editdiff::letHighlighterRun(field, how);
        }
    }
    const std::string difference = editdiff::difference(field, fresh);
    if (!difference.empty())
        fail(difference);
    return 0;
}
