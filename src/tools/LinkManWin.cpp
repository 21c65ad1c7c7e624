/*
 * Shows a window-modal sheet that drives one LinkUpdater through a check pass and, if that finds
 * matches, an update pass. LinkManager fills in the engine, queues the check and blocks until the
 * sheet closes. Both passes go through runPass, which runs the engine synchronously, feeds its log
 * and progress to the widgets and then sets up the next step. The Update button's caption carries
 * that step: "Update" starts the second pass, "Done" closes. m_running blocks the buttons and
 * cancel keys during a pass, and m_cancelled is shared with the engine's yield callback.
 */
#include "tools/LinkManWin.h"
#include "app/WindowFrame.h"

#include "app/ButtonRow.h"
#include "core/Prompts.h"
#include "tools/CancelKey.h"
#include "tools/ToolTurn.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

LinkManWin::LinkManWin(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("LinkManWin"));
    setWindowTitle(QStringLiteral("Update Links"));
    // A sheet with a title only (no close, minimise or maximise box): only its
    // two buttons close it.
    WindowFrame::titleOnly(this);
    setWindowModality(Qt::WindowModal);
    setMinimumSize(400, 300);
    // Equal minimum and maximum widths fix the width at 400, so only the height can change and
    // resizeEvent can keep its x positions constant.
    setMaximumSize(400, 32000);
    resize(400, 300);

    StatusLabel = new QLabel(QStringLiteral("Checking Links..."), this);
    // Two lines tall, so the longest message wraps instead of being cut.
    StatusLabel->setGeometry(12, 4, 376, 30);
    StatusLabel->setWordWrap(true);
    StatusLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QFont labelFont = StatusLabel->font();
    labelFont.setPixelSize(12);
    StatusLabel->setFont(labelFont);

    StatusProgress = new QProgressBar(this);
    StatusProgress->setGeometry(12, 36, 376, 12);
    StatusProgress->setRange(0, 100);
    StatusProgress->setValue(0);
    StatusProgress->setTextVisible(false);

    // Only shown: Return in it presses the default button.
    LogField = new QPlainTextEdit(this);
    LogField->setReadOnly(true);
    LogField->setGeometry(12, 62, 376, 188);
    QFont logFont(QStringLiteral("Verdana"));
    logFont.setPixelSize(11);
    LogField->setFont(logFont);
    LogField->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    LogField->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QPalette palette = LogField->palette();
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Text, Qt::black);
    LogField->setPalette(palette);

    UpdateBtn = new QPushButton(QStringLiteral("Update"), this);
    UpdateBtn->setGeometry(298, 265, 90, 20);
    UpdateBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    CancelBtn->setGeometry(196, 265, 90, 20);
    // resizeEvent finds this row with findChild, so it must stay a child of the sheet.
    auto* row = new ButtonRow(this);
    row->add(CancelBtn, QDialogButtonBox::RejectRole);
    row->add(UpdateBtn, QDialogButtonBox::AcceptRole);
    connect(UpdateBtn, &QPushButton::clicked, this, &LinkManWin::UpdateBtn_Action);
    connect(CancelBtn, &QPushButton::clicked, this, &LinkManWin::CancelBtn_Action);
    UpdateBtn->setFocus();
}

LinkManWin::~LinkManWin() {
    *m_cancelled = true;
}

void LinkManWin::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // The log takes up any change of height; the buttons keep to the bottom.
    const int extra = height() - 300;
    // At a height of 400, extra is 100: the log becomes 288 high and ends at y 350, and the row
    // moves to y 365, keeping the 15 pixel gap.
    LogField->setGeometry(12, 62, 376, 188 + extra);
    if (auto* row = findChild<ButtonRow*>())
        row->move(196, 265 + extra);
}

void LinkManWin::LinkManager(QWidget* window, const QString& file, const QString& oldPath,
                             const QString& newPath, int kind, const XmlRef& toc,
                             const QString& sourceFolder) {
    // The sheet is a child of the window and can be destroyed with it during the modal loop; the
    // QPointer then turns null and the deleteLater below is skipped.
    QPointer<LinkManWin> sheet = new LinkManWin(window);
    LinkUpdater& up = *sheet->engine;
    up.origsource = oldPath;
    up.newsource = newPath;
    up.thischange = kind;
    up.sourcewell = sourceFolder;
    up.seldoc = file;
    up.maintocnode = toc;
    // The check pass begins once the sheet's modal loop runs.
    QTimer::singleShot(0, sheet, &LinkManWin::CheckThread_Run);
    Prompts::current().runModal(sheet);
    if (sheet)
        sheet->deleteLater();
}

void LinkManWin::setStatus(const QString& text, bool bold) {
    QFont font = StatusLabel->font();
    font.setBold(bold);
    StatusLabel->setFont(font);
    StatusLabel->setText(text);
}

void LinkManWin::UpdateBtn_Action() {
    if (m_running)
        return;
    // The caption without its mnemonic mark.
    const QString caption = UpdateBtn->text().remove(QLatin1Char('&'));
    // The caption is compared as text, so it must match the strings set in the constructor and in
    // runPass.
    if (caption == QLatin1String("Done"))
        close();
    else if (caption == QLatin1String("Update"))
        UpdateThread_Run();
}

void LinkManWin::CancelBtn_Action() {
    if (!m_running)
        close();
}

void LinkManWin::reject() {
    // Escape and Command-period do nothing while a pass runs.
    if (!m_running)
        QDialog::reject();
}

void LinkManWin::closeEvent(QCloseEvent* event) {
    *m_cancelled = true;
    // The base handler calls the overridden reject(), so a close during a pass leaves the sheet
    // visible.
    QDialog::closeEvent(event);
}

void LinkManWin::CheckThread_Run() {
    if (engine->checkdone || m_running)
        return;
    runPass(false);
}

void LinkManWin::UpdateThread_Run() {
    // The engine sets checkdone and updatedone as its passes end, so an update needs a finished
    // check and runs once.
    if (!engine->checkdone || engine->updatedone || m_running)
        return;
    runPass(true);
}

void LinkManWin::runPass(bool update) {
    QPointer<LinkManWin> self(this);
    // This reference keeps the engine alive until the pass returns, even if the sheet is destroyed
    // while the pass yields; the callbacks test `self` for the same reason.
    const std::shared_ptr<LinkUpdater> up = engine;
    m_running = true;
    setStatus(update ? QStringLiteral("Updating Links...") : QStringLiteral("Checking Links..."),
              false);
    UpdateBtn->setEnabled(false);
    CancelBtn->setEnabled(false);
    up->clearLog = [self] {
        if (self)
            self->LogField->clear();
    };
    up->logLine = [self](const QString& line) {
        if (self)
            self->LogField->appendPlainText(line);
    };
    up->progress = progressOn(StatusProgress);
    up->yield = toolTurn(this, m_cancelled);

    if (update)
        up->update();
    else
        up->check();
    // Once the sheet is gone, no member or widget may be touched.
    if (!self)
        return;

    m_running = false;
    QApplication::beep();
    // The engine sets item counts as the range and skips its own final reset when a pass was
    // stopped.
    StatusProgress->setRange(0, 100);
    StatusProgress->setValue(0);
    CancelBtn->setEnabled(true);
    // The button must be enabled before setFocus, because a disabled widget can't take focus.
    UpdateBtn->setEnabled(true);
    UpdateBtn->setFocus();
    if (update) {
        setStatus(up->errorLogged
                      ? QStringLiteral("Not all affected links could be updated. See the errors in the log.")
                      : QStringLiteral("All affected links are now updated."),
                  true);
        ButtonRow::setCaption(UpdateBtn, QStringLiteral("Done"));
    } else if (up->matchesfound) {
        // The caption stays "Update", so the next click starts the update pass.
        setStatus(QStringLiteral("Do you want to update these affected links?"), true);
    } else {
        setStatus(QStringLiteral("No affected links found. No update needed."), true);
        ButtonRow::setCaption(UpdateBtn, QStringLiteral("Done"));
    }
}

void LinkManWin::keyPressEvent(QKeyEvent* event) {
    if (isCancelKey(event)) {
        reject();
        return;
    }
    QDialog::keyPressEvent(event);
}
