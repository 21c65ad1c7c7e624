#include "core/Prompts.h"

#include "core/Mnemonics.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include <algorithm>
#include <memory>
#include <vector>

namespace {
Prompts* installed = nullptr;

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

// What the box shows of a long explanation: its first lines, each cut to a
// width that fits a screen, and how many more there are; the whole text goes
// in the scrolling details area. A short one shows whole (empty details).
struct ShownText {
    QString summary;
    QString details;
};

ShownText shownText(const QString& explanation) {
    constexpr qsizetype kMaxLines = 10;
    constexpr qsizetype kMaxLine = 100;  // characters
    const QStringList lines = explanation.split(QLatin1Char('\n'));
    const bool tooWide = std::any_of(lines.begin(), lines.end(), [](const QString& l) { return l.size() > kMaxLine; });
    if (lines.size() <= kMaxLines && !tooWide)
        return {explanation, QString()};
    QStringList shown;
    for (qsizetype i = 0; i < std::min(lines.size(), kMaxLines); ++i) {
        const QString& line = lines[i];
        shown << (line.size() <= kMaxLine ? line
                                          : line.left(kMaxLine / 2 - 1) + QChar(0x2026) + line.right(kMaxLine / 2));
    }
    if (lines.size() > kMaxLines)
        shown << QStringLiteral("%1 more lines: Show Details lists everything.").arg(lines.size() - kMaxLines);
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
    const ShownText shown = shownText(alert.explanation);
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

int QtPrompts::alert(const Alert& alert) {
    if (alert.beep)
        QApplication::beep();
    std::unique_ptr<QMessageBox> box(buildAlert(alert));
    box->exec();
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
    return dialog->exec();
}
