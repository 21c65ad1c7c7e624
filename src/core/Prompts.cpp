#include "core/Prompts.h"

#include "core/CoreHooks.h"
#include "core/Mnemonics.h"

#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QFileDialog>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <memory>
#include <vector>

namespace {
Prompts* installed = nullptr;
int asking = 0;

QtPrompts& qtPrompts() {
    static QtPrompts prompts;
    return prompts;
}

// A message box presses a button for its mnemonic letter typed alone; here
// only Alt+letter does (through the button's shortcut), so a stray key
// answers nothing.
class AltOnlyMnemonics : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            const bool plain = !(key->modifiers() & (Qt::AltModifier | Qt::ControlModifier | Qt::MetaModifier));
            if (plain && !key->text().isEmpty() && key->text().at(0).isLetterOrNumber())
                return true;
        }
        return QObject::eventFilter(watched, event);
    }
};
// The focus is drawn from the start, as in the program's other windows.
class AlertBox : public QMessageBox {
protected:
    void showEvent(QShowEvent* event) override {
        QMessageBox::showEvent(event);
        setAttribute(Qt::WA_KeyboardFocusChange);
    }
};

// What the box shows of a long explanation: lines wrap at the box's width;
// only as many rows as fit a screen show, with a count of the lines left;
// the whole text goes in the scrolling details area. A short one shows
// whole (empty details).
struct ShownText {
    QString summary;
    QString details;
};

// How the informative label lays text out: its font and wrapping width, and
// how many rows the box may give it.
struct TextRoom {
    QFontMetrics metrics;
    int width;
    int maxRows;

    int rowsOf(const QString& line) const {
        if (line.isEmpty())
            return 1;
        const QRect r = metrics.boundingRect(QRect(0, 0, width, 1 << 20), Qt::TextWordWrap, line);
        return std::max(1, (r.height() + metrics.lineSpacing() / 2) / metrics.lineSpacing());
    }
    bool fitsOneRow(const QString& line) const { return metrics.horizontalAdvance(line) <= width; }
};

constexpr QChar kBreak(0x200B);  // zero-width space: a place a line may wrap
constexpr QChar kEllipsis(0x2026);

// Lets a run with no place to wrap (a long name, a path without blanks) wrap
// anyway: a zero-width space every few characters of such a run.
QString breakable(const QString& line) {
    constexpr qsizetype kLongestPiece = 30;  // characters between wrap points
    QTextBoundaryFinder wraps(QTextBoundaryFinder::Line, line);
    QTextBoundaryFinder letters(QTextBoundaryFinder::Grapheme, line);
    QString out;
    qsizetype from = 0;
    for (qsizetype to = wraps.toNextBoundary(); to > 0; to = wraps.toNextBoundary()) {
        qsizetype pieceStart = from;
        letters.setPosition(from);
        for (qsizetype at = letters.toNextBoundary(); at > 0 && at < to; at = letters.toNextBoundary()) {
            if (at - pieceStart >= kLongestPiece) {
                out += line.mid(pieceStart, at - pieceStart) + kBreak;
                pieceStart = at;
            }
        }
        out += line.mid(pieceStart, to - pieceStart);
        from = to;
    }
    return out + line.mid(from);
}

// A line with paths, shortened to one row where it can be: each path keeps
// its first and last folders and its file name; the folders between go from
// the middle outwards, replaced by "…".
QString withShortPaths(const QString& line, const TextRoom& room) {
    if (room.fitsOneRow(line))
        return line;
    // Each path begins at a "/" at the start of the line or after a blank; it
    // runs to where the next one begins.
    QList<qsizetype> starts;
    for (qsizetype i = 0; i < line.size(); ++i)
        if (line[i] == QLatin1Char('/') && (i == 0 || line[i - 1].isSpace()))
            starts << i;
    if (starts.isEmpty()) {
        const qsizetype slash = line.indexOf(QLatin1Char('/'));
        if (slash < 0)
            return line;
        starts << 0;  // a relative path: the line's first "/" is in it
    }
    struct Path {
        QStringList parts;  // what lies between its slashes
        qsizetype first, last;  // the folders that may go: [first, last)
        qsizetype gone = 0;     // how many have gone, from the middle
    };
    QString head = line.left(starts.front());
    std::vector<Path> paths;
    for (qsizetype k = 0; k < starts.size(); ++k) {
        const qsizetype end = k + 1 < starts.size() ? starts[k + 1] : line.size();
        Path p;
        p.parts = line.mid(starts[k], end - starts[k]).split(QLatin1Char('/'));
        // Keep the first folder (after a leading "/"), the last one and the name.
        p.first = p.parts.front().isEmpty() ? 2 : 1;
        p.last = std::max(p.first, p.parts.size() - 2);
        paths.push_back(p);
    }
    const auto join = [&] {
        QString out = head;
        for (const Path& p : paths) {
            const qsizetype count = p.last - p.first;
            const qsizetype goneFrom = p.first + (count - p.gone) / 2;
            for (qsizetype i = 0; i < p.parts.size(); ++i) {
                if (i >= goneFrom && i < goneFrom + p.gone) {
                    if (i == goneFrom)
                        out += kEllipsis + QStringLiteral("/");
                    continue;
                }
                out += p.parts[i];
                if (i + 1 < p.parts.size())
                    out += QLatin1Char('/');
            }
        }
        return out;
    };
    QString shown = line;
    while (!room.fitsOneRow(shown)) {
        // One more folder goes from the path that has the most left.
        Path* most = nullptr;
        for (Path& p : paths)
            if (p.gone < p.last - p.first && (!most || p.last - p.first - p.gone > most->last - most->first - most->gone))
                most = &p;
        if (!most)
            break;
        ++most->gone;
        shown = join();
    }
    return shown;
}

// The start of a line that fills the rows left, cut where the line may wrap
// (after a word), and "…".
QString firstRows(const QString& line, int rows, const TextRoom& room) {
    const QString text = breakable(line);
    QTextBoundaryFinder wraps(QTextBoundaryFinder::Line, text);
    QList<qsizetype> cuts;
    for (qsizetype at = wraps.toNextBoundary(); at > 0; at = wraps.toNextBoundary())
        cuts << at;
    const auto cutAt = [&](qsizetype i) { return text.left(cuts[i]).trimmed() + kEllipsis; };
    // The longest start that fits: a binary search over the wrap points.
    qsizetype low = 0, high = cuts.size();
    while (low < high) {
        const qsizetype mid = (low + high) / 2;
        if (room.rowsOf(cutAt(mid)) <= rows)
            low = mid + 1;
        else
            high = mid;
    }
    return low == 0 ? QString(kEllipsis) : cutAt(low - 1);
}

ShownText shownText(const QString& explanation, const TextRoom& room) {
    const QStringList lines = explanation.split(QLatin1Char('\n'));
    int rows = 0;
    for (qsizetype i = 0; i < lines.size() && rows <= room.maxRows; ++i)
        rows += room.rowsOf(breakable(lines[i]));
    if (rows <= room.maxRows) {
        QStringList shown;
        for (const QString& line : lines)
            shown << breakable(line);
        return {shown.join(QLatin1Char('\n')), QString()};
    }
    // One row is kept for the line that tells what is left out.
    int left = room.maxRows - 1;
    QStringList shown;
    qsizetype count = 0;
    for (; count < lines.size() && left > 0; ++count) {
        const QString line = breakable(withShortPaths(lines[count], room));
        const int need = room.rowsOf(line);
        if (need > left) {
            if (count == 0 || left >= 3) {
                shown << firstRows(withShortPaths(lines[count], room), left, room);
                ++count;
            }
            break;
        }
        shown << line;
        left -= need;
    }
    if (count < lines.size())
        shown << QStringLiteral("%1 more lines: Show Details lists everything.").arg(lines.size() - count);
    else
        shown << QStringLiteral("Show Details shows the whole text.");
    return {shown.join(QLatin1Char('\n')), explanation};
}

}  // namespace

Prompts& Prompts::current() {
    return installed ? *installed : qtPrompts();
}

void Prompts::install(Prompts* prompts) {
    installed = prompts;
}

QMessageBox* QtPrompts::buildAlert(const Alert& alert) {
    auto* box = new AlertBox;
    box->installEventFilter(new AltOnlyMnemonics(box));
    box->setWindowModality(Qt::ApplicationModal);
    box->setIcon(alert.icon == Alert::Icon::Caution ? QMessageBox::Warning
                                                    : QMessageBox::Information);
    // Texts come from projects and file names: never interpret them as markup
    // (the detail label would otherwise render it and open its links).
    box->setTextFormat(Qt::PlainText);
    box->setText(alert.message);
    // A long list stays on screen: the rest scrolls in the details area.
    // The label is measured as the box lays it out: wrapped at about half the
    // screen's width, as many rows as two fifths of its height hold.
    box->setInformativeText(QStringLiteral(" "));
    const QLabel* informative = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
    const QFontMetrics metrics(informative ? informative->font() : box->font());
    const QRect screen = box->screen()->availableGeometry();
    const int lineSpacing = std::max(1, metrics.lineSpacing());
    const TextRoom room{metrics, std::min(screen.width() / 2, 500) - 2 * metrics.averageCharWidth(),
                        std::clamp(screen.height() * 2 / 5 / lineSpacing, 6, 24)};
    const ShownText shown = shownText(alert.explanation, room);
    box->setInformativeText(shown.summary);
    if (!shown.details.isEmpty())
        box->setDetailedText(shown.details);
    for (QLabel* label : box->findChildren<QLabel*>()) {
        label->setTextFormat(Qt::PlainText);
        label->setOpenExternalLinks(false);
    }
    const int escape = escapeAnswer(alert);
    const int preferred = alert.cancelIsDefault && !alert.cancel.isEmpty() ? 2 : 1;
    // Each button gets a mnemonic of its own ("Don't Save" among "Save" and
    // "Cancel" too).
    const QStringList captions = withMnemonics(
        {alert.action.isEmpty() ? QMessageBox::tr("OK") : alert.action, alert.cancel, alert.alternate});
    auto add = [&](const QString& text, int answer, QMessageBox::ButtonRole role) {
        QPushButton* button = box->addButton(text, role);
        button->setProperty("qpAnswer", answer);
        if (answer == preferred)
            box->setDefaultButton(button);
        if (answer == escape)
            box->setEscapeButton(button);
    };
    add(captions[0], 1, QMessageBox::AcceptRole);
    if (!alert.cancel.isEmpty())
        add(captions[1], 2, escape == 2 ? QMessageBox::RejectRole : QMessageBox::DestructiveRole);
    if (!alert.alternate.isEmpty())
        add(captions[2], 3, escape == 3 ? QMessageBox::RejectRole : QMessageBox::DestructiveRole);
    return box;
}

int Prompts::escapeAnswer(const Alert& alert) {
    if (alert.escapeIsAlternate && !alert.alternate.isEmpty())
        return 3;
    if (!alert.cancel.isEmpty())
        return 2;
    return 1;
}

Prompts::Asking::Asking() {
    ++asking;
}

Prompts::Asking::~Asking() {
    if (--asking == 0 && CoreHooks::QuestionsAnswered)
        CoreHooks::QuestionsAnswered();
}

int Prompts::questionsOpen() {
    return asking;
}

int QtPrompts::alert(const Alert& alert) {
    if (alert.beep)
        QApplication::beep();
    std::unique_ptr<QMessageBox> box(buildAlert(alert));
    {
        const Asking onScreen;
        box->exec();
    }
    const QAbstractButton* pressed = box->clickedButton();
    return pressed ? pressed->property("qpAnswer").toInt() : 0;
}

QFileDialog* QtPrompts::buildFileDialog(const FileDialog& dialog, FileKind kind) {
    auto* box = new QFileDialog(dialog.parent, dialog.title, dialog.directory, dialog.filter);
    // The widget dialog, so the prompt has a line of its own.
    box->setOption(QFileDialog::DontUseNativeDialog);
    switch (kind) {
    case FileKind::Open:
        box->setFileMode(QFileDialog::ExistingFile);
        break;
    case FileKind::OpenMany:
        box->setFileMode(QFileDialog::ExistingFiles);
        break;
    case FileKind::Save:
        box->setFileMode(QFileDialog::AnyFile);
        box->setAcceptMode(QFileDialog::AcceptSave);
        if (!dialog.suggestedName.isEmpty())
            box->selectFile(dialog.suggestedName);
        box->setOption(QFileDialog::DontConfirmOverwrite, !dialog.confirmOverwrite);
        break;
    case FileKind::Folder:
        box->setFileMode(QFileDialog::Directory);
        box->setOption(QFileDialog::ShowDirsOnly);
        break;
    }
    if (!dialog.acceptLabel.isEmpty())
        box->setLabelText(QFileDialog::Accept, dialog.acceptLabel);
    if (!dialog.prompt.isEmpty()) {
        auto* grid = qobject_cast<QGridLayout*>(box->layout());
        if (!grid) {
            box->setWindowTitle(dialog.title.isEmpty() ? dialog.prompt
                                                       : dialog.title + " - " + dialog.prompt);
        } else {
            // Move every row down one and put the prompt on top.
            struct Placed {
                QLayoutItem* item;
                int row, column, rows, columns;
            };
            std::vector<Placed> placed;
            while (grid->count() > 0) {
                Placed p{};
                grid->getItemPosition(0, &p.row, &p.column, &p.rows, &p.columns);
                p.item = grid->takeAt(0);
                placed.push_back(p);
            }
            auto* label = new QLabel(dialog.prompt, box);
            label->setObjectName(QStringLiteral("qpPrompt"));
            label->setTextFormat(Qt::PlainText);
            label->setWordWrap(true);
            grid->addWidget(label, 0, 0, 1, -1);
            for (const Placed& p : placed)
                grid->addItem(p.item, p.row + 1, p.column, p.rows, p.columns);
        }
    }
    return box;
}

namespace {
QStringList runFileDialog(const Prompts::FileDialog& dialog, QtPrompts::FileKind kind) {
    std::unique_ptr<QFileDialog> box(QtPrompts::buildFileDialog(dialog, kind));
    const Prompts::Asking onScreen;
    if (box->exec() != QDialog::Accepted)
        return {};
    return box->selectedFiles();
}
}  // namespace

QString QtPrompts::openFile(const FileDialog& dialog) {
    return runFileDialog(dialog, FileKind::Open).value(0);
}

QStringList QtPrompts::openFiles(const FileDialog& dialog) {
    return runFileDialog(dialog, FileKind::OpenMany);
}

QString QtPrompts::saveFile(const FileDialog& dialog) {
    return runFileDialog(dialog, FileKind::Save).value(0);
}

QString QtPrompts::chooseFolder(const FileDialog& dialog) {
    return runFileDialog(dialog, FileKind::Folder).value(0);
}

int QtPrompts::runModal(QDialog* dialog) {
    const Asking onScreen;
    return dialog->exec();
}
