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
#include <QRegularExpression>
#include <QScreen>
#include <QTextBoundaryFinder>
#include <QWindow>

#include <algorithm>
#include <memory>
#include <vector>

namespace {
Prompts* installed = nullptr;
int asking = 0;
int inner = 0;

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

// Whether a word names an address ("https://…", "mailto:…", "//host/…"):
// its host must show, so it is never shortened as a path.
bool isAddress(const QString& word) {
    static const QRegularExpression scheme(QStringLiteral("^[^A-Za-z0-9]*[A-Za-z][A-Za-z0-9+.-]*:"));
    return word.contains(QLatin1String("//")) || scheme.match(word).hasMatch();
}

// A line with paths, shortened to one row where it can be. A path is a word
// (a run without blanks) with a "/" in it that is not an address: each keeps
// its first and last folders and its file name; the folders between go from
// the middle outwards, replaced by "…". The words between show whole.
QString withShortPaths(const QString& line, const TextRoom& room) {
    if (room.fitsOneRow(line))
        return line;
    struct Piece {
        QString text;       // a blank run, a word, or a path whole
        QStringList parts;  // a path's names between its slashes; empty otherwise
        qsizetype first = 0, last = 0;  // the folders that may go: [first, last)
        qsizetype gone = 0;             // how many have gone, from the middle
        qsizetype left() const { return last - first - gone; }
        QString shown() const {
            if (parts.isEmpty())
                return text;
            const qsizetype goneFrom = first + (last - first - gone) / 2;
            QString out;
            for (qsizetype i = 0; i < parts.size(); ++i) {
                if (i >= goneFrom && i < goneFrom + gone) {
                    if (i == goneFrom)
                        out += kEllipsis + QStringLiteral("/");
                    continue;
                }
                out += parts[i];
                if (i + 1 < parts.size())
                    out += QLatin1Char('/');
            }
            return out;
        }
    };
    std::vector<Piece> pieces;
    for (qsizetype i = 0; i < line.size();) {
        const bool blank = line[i].isSpace();
        qsizetype end = i;
        while (end < line.size() && line[end].isSpace() == blank)
            ++end;
        Piece piece;
        piece.text = line.mid(i, end - i);
        if (!blank && piece.text.contains(QLatin1Char('/')) && !isAddress(piece.text)) {
            piece.parts = piece.text.split(QLatin1Char('/'));
            // Keep the first folder (after a leading "/"), the last one and the name.
            piece.first = piece.parts.front().isEmpty() ? 2 : 1;
            piece.last = std::max(piece.first, piece.parts.size() - 2);
        }
        pieces.push_back(piece);
        i = end;
    }
    const auto join = [&] {
        QString out;
        for (const Piece& piece : pieces)
            out += piece.shown();
        return out;
    };
    QString shown = line;
    while (!room.fitsOneRow(shown)) {
        // One more folder goes from the path that has the most left.
        Piece* most = nullptr;
        for (Piece& piece : pieces)
            if (piece.left() > 0 && (!most || piece.left() > most->left()))
                most = &piece;
        if (!most)
            break;
        ++most->gone;
        shown = join();
    }
    return shown;
}

// The start of a line that fills the rows left, cut where the line may wrap
// (after a word), and "…". Its first `keep` characters are never cut: they
// show whole even where they need more rows.
QString firstRows(const QString& line, int rows, const TextRoom& room, qsizetype keep = 0) {
    const QString kept = breakable(line.left(keep));
    const QString text = keep > 0 ? kept + kBreak + breakable(line.mid(keep)) : breakable(line);
    const qsizetype shortest = keep > 0 ? kept.size() + 1 : 1;
    QTextBoundaryFinder wraps(QTextBoundaryFinder::Line, text);
    QList<qsizetype> cuts;
    for (qsizetype at = wraps.toNextBoundary(); at > 0; at = wraps.toNextBoundary())
        if (at >= shortest)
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
    if (low > 0)
        return cutAt(low - 1);
    return keep > 0 ? kept + kEllipsis : QString(kEllipsis);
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

// An address as the box shows it: the address without its user name, which
// begins with the scheme and the whole host (and port), and the user name on
// a line of its own, named as such. Escapes stay as they are and the host
// shows in its ASCII form, so neither bidi marks nor look-alike letters
// change what is read.
struct AddressLines {
    QString line;
    qsizetype head = 0;  // how much of the line is the scheme and host
    QString userInfo;    // empty without a user name
    // A mail address's recipients, a line for each kind it names ("To:",
    // "Cc:", "Bcc:"), never cut.
    QStringList recipients;
};

// The recipients of a mailto address: those of its path and of its "to",
// "cc" and "bcc" fields (named in any case, escaped or not), each as the
// address writes it.
QStringList mailRecipients(const QUrl& url) {
    if (url.scheme().compare(QLatin1String("mailto"), Qt::CaseInsensitive) != 0)
        return {};
    const QString kinds[] = {QStringLiteral("to"), QStringLiteral("cc"), QStringLiteral("bcc")};
    const QString names[] = {QStringLiteral("To: "), QStringLiteral("Cc: "), QStringLiteral("Bcc: ")};
    QStringList found[3];
    if (const QString path = url.path(QUrl::FullyEncoded); !path.isEmpty())
        found[0] << path;
    const QString query = url.query(QUrl::FullyEncoded);
    for (const QString& field : query.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        const qsizetype eq = field.indexOf(QLatin1Char('='));
        const QString key = QUrl::fromPercentEncoding(field.left(eq < 0 ? field.size() : eq).toUtf8());
        const QString value = eq < 0 ? QString() : field.mid(eq + 1);
        for (int k = 0; k < 3; ++k)
            if (key.trimmed().compare(kinds[k], Qt::CaseInsensitive) == 0 && !value.isEmpty())
                found[k] << value;
    }
    QStringList lines;
    for (int k = 0; k < 3; ++k)
        if (!found[k].isEmpty())
            lines << names[k] + found[k].join(QStringLiteral(", "));
    return lines;
}

AddressLines addressLines(const QUrl& url) {
    AddressLines out;
    const auto encoded = QUrl::FullyEncoded | QUrl::RemoveUserInfo;
    out.line = url.toString(encoded);
    const QString head = url.host().isEmpty()
                             ? url.scheme() + QLatin1Char(':')
                             : url.toString(encoded | QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment);
    if (out.line.startsWith(head))
        out.head = head.size();
    const QString user = url.userInfo(QUrl::FullyEncoded);
    if (!user.isEmpty())
        out.userInfo = QStringLiteral("User name in the address: ") + user;
    out.recipients = mailRecipients(url);
    return out;
}

// The address above the explanation. Where the whole does not fit, the user
// name keeps three rows at most, a mail address's recipients all they need,
// the explanation what shownText gives it in half the rows, and the address
// the rows left, cut at its end but never
// inside its scheme and host.
ShownText shownAddress(const QUrl& url, const QString& explanation, const TextRoom& room) {
    const AddressLines address = addressLines(url);
    QStringList whole{address.line};
    if (!address.userInfo.isEmpty())
        whole << address.userInfo;
    whole << address.recipients;
    if (!explanation.isEmpty())
        whole << QString() << explanation.split(QLatin1Char('\n'));
    int rows = 0;
    QStringList shown;
    for (const QString& line : whole) {
        shown << breakable(line);
        rows += room.rowsOf(shown.back());
    }
    if (rows <= room.maxRows)
        return {shown.join(QLatin1Char('\n')), QString()};

    shown.clear();
    int used = 1;  // the line that points to the details
    QString user;
    if (!address.userInfo.isEmpty()) {
        user = breakable(address.userInfo);
        if (room.rowsOf(user) > 3)
            user = firstRows(address.userInfo, 3, room);
        used += room.rowsOf(user);
    }
    QStringList recipients;
    for (const QString& line : address.recipients) {
        recipients << breakable(line);
        used += room.rowsOf(recipients.back());
    }
    ShownText tail;
    if (!explanation.isEmpty()) {
        TextRoom half = room;
        half.maxRows = std::max(3, room.maxRows / 2);
        tail = shownText(explanation, half);
        used += 1 + room.rowsOf(tail.summary);
    }
    const int rowsLeft = std::max(1, room.maxRows - used);
    const QString line = breakable(address.line);
    shown << (room.rowsOf(line) <= rowsLeft ? line : firstRows(address.line, rowsLeft, room, address.head));
    if (!user.isEmpty())
        shown << user;
    shown << recipients;
    if (!explanation.isEmpty())
        shown << QString() << tail.summary;
    if (tail.details.isEmpty())
        shown << QStringLiteral("Show Details shows the whole text.");
    return {shown.join(QLatin1Char('\n')), whole.join(QLatin1Char('\n'))};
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
    if (alert.window) {
        box->winId();
        if (QWindow* over = alert.window->window()->windowHandle())
            box->windowHandle()->setTransientParent(over);
    }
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
    const ShownText shown = alert.address.isEmpty() ? shownText(alert.explanation, room)
                                                    : shownAddress(alert.address, alert.explanation, room);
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
    --asking;
}

int Prompts::questionsOpen() {
    return asking;
}

Prompts::InnerLoop::InnerLoop() {
    ++inner;
}

Prompts::InnerLoop::~InnerLoop() {
    if (--inner == 0 && CoreHooks::QuestionsAnswered)
        CoreHooks::QuestionsAnswered();
}

int Prompts::innerLoops() {
    return inner;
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
