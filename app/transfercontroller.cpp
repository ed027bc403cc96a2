/*
 * Runs the panel's transfers (Send, Retrieve, default configuration) through the document's link
 * control and shows their outcome. Each Start method takes a copy of the configuration, collects
 * logbook failures in a list shared with the transfer thread, and starts the run with a completion
 * callback. That callback runs on the transfer thread and hands the result to the window thread
 * through m_bridge, where the status bar, message boxes, the applied configuration and the logbook
 * report are handled. Closing the frame or destroying the controller cancels a running transfer
 * and waits for it.
 */
#include "transfercontroller.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QStatusBar>

#include "comparewindow.h"
#include "config/text.h"
#include "link/exchange.h"
#include "mainfrm.h"
#include "nimbrelsetupdoc.h"
#include "operations/sendkeeper.h"
#include "operations/sendpreview.h"
#include "pages/messageboxes.h"
#include "pages/resourceids.h"
#include "refusal.h"

namespace fennmere {

namespace {

// What a transfer thread collects for the window thread: the logbook's
// failures. Written on the transfer thread only, read after the hand-over.
void Note(const CTransferController::CLogbookErrors& errors, std::string error)
{
    // Empty problems are dropped, so the window shows only real failures.
    if (!error.empty()) errors->push_back(std::move(error));
}

}  // namespace

CTransferController::CTransferController(CNimbrelSetupDoc& document) : m_document(document)
{
    // The frame may be gone, so progress and the baud rate are shown only while it exists.
    m_bridge.SetProgressSink([this](int position) {
        if (CMainFrame* frame = m_document.Frame()) frame->SetProgress(position);
    });
    // The operator sees the rate the Send talks at while it does.
    m_bridge.SetPcBaudSink([this](const CText& baud) {
        // The rate is kept in the panel settings as well as shown, so the configuration holds what
        // the link is using.
        m_document.Config().m_panel.m_strBaud = baud;
        if (CMainFrame* frame = m_document.Frame()) frame->ShowPcBaud(QString::fromStdWString(baud));
    });
}

// The completion callbacks capture this, so the transfer must be cancelled and waited for before
// the controller goes.
CTransferController::~CTransferController()
{
    // Closing first lets a transfer thread waiting for a box go.
    m_bridge.Close();
    m_document.LinkControl().CancelTransfer();
    m_document.LinkControl().Wait();
}

void CTransferController::StartPanelTransfer(EPanelTransfer transfer)
{
    switch (transfer) {
        case EPanelTransfer::Send:
            StartSend();
            break;
        case EPanelTransfer::Retrieve:
            StartRetrieve();
            break;
        case EPanelTransfer::DefaultConfig:
            StartDefaultConfig();
            break;
    }
}

// With mayAsk false the transfer is cancelled and true returned at once, with no wait and no save.
// With mayAsk true the user confirms, the controller waits for the end, then SaveModified decides.
// m_bStopRequested keeps a second call during the wind-down from asking again.
bool CTransferController::CanCloseFrame(QWidget* owner, bool mayAsk)
{
    // The transfer first: a save is refused while one runs, so unsaved
    // changes can only be saved once it has stopped.
    CLinkControl& link = m_document.LinkControl();
    if (link.IsTransferRunning() && !m_bStopRequested) {
        if (mayAsk && !m_document.MessageBoxes().Ask(owner, QStringLiteral("A transfer is running. Stop it and quit?"),
                                                     kAppTitle)) {
            return false;
        }
        m_bStopRequested = true;
        link.CancelTransfer();
        if (!mayAsk) return true;
        // Waiting here lets the save that follows succeed, since a save is refused while a
        // transfer runs.
        WaitForTransferEnd();
    }
    return !mayAsk || m_document.SaveModified();
}

void CTransferController::WaitForTransferEnd()
{
    // The transfer's thread hands its result to this thread before it lets
    // the link go, so the window must keep taking events meanwhile. A
    // cancelled transfer ends within a fraction of a second; the limit only
    // keeps a port that hangs in the system from holding the window.
    constexpr int kLookMs = 5;
    constexpr int kLimitMs = 10000;
    CLinkControl& link = m_document.LinkControl();
    if (!link.IsTransferRunning()) return;
    // A local event loop polled every 5 ms: it quits when the transfer stops or after 10 s,
    // whichever comes first.
    QEventLoop loop;
    QTimer look;
    QElapsedTimer since;
    since.start();
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        if (!link.IsTransferRunning() || since.elapsed() > kLimitMs) loop.quit();
    });
    look.start(kLookMs);
    // User input is held back so nothing new is started during the wait, while the hand-over from
    // the transfer thread is still delivered.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

// A cancelled transfer shows nothing. A successful one records its COM port as used. An error box
// needs a non-empty message, and unanswered commands get their own box whatever the status.
void CTransferController::ShowReport(const CTransferReport& report)
{
    if (report.m_eStatus == ETransferStatus::Cancelled) return;
    if (report.m_eStatus == ETransferStatus::Ok) m_document.PortUsed(NarrowLatin1(m_document.Config().m_panel.m_strComPort));
    QWidget* owner = m_document.Frame();
    CMessageBoxes& boxes = m_document.MessageBoxes();
    if (report.m_eStatus != ETransferStatus::Ok && !report.m_strMessage.empty()) {
        boxes.Show(owner, QString::fromLatin1(report.m_strMessage), QString::fromLatin1(kErrorCaption),
                   EMessageIcon::Error, QString::fromLocal8Bit(report.m_strDetail));
    }
    if (!report.m_unanswered.empty()) {
        boxes.Show(owner, QString::fromLatin1(UnansweredCommandsText(report.m_unanswered)),
                   QString::fromLatin1(kUnansweredCaption), EMessageIcon::Error);
    }
}

void CTransferController::StartSend()
{
    m_document.CheckModified();
    SendConfiguration(m_document.Config(), ELogbookEvent::Send);
}

void CTransferController::StartSendChangesOnly()
{
    // A Send of changes only is refused outright while the port is in use.
    if (RefusedWhilePortInUse(m_document.LinkControl(), m_document.MessageBoxes(), m_document.Frame(),
                              ERefusal::SendChanges)) {
        return;
    }
    m_document.UpdateModified();
    SendConfiguration(m_document.Config(), ELogbookEvent::Send, true);
}

// Returns whether the Send started. It goes ahead only when BusyWord is 0 after the terminal
// check.
bool CTransferController::SendConfiguration(const CConfiguration& config, ELogbookEvent event, bool changesOnly)
{
    RefusedWhileTerminalHoldsPort(m_document.LinkControl(), m_document.MessageBoxes(), m_document.Frame());
    if (m_document.LinkControl().BusyWord() != 0) return false;
    m_document.WarnOfUncarriedText(config);
    // The same error list is written by the keeper on the transfer thread and read by the
    // completion on the window thread.
    CLogbookErrors errors = MakeLogbookErrors();
    // The completion captures the shared keeper, so it lives until Finished has been called with
    // the result.
    auto keeper =
        std::make_shared<CSendKeeper>(m_document.Logbook(), config, event, NarrowLatin1(config.m_panel.m_strComPort),
                                      [errors](const std::string& problem) { Note(errors, problem); });
    // An entry kept of another logger, and alarms the logger holds and this
    // Send takes away, are worth a question before the first line goes out;
    // no answer (the window closing) is a no.
    auto confirm = [this, sent = config, event](const CConfiguration& before) {
        const QString questions[] = {
            event == ELogbookEvent::Restore ? OtherLoggerQuestion(sent, before) : QString(),
            AlarmResetQuestion(sent, before),
        };
        for (const QString& question : questions) {
            if (question.isEmpty()) continue;
            bool yes = false;
            m_bridge.CallOnWindowThread([this, &question, &yes] {
                yes = m_document.MessageBoxes().Ask(m_document.Frame(), question, kAppTitle);
            });
            if (!yes) return false;
        }
        return true;
    };
    CSafeSendSteps steps;
    steps.m_bChangesOnly = changesOnly;
    CSafeSendHooks hooks = keeper->Hooks(confirm);
    // The status bar says which step runs: the bar alone does not.
    hooks.m_onStep = [this](ESafeSendStep step) {
        m_bridge.CallOnWindowThread([this, step] { ShowStatus(SendStepText(step)); });
    };
    const bool started = m_document.LinkControl().StartSafeSend(
        m_document.Port(), m_document.Clock(), config, steps, m_bridge, std::move(hooks),
        [this, errors, keeper](CSafeSendResult result) {
            // Finished runs on the transfer thread, before the result is moved to the window
            // thread.
            keeper->Finished(result);
            m_bridge.CallOnWindowThread(std::move(result), [this, errors](const CSafeSendResult& sent) {
                // The baud rate the Send ended at replaces the panel's, so later transfers start
                // from it.
                m_document.Config().m_panel.m_strBaud = sent.m_send.m_strPcBaud;
                ShowStatus(SendEndText(sent));
                ShowSendResult(sent);
                ReportLogbookErrors(*errors);
            });
        },
        m_document.LocalTime());
    if (started) TransferStarted();
    return started;
}

// Empty when either serial number is blank or both match. With kept 1234 and logger 5678, the
// question names both and the entry's COM port.
QString CTransferController::OtherLoggerQuestion(const CConfiguration& entry, const CConfiguration& held)
{
    const CText& kept = entry.m_system.m_strSerialNumber;
    const CText& logger = held.m_system.m_strSerialNumber;
    if (kept.empty() || logger.empty() || kept == logger) return QString();
    return QStringLiteral("This entry was kept of logger %1; the logger on %2 is %3. Send it anyway?")
        .arg(QString::fromStdWString(kept), QString::fromStdWString(entry.m_panel.m_strComPort),
             QString::fromStdWString(logger));
}

QString CTransferController::AlarmResetQuestion(const CConfiguration& sent, const CConfiguration& held)
{
    const std::string warning = AlarmResetWarning(AlarmsReset(sent, held));
    return warning.empty() ? QString() : QString::fromLatin1(warning) + QStringLiteral("\n\nSend anyway?");
}

QString CTransferController::SendStepText(ESafeSendStep step)
{
    switch (step) {
        case ESafeSendStep::Backup:
            return QStringLiteral("Reading the logger's configuration for the backup...");
        case ESafeSendStep::Send:
            return QStringLiteral("Sending...");
        case ESafeSendStep::Verify:
            return QStringLiteral("Verifying...");
    }
    // Reached only for a value outside the three steps.
    return {};
}

QString CTransferController::SendEndText(const CSafeSendResult& result)
{
    const CTransferReport& report = result.m_send.m_report;
    // Checked before the status, so a Send that found nothing to change never reads as a failure.
    if (result.m_bNothingChanged)
        return QStringLiteral("The logger holds this configuration already: nothing was sent.");
    switch (report.m_eStatus) {
        case ETransferStatus::Ok:
            return result.m_bVerified ? QStringLiteral("Sent and verified.") : QStringLiteral("Sent.");
        case ETransferStatus::NotVerified:
            return QStringLiteral("Send not verified: the logger holds something else.");
        case ETransferStatus::Cancelled:
            return QStringLiteral("Send cancelled.");
        default:
            break;
    }
    return report.m_strMessage.empty()
               ? QStringLiteral("Send failed.")
               : QStringLiteral("Send failed: %1.").arg(QString::fromLatin1(report.m_strMessage));
}

void CTransferController::ShowStatus(const QString& text)
{
    if (CMainFrame* frame = m_document.Frame()) frame->statusBar()->showMessage(text);
}

// Shows the outcome of a Send, prefixed with what a Send of changes only did. m_nChangedLines is 0
// or more only for such a Send: 1 gives the singular text, 3 gives "Sent only the 3 configuration
// lines that differed." Fallback reasons override that count with the all-sent text.
void CTransferController::ShowSendResult(const CSafeSendResult& result)
{
    const CTransferReport& report = result.m_send.m_report;
    QWidget* owner = m_document.Frame();
    CMessageBoxes& boxes = m_document.MessageBoxes();
    // A Send of changes only says what it did.
    QString changes;
    if (!result.m_fallbackReasons.empty()) {
        changes = QStringLiteral(
            "The changed lines alone did not give the logger this configuration, so all of it "
            "was sent. ");
    } else if (result.m_nChangedLines >= 0) {
        changes =
            result.m_nChangedLines == 1
                ? QStringLiteral("Sent only the configuration line that differed. ")
                : QStringLiteral("Sent only the %1 configuration lines that differed. ").arg(result.m_nChangedLines);
    }
    // Nothing sent still counts as a use of the port.
    if (result.m_bNothingChanged) {
        m_document.PortUsed(NarrowLatin1(m_document.Config().m_panel.m_strComPort));
        boxes.Show(owner, QStringLiteral("The logger holds this configuration already: nothing was sent."), kAppTitle,
                   EMessageIcon::Information);
        return;
    }
    // Anything but a failed verification shows the success box only for a verified Ok, then leaves
    // errors and unanswered commands to ShowReport.
    if (report.m_eStatus != ETransferStatus::NotVerified) {
        if (report.m_eStatus == ETransferStatus::Ok && result.m_bVerified) {
            boxes.Show(owner, changes + QStringLiteral("Sent and verified."), kAppTitle, EMessageIcon::Information);
        }
        ShowReport(report);
        return;
    }
    // A table reads better than a box of "PATH: OLD -> NEW" lines.
    auto* window = new CCompareWindow(owner, QStringLiteral("Send not verified"),
                                      changes + QString::fromLatin1(report.m_strMessage) +
                                          QStringLiteral(": the configuration read back after the Send differs "
                                                         "from the one sent."),
                                      QStringLiteral("Sent"), QStringLiteral("Logger holds"), result.m_differences);
    window->show();
    // This report carries only the unanswered commands and an empty message, so no error box
    // repeats what the compare window says.
    CTransferReport unanswered;
    unanswered.m_unanswered = report.m_unanswered;
    ShowReport(unanswered);
}

// Retrieve checks that the link is free and that unsaved changes were saved or dropped. It then
// runs against a shared copy of the configuration, which the completion uses to tell Retrieve
// changes from edits made meanwhile.
void CTransferController::StartRetrieve()
{
    RefusedWhileTerminalHoldsPort(m_document.LinkControl(), m_document.MessageBoxes(), m_document.Frame());
    if (m_document.LinkControl().BusyWord() != 0) return;
    // A successful Retrieve replaces the configuration.
    if (!m_document.SaveModified()) return;
    // What the result is measured against: whatever differs from it was
    // changed by the Retrieve, the rest may have been edited meanwhile.
    auto atStart = std::make_shared<const CConfiguration>(m_document.Config());
    CLogbookErrors errors = MakeLogbookErrors();
    const bool started = m_document.LinkControl().StartRetrieve(
        m_document.Port(), m_document.Clock(), *atStart, m_bridge,
        [this, atStart, errors](CRetrieveResult result) {
            m_bridge.CallOnWindowThread(std::move(result), [this, atStart, errors](const CRetrieveResult& retrieved) {
                ShowReport(retrieved.m_report);
                if (retrieved.m_config) {
                    ApplyRetrieved(m_document.Config(), *atStart, *retrieved.m_config);
                    m_document.CheckModified();
                }
                ReportLogbookErrors(*errors);
                // The frame is asked to refresh after every Retrieve, whether or not a
                // configuration came back.
                m_document.PostFrameMessage(kRefreshMessage);
            });
        },
        RetrieveKeeping(errors));
    if (started) TransferStarted();
}

// Works like Retrieve, except that it does not ask to save first and applies the result with
// ApplyChanged against the copy taken at the start.
void CTransferController::StartDefaultConfig()
{
    RefusedWhileTerminalHoldsPort(m_document.LinkControl(), m_document.MessageBoxes(), m_document.Frame());
    m_document.CheckModified();
    auto atStart = std::make_shared<const CConfiguration>(m_document.Config());
    CLogbookErrors errors = MakeLogbookErrors();
    const bool started = m_document.LinkControl().StartDefaultConfig(
        m_document.Port(), m_document.Clock(), *atStart, m_bridge,
        [this, atStart, errors](CDefaultConfigResult result) {
            m_bridge.CallOnWindowThread(std::move(result), [this, atStart, errors](const CDefaultConfigResult& reset) {
                ShowReport(reset.m_report);
                if (reset.m_config) {
                    ApplyChanged(m_document.Config(), *atStart, *reset.m_config);
                    m_document.CheckModified();
                }
                ReportLogbookErrors(*errors);
                m_document.PostFrameMessage(kRefreshMessage);
            });
        },
        [keeping = Keeping(errors, ELogbookEvent::DefaultConfig)](
            CPortIo& port, CClock& clock, const CConfiguration& config, CTransferObserver& observer,
            const CCancelToken* cancel) {
            // The run resets the logger and keeps the result in the logbook, reporting logbook
            // problems through keeping.
            return DefaultConfigAndKeep(port, clock, config, observer, cancel, keeping);
        });
    if (started) TransferStarted();
}

// Each logbook problem is noted as the event's name, a colon and the problem, so failures from
// different transfers can be told apart in one box.
CKeeping CTransferController::Keeping(const CLogbookErrors& errors, ELogbookEvent event) const
{
    return {m_document.Logbook(), [errors, event](const std::string& problem) {
                Note(errors, std::string(LogbookEventName(event)) + ": " + problem);
            }};
}

CLinkControl::CRetrieveRun CTransferController::RetrieveKeeping(const CLogbookErrors& errors) const
{
    // Like the default-configuration run, a Retrieve keeps what it read in the logbook through the
    // same error list.
    return [keeping = Keeping(errors, ELogbookEvent::Retrieve)](
               CPortIo& port, CClock& clock, const CConfiguration& config, CTransferObserver& observer,
               const CCancelToken* cancel) { return RetrieveAndKeep(port, clock, config, observer, cancel, keeping); };
}

void CTransferController::ReportLogbookErrors(const std::vector<std::string>& errors)
{
    // The logbook listener is told after every transfer, even when nothing failed.
    if (m_logbookChanged) m_logbookChanged();
    if (errors.empty()) return;
    std::string detail;
    // Joins the failures one per line: "a" and "b" give "a\nb".
    for (const std::string& error : errors) detail += (detail.empty() ? "" : "\n") + error;
    m_document.MessageBoxes().Show(m_document.Frame(),
                                   QStringLiteral("The logbook could not keep the configuration, or its folder is not "
                                                  "safe. The transfer itself was not affected."),
                                   kAppTitle, EMessageIcon::Warning, QString::fromLocal8Bit(detail.c_str()));
}

}  // namespace fennmere
