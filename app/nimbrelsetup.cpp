/*
 * Builds and drives the application object. The constructor creates the document, then the
 * transfer, find and compare controllers in that order, because each later one takes references to
 * the earlier ones. It then hooks the document's callbacks (save, panel transfers, network ports)
 * and the logbook listener back into this object. InitInstance loads both recent lists and makes
 * the first document, which creates the main frame and wires its command actions to the handlers
 * here. File commands read a file into a separate configuration before asking about unsaved
 * changes, and the destructor unwinds in reverse, clearing the callbacks before the controllers
 * go.
 */
#include "nimbrelsetup.h"

#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>

#if QT_CONFIG(sessionmanager)
#include <QSessionManager>
#endif

#if FENNMERE_HAVE_PRINTSUPPORT
#include <QPageSetupDialog>
#include <QPrinter>
#endif

#include "aboutdlg.h"
#include "config/text.h"
#include "link/transfersession.h"
#include "logbookwindow.h"
#include "operations/sendkeeper.h"
#include "mainfrm.h"
#include "pages/messageboxes.h"
#include "pages/configpageview.h"
#include "pages/resourceids.h"

namespace fennmere {

// Both recent lists are constructed with these two names, so together they are the key under which
// those lists are kept.
const QString CNimbrelSetupApp::kOrganisation = QStringLiteral("Local AppWizard-Generated Applications");
const QString CNimbrelSetupApp::kApplication = QStringLiteral("FennmereSetup");

// The ports list shares the organisation and application names with the file list but is given two
// extra names of its own and its own size, kRecentNetworkPorts.
CNimbrelSetupApp::CNimbrelSetupApp(CNimbrelSetupDoc::CServices services, CPageFactory factory)
    : m_factory(std::move(factory)), m_recent(kOrganisation, kApplication, kRecentFiles),
      m_recentPorts(kOrganisation, kApplication, kRecentNetworkPorts, QStringLiteral("Recent Network Ports"),
                    QStringLiteral("Port"))
{
    // When the caller supplies no message boxes, the app owns a widget-based set and passes on the
    // raw pointer; m_pOwnBoxes is declared before m_pDocument, so the boxes outlive the document
    // that points at them.
    if (services.m_pBoxes == nullptr) {
        m_pOwnBoxes = std::make_unique<CWidgetMessageBoxes>();
        services.m_pBoxes = m_pOwnBoxes.get();
    }
    m_pDocument = std::make_unique<CNimbrelSetupDoc>(std::move(services));
    // The document's SaveModified calls this when the operator answers Yes, so saving from that
    // question behaves like File Save, including Save As for an untitled document.
    m_pDocument->SetSaveCommand([this] { return OnFileSave(); });
    // The controllers are created after the document because they hold references to it, and Find
    // and Compare also hold one to the transfer controller.
    m_pTransfers = std::make_unique<CTransferController>(*m_pDocument);
    m_pFind = std::make_unique<CFindController>(*m_pDocument, *m_pTransfers);
    m_pCompare = std::make_unique<CCompareController>(*m_pDocument, *m_pTransfers);
    m_pDocument->SetPanelTransferHandler(
        [this](EPanelTransfer transfer) { m_pTransfers->StartPanelTransfer(transfer); });
    // A network port that reached a logger is kept for the port list.
    m_pDocument->SetNetworkPortHandler([this](const std::string& port) {
        m_recentPorts.Add(QString::fromStdString(port));
        // The updated list goes into the document and every configuration page's port list is
        // refilled, so the new port shows at once.
        ShowRecentNetworkPorts();
    });
    m_pTransfers->SetLogbookListener([this] {
        // QPointer becomes null once the window has closed and deleted itself (WA_DeleteOnClose),
        // so the listener then does nothing.
        if (!m_pLogbookWindow.isNull()) m_pLogbookWindow->Reload();
    });
#if QT_CONFIG(sessionmanager)
    // Qt 6 no longer closes the windows when the session ends; the session
    // manager ends the program after this signal, and only here may the
    // operator be asked about a transfer.
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        // A direct connection runs the handler synchronously while the session manager waits for
        // the answer, and the manager reference is used only inside that call.
        connect(application, &QGuiApplication::commitDataRequest, this, &CNimbrelSetupApp::OnCommitDataRequest,
                Qt::DirectConnection);
    }
#endif
}

CNimbrelSetupApp::~CNimbrelSetupApp()
{
    // The frame goes first: its pages are views of the document. Then the
    // controllers, which stop a transfer still running and wait for it.
    m_pFrame.reset();
    // These callbacks capture this and call into the controllers, so they are cleared before the
    // controllers are destroyed.
    m_pDocument->SetPanelTransferHandler({});
    m_pDocument->SetNetworkPortHandler({});
    m_pTransfers->SetLogbookListener({});
    // Compare and Find go before Transfers because they hold a reference to it, and the document
    // goes last because all three refer to it.
    m_pCompare.reset();
    m_pFind.reset();
    m_pTransfers.reset();
    m_pDocument.reset();
}

bool CNimbrelSetupApp::InitInstance(const QStringList& arguments)
{
    // The recent ports reach the document before OnFileNew creates the frame and its pages, so the
    // document already holds them when the pages are made; at this point there may be no views to
    // refill.
    m_recent.ReadList();
    m_recentPorts.ReadList();
    ShowRecentNetworkPorts();
    // Start-up fails when New is refused because the link is busy, or when the first argument
    // names a file that cannot be read; further arguments are ignored.
    if (!OnFileNew()) return false;
    if (!arguments.isEmpty() && !OpenDocumentFile(arguments.front())) return false;
    return true;
}

void CNimbrelSetupApp::ShowRecentNetworkPorts()
{
    std::vector<std::string> ports;
    // The QString list is converted to std::string for the document; only views that are
    // CConfigPageView are refilled, and other page types are skipped.
    for (const QString& port : m_recentPorts.Files()) ports.push_back(port.toStdString());
    m_pDocument->SetRecentNetworkPorts(std::move(ports));
    for (CPageView* view : m_pDocument->Views()) {
        if (auto* page = dynamic_cast<CConfigPageView*>(view)) page->FillPortList();
    }
}

void CNimbrelSetupApp::ShowMainWindow()
{
    m_pFrame->show();
    // repaint paints at once instead of waiting for the event loop.
    m_pFrame->repaint();
}

void CNimbrelSetupApp::CreateFrame()
{
    // Called once, from the first OnFileNew; the close check hands the decision to close the frame
    // to the transfer controller.
    m_pFrame = std::make_unique<CMainFrame>(*m_pDocument, m_factory);
    m_pFrame->SetCloseCheck([this] { return m_pTransfers->CanCloseFrame(m_pFrame.get()); });
    m_pFrame->setWindowIcon(QIcon(QStringLiteral(":/images/icon.png")));
    m_pFrame->SetRecentFiles(m_recent.Files());
    ConnectCommands();
}

void CNimbrelSetupApp::ConnectCommands()
{
    // The helper takes only void members without parameters, so the bool-returning file commands
    // and the direct controller calls are connected through lambdas instead.
    auto wire = [this](int command, void (CNimbrelSetupApp::*handler)()) {
        connect(m_pFrame->CommandAction(command), &QAction::triggered, this, handler);
    };
    connect(m_pFrame->CommandAction(kCmdFileNew), &QAction::triggered, this, [this] { OnFileNew(); });
    wire(kCmdFileOpen, &CNimbrelSetupApp::OnFileOpen);
    connect(m_pFrame->CommandAction(kCmdFileSave), &QAction::triggered, this, [this] { OnFileSave(); });
    connect(m_pFrame->CommandAction(kCmdFileSaveAs), &QAction::triggered, this, [this] { OnFileSaveAs(); });
    wire(kCmdFilePrintSetup, &CNimbrelSetupApp::OnFilePrintSetup);
    wire(kCmdAppAbout, &CNimbrelSetupApp::OnAppAbout);
    wire(kCmdAppExit, &CNimbrelSetupApp::OnAppExit);
    wire(kCmdLoggerCompareLogger, &CNimbrelSetupApp::OnCompareWithLogger);
    wire(kCmdLoggerCompareFile, &CNimbrelSetupApp::OnCompareWithFile);
    wire(kCmdLoggerLogbook, &CNimbrelSetupApp::OnLogbook);
    connect(m_pFrame->CommandAction(kCmdLoggerSendChanges), &QAction::triggered, this,
            [this] { m_pTransfers->StartSendChangesOnly(); });
    connect(m_pFrame->CommandAction(kCmdLoggerFind), &QAction::triggered, this, [this] { m_pFind->StartFindLogger(); });
    wire(kCmdLoggerTerminal, &CNimbrelSetupApp::OnTerminal);
    // The frame reports an index into the list it was last given; OnOpenRecentFile checks that
    // index against the list again.
    connect(m_pFrame.get(), &CMainFrame::RecentFileChosen, this, &CNimbrelSetupApp::OnOpenRecentFile);
#if !FENNMERE_HAVE_PRINTSUPPORT
    // Without print support OnFilePrintSetup does nothing, so its action is disabled.
    m_pFrame->CommandAction(kCmdFilePrintSetup)->setEnabled(false);
#endif
}

bool CNimbrelSetupApp::OnFileNew()
{
    // The frame exists only after this first call; later calls go straight to the checks.
    if (!m_pFrame) CreateFrame();
    // Nothing is asked when New would be refused anyway.
    if (m_pDocument->LinkControl().BusyWord() != 0) return false;
    // False on Cancel or on a save that did not happen; the current document then stays as it is.
    if (!m_pDocument->SaveModified()) return false;
    if (!m_pDocument->OnNewDocument()) return false;
    m_pFrame->InitialUpdateFrame();
    return true;
}

QString CNimbrelSetupApp::FileDialogFilter() const
{
    return QStringLiteral("SetupFiles (*.txt);;All Files (*)");
}

void CNimbrelSetupApp::OnFileOpen()
{
    // Checked before the dialog, so the operator is not asked to pick a file that would then be
    // refused.
    if (!m_pDocument->IsFileAccessAllowed()) {
        Refuse(ERefusal::OpenFile);
        return;
    }
    const QString path =
        QFileDialog::getOpenFileName(m_pFrame.get(), QStringLiteral("Open"), QString(), FileDialogFilter());
    // An empty path means the dialog was cancelled.
    if (!path.isEmpty()) OpenDocumentFile(path);
}

bool CNimbrelSetupApp::OpenDocumentFile(const QString& path)
{
    if (!m_pDocument->IsFileAccessAllowed()) {
        Refuse(ERefusal::OpenFile);
        return false;
    }
    // Read first: a file that cannot be read needs no question.
    CConfiguration loaded;
    // The current document is left unchanged here, so a failed read has nothing to undo.
    const CFileResult result = m_pDocument->ReadDocumentFile(path, loaded);
    if (!result.m_bOk) {
        Complain(QString::fromLocal8Bit(result.m_strError.c_str()));
        return false;
    }
    // Cancel here discards loaded, and the document and its path stay as they were.
    if (!m_pDocument->SaveModified()) return false;
    m_pDocument->ReplaceConfiguration(std::move(loaded));
    // The document keeps the absolute path, while the recent list is given path exactly as passed
    // in.
    m_pDocument->SetPathName(QFileInfo(path).absoluteFilePath());
    m_recent.Add(path);
    m_pFrame->SetRecentFiles(m_recent.Files());
    m_pFrame->InitialUpdateFrame();
    return true;
}

bool CNimbrelSetupApp::OnFileSave()
{
    // False when Save As is cancelled, which SaveModified turns into a stop for its caller.
    if (m_pDocument->PathName().isEmpty()) return OnFileSaveAs();
    return DoSave(m_pDocument->PathName());
}

bool CNimbrelSetupApp::OnFileSaveAs()
{
    if (!m_pDocument->IsFileAccessAllowed()) {
        Refuse(ERefusal::SaveFile);
        return false;
    }
    QFileDialog dialog(m_pFrame.get(), QStringLiteral("Save As"), QString(), FileDialogFilter());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("txt"));
    // An untitled document proposes its title, Untitled, which the default suffix turns into
    // Untitled.txt if accepted as is.
    dialog.selectFile(m_pDocument->PathName().isEmpty() ? m_pDocument->Title() : m_pDocument->PathName());
    // A rejected dialog or an empty selection counts as not written.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    return DoSave(dialog.selectedFiles().front());
}

bool CNimbrelSetupApp::DoSave(const QString& path)
{
    if (!m_pDocument->IsFileAccessAllowed()) {
        Refuse(ERefusal::SaveFile);
        return false;
    }
    // On failure the error is shown and the document keeps its old name; on success the path is
    // recorded, the file joins the recent list and the title is refreshed.
    const CFileResult result = m_pDocument->OnSaveDocument(path);
    if (!result.m_bOk) {
        Complain(QString::fromLocal8Bit(result.m_strError.c_str()));
        return false;
    }
    m_pDocument->SetPathName(QFileInfo(path).absoluteFilePath());
    m_recent.Add(path);
    m_pFrame->SetRecentFiles(m_recent.Files());
    m_pFrame->UpdateTitle();
    return true;
}

void CNimbrelSetupApp::OnOpenRecentFile(int index)
{
    // For example, index 4 with three files listed is ignored.
    if (index < 0 || index >= m_recent.Files().size()) return;
    const QString path = m_recent.Files()[index];
    if (!m_pDocument->IsFileAccessAllowed()) {
        Refuse(ERefusal::OpenFile);
        return;
    }
    // An entry is dropped only when opening failed and the file no longer exists; a file that
    // exists but cannot be read stays in the list, found again by its path through indexOf.
    if (!OpenDocumentFile(path) && !QFileInfo::exists(path)) {
        // A file that is gone leaves the list.
        m_recent.Remove(m_recent.Files().indexOf(path));
        m_pFrame->SetRecentFiles(m_recent.Files());
    }
}

void CNimbrelSetupApp::OnFilePrintSetup()
{
#if FENNMERE_HAVE_PRINTSUPPORT
    // The printer only feeds the page setup dialog; the chosen settings are lost when it goes out
    // of scope.
    QPrinter printer;
    QPageSetupDialog dialog(&printer, m_pFrame.get());
    dialog.exec();
#endif
}

void CNimbrelSetupApp::OnAppAbout()
{
    CAboutDlg about(m_pFrame.get());
    about.exec();
}

void CNimbrelSetupApp::OnAppExit()
{
    // The frame's close asks about unsaved changes and a transfer still
    // running.
    m_pFrame->close();
}

void CNimbrelSetupApp::OnCompareWithLogger()
{
    m_pCompare->StartCompareWithLogger();
}

void CNimbrelSetupApp::OnCompareWithFile()
{
    // Unlike Open, this filter also offers complete configuration files (*.json).
    const QString path = QFileDialog::getOpenFileName(
        m_pFrame.get(), QStringLiteral("Compare with File"), QString(),
        QStringLiteral("SetupFiles (*.txt);;Complete Configuration Files (*.json);;All Files (*)"));
    if (!path.isEmpty()) m_pCompare->CompareWithFile(path);
}

void CNimbrelSetupApp::OnLogbook()
{
    // The window is made once and deletes itself on close, leaving the QPointer null, so the next
    // call builds a new one; an open window is reloaded and brought forward instead.
    if (m_pLogbookWindow.isNull()) {
        CLogbookWindow::CActions actions;
        // The window's open and send commands call back into OpenLogbookEntry and SendLogbookEntry
        // here.
        actions.m_open = [this](const CLogbookEntry& entry) { OpenLogbookEntry(entry); };
        actions.m_send = [this](const CLogbookEntry& entry) { SendLogbookEntry(entry); };
        m_pLogbookWindow =
            new CLogbookWindow(m_pFrame.get(), m_pDocument->Logbook(), m_pDocument->MessageBoxes(), std::move(actions));
        m_pLogbookWindow->setAttribute(Qt::WA_DeleteOnClose);
    } else {
        m_pLogbookWindow->Reload();
    }
    m_pLogbookWindow->show();
    m_pLogbookWindow->raise();
    m_pLogbookWindow->activateWindow();
}

void CNimbrelSetupApp::OnTerminal()
{
    // A terminal that is already open is only brought forward.
    if (!m_pTerminalWindow.isNull()) {
        m_pTerminalWindow->raise();
        m_pTerminalWindow->activateWindow();
        return;
    }
    m_pDocument->UpdateModified();  // the panel as shown
    CLinkControl& link = m_pDocument->LinkControl();
    bool taken = false;
    // taken stays false both when UseIdlePort refuses because something runs on the link and when
    // the terminal bit cannot be acquired.
    link.UseIdlePort([&] { taken = link.TryAcquire(CLinkControl::kTerminalBit); });
    if (!taken) {
        Refuse(ERefusal::Terminal);
        return;
    }
    const CPanelSettings& panel = m_pDocument->Config().m_panel;
    // The terminal gets the panel's port and baud text from the configuration just stored,
    // converted by NarrowLatin1 and BaudFromText.
    m_pTerminalWindow = new CTerminalWindow(m_pFrame.get(), link, m_pDocument->Port(), m_pDocument->Clock(),
                                            NarrowLatin1(panel.m_strComPort), BaudFromText(panel.m_strBaud));
    m_pTerminalWindow->setAttribute(Qt::WA_DeleteOnClose);
    m_pTerminalWindow->show();
}

bool CNimbrelSetupApp::OpenLogbookEntry(const CLogbookEntry& entry)
{
    if (!m_pDocument->IsFileAccessAllowed()) {
        Refuse(ERefusal::OpenEntry);
        return false;
    }
    CConfiguration loaded;
    // The entry's path is held in the local 8-bit encoding and decoded with QFile::decodeName.
    const CFileResult result = m_pDocument->ReadDocumentFile(QFile::decodeName(entry.m_strPath.c_str()), loaded);
    if (!result.m_bOk) {
        Complain(QString::fromLocal8Bit(result.m_strError.c_str()));
        return false;
    }
    if (!m_pDocument->SaveModified()) return false;
    m_pDocument->ReplaceConfiguration(std::move(loaded));
    // Clearing the path makes a later Save ask for a new file, and the entry does not join the
    // recent list.
    m_pDocument->SetPathName(QString());
    m_pFrame->InitialUpdateFrame();
    return true;
}

bool CNimbrelSetupApp::SendLogbookEntry(const CLogbookEntry& entry)
{
    // Refused with a message while the port is in use, before any file is read.
    if (RefusedWhilePortInUse(m_pDocument->LinkControl(), m_pDocument->MessageBoxes(), m_pFrame.get(),
                              ERefusal::SendEntry)) {
        return false;
    }
    // The panel as typed: its port and baud rate are the ones the entry goes through.
    m_pDocument->UpdateModified();
    CConfiguration config;
    const CFileResult result = m_pDocument->ReadDocumentFile(QFile::decodeName(entry.m_strPath.c_str()), config);
    if (!result.m_bOk) {
        Complain(QString::fromLocal8Bit(result.m_strError.c_str()));
        return false;
    }
    PrepareRestore(config);
    const QString question = QStringLiteral("Send entry %1 (%2) to the logger on %3?")
                                 .arg(QString::fromStdString(entry.m_strId), QString::fromStdString(entry.m_strEvent),
                                      QString::fromStdWString(config.m_panel.m_strComPort));
    // The question sits over the logbook window when it is open, otherwise over the frame.
    QWidget* owner = m_pLogbookWindow.isNull() ? static_cast<QWidget*>(m_pFrame.get()) : m_pLogbookWindow.data();
    if (!m_pDocument->MessageBoxes().Ask(owner, question, kAppTitle)) return false;
    return m_pTransfers->SendConfiguration(config, ELogbookEvent::Restore);
}

void CNimbrelSetupApp::OnCommitDataRequest(QSessionManager& manager)
{
#if QT_CONFIG(sessionmanager)
    // Leave to ask is requested only when there is something to ask.
    if (!m_pDocument->LinkControl().IsTransferRunning() && !m_pDocument->UpdateModified()) return;
    // CanCloseFrame receives mayAsk, so it asks the operator only when the session manager allows
    // interaction.
    const bool mayAsk = manager.allowsInteraction();
    const bool stopped = m_pTransfers->CanCloseFrame(m_pFrame.get(), mayAsk);
    // release hands interaction back to the session manager after any question, and cancel asks it
    // not to end the session when the transfer was not stopped.
    if (mayAsk) manager.release();
    if (!stopped) manager.cancel();
#else
    (void)manager;
#endif
}

void CNimbrelSetupApp::Refuse(ERefusal refusal)
{
    // Both helpers go through the document's message boxes and place them over the main frame, so
    // whatever boxes the services supplied are the ones used.
    fennmere::Refuse(m_pDocument->MessageBoxes(), m_pFrame.get(), refusal);
}

void CNimbrelSetupApp::Complain(const QString& text)
{
    m_pDocument->MessageBoxes().Show(m_pFrame.get(), text, kAppTitle, EMessageIcon::Warning);
}

}  // namespace fennmere
