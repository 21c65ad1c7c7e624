/*
 * Asks a VersionReporter whether a newer version exists and shows the answer. UpdateCheckBtn
 * starts the request, and its outcome comes back through the Error or the PageReceived signal,
 * whose handlers replace the loading text. The caption of UpdateSiteBtn doubles as the window's
 * memory of the result: it decides which page the button opens.
 */
#include "dialogs/UpdateWin.h"

#include "app/ButtonRow.h"
#include "core/QPGlobals.h"
#include "core/SystemHelpers.h"
#include "dialogs/VersionReporter.h"

#include <QLabel>
#include <QPushButton>

namespace {
// Shown at first and put back after an error, so that the loading text does not stay.
const QString kQuestion = QStringLiteral("Are you using the latest version of Quillpath?");
const QString kVisitSite = QStringLiteral("Visit Official Web Site");
const QString kDownload = QStringLiteral("Download New Version");
}  // namespace

UpdateWin::UpdateWin()
    : DialogWindow({QStringLiteral("UpdateWin"), QStringLiteral("Check for Updates"), {354, 148}}) {
    UpdateText1 = addLabel(QStringLiteral("UpdateText1"), kQuestion, {12, 10, 330, 18});
    UpdateText1->setAlignment(Qt::AlignCenter);
    UpdateCheckBtn = addButton(QStringLiteral("UpdateCheckBtn"),
                               QStringLiteral("Check Online for Updates"), {12, 34, 330, 24});
    UpdateText2 = addLabel(QStringLiteral("UpdateText2"), initialAdvice(), {12, 64, 330, 38});
    UpdateText2->setAlignment(Qt::AlignCenter);
    UpdateText2->setWordWrap(true);
    UpdateCancel = addButton(QStringLiteral("UpdateCancel"), QStringLiteral("Cancel"),
                             {12, 114, 90, 24}, QDialogButtonBox::RejectRole);
    UpdateSiteBtn = addButton(QStringLiteral("UpdateSiteBtn"), kVisitSite, {112, 114, 230, 24},
                              QDialogButtonBox::ActionRole);
    setCancelButton(UpdateCancel);

    // Owned by this window as its QObject child. The signals are connected before the button can
    // start a check, so no answer is missed.
    VersionReporter1 = new VersionReporter(this);
    connect(VersionReporter1, &VersionReporter::Error, this, &UpdateWin::VersionReporter1_Error);
    connect(VersionReporter1, &VersionReporter::PageReceived, this,
            &UpdateWin::VersionReporter1_PageReceived);
    connect(UpdateCheckBtn, &QPushButton::clicked, this, &UpdateWin::UpdateCheckBtn_Action);
    connect(UpdateCancel, &QPushButton::clicked, this, &UpdateWin::UpdateCancel_Action);
    connect(UpdateSiteBtn, &QPushButton::clicked, this, &UpdateWin::UpdateSiteBtn_Action);
}

UpdateWin::~UpdateWin() = default;

QString UpdateWin::initialAdvice() {
    return QStringLiteral("For the latest Quillpath news and help authoring tips, visit ") +
           QPGlobals::productpageurl;
}

void UpdateWin::UpdateCheckBtn_Action() {
    UpdateText1->setText(QStringLiteral("LOADING Version Information..."));
    VersionReporter1->CheckForUpdate(QPGlobals::versionfileurl);
}

void UpdateWin::UpdateCancel_Action() {
    close();
}

void UpdateWin::UpdateSiteBtn_Action() {
    // The caption is compared without "&", because a mnemonic may have been added to it:
    // "&Download New Version" still matches kDownload. text() returns a copy, so the button itself
    // is not changed.
    if (UpdateSiteBtn->text().remove(QLatin1Char('&')).compare(kDownload, Qt::CaseInsensitive) == 0)
        VersionReporter1->VisitDownloadPage();
    else
        VersionReporter1->VisitProductPage();
    close();
}

void UpdateWin::VersionReporter1_Error(const QString& message, const QString& explanation) {
    // Only the first line is reset; the advice and the button caption keep what the last answered
    // check set.
    UpdateText1->setText(kQuestion);
    QPGlobals::AlertWarning(message, explanation);
}

void UpdateWin::VersionReporter1_PageReceived(bool newer) {
    if (newer) {
        UpdateText1->setText(QStringLiteral("A newer version is available: ") +
                             VersionReporter1->GetCurrentVersion());
        UpdateText2->setText(
            QStringLiteral("Read release notes, download the new version, and more at ") +
            QPGlobals::productpageurl);
        // Changes more than the label: from now on UpdateSiteBtn_Action opens the download page.
        ButtonRow::setCaption(UpdateSiteBtn, kDownload);
    } else {
        UpdateText1->setText(QStringLiteral("You have the latest version (") +
                             QPGlobals::GetAppVersion() + QLatin1Char(')'));
        // Undoes the texts of an earlier check that did find a newer version, so the button goes
        // back to the product page.
        UpdateText2->setText(initialAdvice());
        ButtonRow::setCaption(UpdateSiteBtn, kVisitSite);
    }
}

// Reached from the close() calls in this class, so Cancel and the site button also end a running
// check.
void UpdateWin::closeEvent(QCloseEvent* event) {
    // A request still under way is abandoned with the window.
    VersionReporter1->abort();
    DialogWindow::closeEvent(event);
}
