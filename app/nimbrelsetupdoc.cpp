/*
 * Holds the operator's configuration and decides when it counts as modified: SetModifiedFlag
 * records a baseline copy in m_lastSeen, and CheckModified compares the configuration with it,
 * setting the flag only when ConfigurationsDiffer finds a real configuration difference. File
 * reads and writes run only when IsFileAccessAllowed says so, meaning the link is idle or doing
 * nothing but live acquisition. The constructor replaces the missing link, port, clock, probe and
 * local-time services with the program's defaults. Pages register through AddView and are notified
 * through UpdateAllViews; the frame pointer may be null, and each call on the frame checks it
 * first.
 */
#include "nimbrelsetupdoc.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QFileInfo>

#include <memory>

#include "config/configdiff.h"
#include "config/configdump.h"
#include "config/configwriter.h"
#include "config/sensorfile.h"
#include "link/networkname.h"
#include "link/portinfo.h"
#include "link/portprobe.h"
#include "link/serialport.h"
#include "mainfrm.h"
#include "pages/messageboxes.h"
#include "pages/pageview.h"
#include "pages/variantlayout.h"
#include "refusal.h"

namespace fennmere {

namespace {

std::string LocalPath(const QString& path)
{
    // The setup-file functions take a local 8-bit path, so the name is encoded with
    // QFile::encodeName.
    return QFile::encodeName(path).toStdString();
}

// Whether a and b differ in anything that belongs to a configuration (the
// panel, the port table and the sensor definitions are this computer's).
bool ConfigurationsDiffer(const CConfiguration& a, const CConfiguration& b)
{
    // operator== is the quick test; when whole configurations differ, CompareConfigurations
    // decides whether any difference lies outside this computer's fields, so a change confined to
    // those fields gives false.
    return !(a == b) && !CompareConfigurations(a, EConfigSource::CompleteFile, b, EConfigSource::CompleteFile).empty();
}

}  // namespace

CNimbrelSetupDoc::CNimbrelSetupDoc(CServices services)
    : m_services(std::move(services)),
      m_logbook(m_services.m_strLogbookFolder.empty() ? CLogbook::DefaultFolder() : m_services.m_strLogbookFolder)
{
    // m_pBoxes gets no default here; the caller has to supply it.
    if (m_services.m_pLink == nullptr) m_services.m_pLink = &CLinkControl::Instance();
    if (m_services.m_pPort == nullptr) m_services.m_pPort = &SharedPort();
    if (m_services.m_pClock == nullptr) m_services.m_pClock = &CSystemClock::Instance();
    if (!m_services.m_probe) {
        CPortIo* port = m_services.m_pPort;
        // The default probe captures the chosen port pointer, so it probes through whichever port
        // was supplied or defaulted.
        m_services.m_probe = [port](CConfiguration& config) { return ProbePorts(*port, config); };
    }
    if (!m_services.m_localTime) m_services.m_localTime = ReadLocalTime;
}

void CNimbrelSetupDoc::AddView(CPageView* view)
{
    view->SetDocument(this);
    m_views.push_back(view);
}

void CNimbrelSetupDoc::UpdateAllViews(CPageView* sender, int hint)
{
    for (CPageView* view : m_views) {
        // The sender is skipped, so a view is not told of its own change.
        if (view != sender) view->OnUpdate(sender, hint);
    }
}

std::string CNimbrelSetupDoc::PortDescription(const std::string& port) const
{
    auto found = m_portDescriptions.find(port);
    // Looking the port up with find returns an empty string for an unknown port without adding it
    // to the map.
    return found == m_portDescriptions.end() ? std::string() : found->second;
}

bool CNimbrelSetupDoc::OnNewDocument()
{
    // The probe opens the shared port, which a live acquisition stopped just
    // now may still be closing; UseIdlePort waits for that and refuses while
    // anything runs.
    return LinkControl().UseIdlePort([this] {
        // Everything below runs inside UseIdlePort, so on refusal the path, pages and
        // configuration stay untouched and false is returned.
        m_strPathName.clear();
        if (m_pFrame != nullptr) m_pFrame->CreatePages(*this);
        SetNewDocumentDefaults(m_config);
        m_devicePaths = m_services.m_probe(m_config);
        m_portDescriptions.clear();
        // Each description is stored under the port's name, device path and by-id path, so a
        // lookup by any of them finds it; ports without a description and empty names are skipped.
        for (const CPortInfo& port : ListPorts({}, false)) {
            const std::string text = fennmere::PortDescription(port);
            if (text.empty()) continue;
            for (const std::string* name : {&port.m_strName, &port.m_strDevice, &port.m_strById})
                if (!name->empty()) m_portDescriptions[*name] = text;
        }
        // A sensor file that cannot be read leaves the sensor lists empty;
        // the operator is told why and can go on.
        const CFileResult sensors = ReadSensorDefinitions(m_config, m_services.m_strSensorFile);
        if (!sensors.m_bOk) {
            MessageBoxes().Show(m_pFrame, QString::fromLocal8Bit(sensors.m_strError.c_str()), kAppTitle,
                                EMessageIcon::Warning);
        }
        // Clearing the flag also makes the freshly filled defaults the baseline, so they do not
        // count as edits.
        SetModifiedFlag(false);
    });
}

bool CNimbrelSetupDoc::IsFileAccessAllowed() const
{
    const uint32_t busy = LinkControl().BusyWord();
    // Only an idle link (0), or one whose busy word is exactly the live bit, allows file access;
    // the live bit together with any other bit refuses.
    return busy == 0 || busy == CLinkControl::kLiveBit;
}

CFileResult CNimbrelSetupDoc::OnOpenDocument(const QString& path)
{
    CConfiguration loaded;
    CFileResult result = ReadDocumentFile(path, loaded);
    if (result.m_bOk) ReplaceConfiguration(std::move(loaded));
    return result;
}

CFileResult CNimbrelSetupDoc::ReadDocumentFile(const QString& path, CConfiguration& loaded) const
{
    if (!IsFileAccessAllowed()) return {false, LocalPath(path) + ": a transfer is running"};
    // loaded starts as a copy of the current configuration, so fields the file does not set keep
    // their present values.
    loaded = m_config;
    return LoadSetupFile(loaded, LocalPath(path));
}

void CNimbrelSetupDoc::ReplaceConfiguration(CConfiguration loaded)
{
    m_config = std::move(loaded);
    SetModifiedFlag(false);
}

CFileResult CNimbrelSetupDoc::OnSaveDocument(const QString& path)
{
    if (!IsFileAccessAllowed()) return {false, LocalPath(path) + ": a transfer is running"};
    // The page on display is stored first so its edits reach the file; the text warning only
    // informs and does not stop the save.
    StoreActivePage();
    WarnOfUncarriedText(m_config);
    CFileResult result = SaveFileAtomically(LocalPath(path), WriteSetupFile(m_config));
    if (result.m_bOk) {
        SetModifiedFlag(false);
    } else {
        // On a failed write the flag is checked again instead of cleared, because storing the page
        // may have changed the configuration.
        CheckModified();
    }
    return result;
}

void CNimbrelSetupDoc::SetModifiedFlag(bool modified)
{
    m_bModified = modified;
    m_lastSeen = m_config;
    if (m_pFrame != nullptr) m_pFrame->UpdateTitle();
}

void CNimbrelSetupDoc::CheckModified()
{
    // A change confined to this computer's fields still moves the baseline below, so it is not
    // examined again later.
    if (m_config == m_lastSeen) return;
    // A flag that is already set is never cleared here; only SetModifiedFlag clears it.
    if (!m_bModified && ConfigurationsDiffer(m_lastSeen, m_config)) {
        m_bModified = true;
        if (m_pFrame != nullptr) m_pFrame->UpdateTitle();
    }
    m_lastSeen = m_config;
}

bool CNimbrelSetupDoc::UpdateModified()
{
    StoreActivePage();
    CheckModified();
    return m_bModified;
}

void CNimbrelSetupDoc::StoreActivePage()
{
    if (m_pFrame == nullptr) return;
    if (CPageView* page = m_pFrame->GetActivePage()) page->UpdateData(true);
}

bool CNimbrelSetupDoc::SaveModified()
{
    // An unmodified document needs no question and lets the caller go on.
    if (!UpdateModified()) return true;
    const QString question = QStringLiteral("Save changes to %1?").arg(Title());
    switch (MessageBoxes().AskYesNoCancel(m_pFrame, question, kAppTitle)) {
        case EAnswer::Yes:
            // With no save command set, Yes counts as a save that did not happen and stops the
            // caller.
            return m_saveCommand && m_saveCommand();
        case EAnswer::No:
            return true;
        case EAnswer::Cancel:
            break;
    }
    return false;
}

QString CNimbrelSetupDoc::Title() const
{
    return m_strPathName.isEmpty() ? QStringLiteral("Untitled") : QFileInfo(m_strPathName).fileName();
}

void CNimbrelSetupDoc::ApplyVariantLayout()
{
    // Nothing is laid out before any page exists or while there is no frame.
    if (GetFirstView() == nullptr || m_pFrame == nullptr) return;
    if (CPageView* page = m_pFrame->GetActivePage()) LayOutForVariant(page->PageNumber(), page->Form());
}

void CNimbrelSetupDoc::WarnOfUncarriedText(const CConfiguration& config)
{
    const std::vector<std::string> fields = UncarriedTextFields(config);
    if (fields.empty()) return;
    QString text = QStringLiteral(
        "Setup files and the logger carry printable ASCII only. These fields hold other characters, "
        "which will be lost:\n");
    for (const std::string& field : fields) text += QStringLiteral("\n") + QString::fromStdString(field);
    MessageBoxes().Show(m_pFrame, text, kAppTitle, EMessageIcon::Warning);
}

void CNimbrelSetupDoc::PostFrameMessage(int message) const
{
    if (m_pFrame == nullptr) return;
    // Qt takes ownership of posted events.
    QCoreApplication::postEvent(m_pFrame, std::make_unique<QEvent>(static_cast<QEvent::Type>(message)).release());
}

void CNimbrelSetupDoc::MarkEdited()
{
    // Unlike SetModifiedFlag, this leaves m_lastSeen alone; a flag that is already set does not
    // refresh the title again.
    if (m_bModified) return;
    m_bModified = true;
    if (m_pFrame != nullptr) m_pFrame->UpdateTitle();
}

void CNimbrelSetupDoc::PortUsed(const std::string& port) const
{
    // Ports that IsNetworkPortName rejects are dropped, and so is any port when no handler is set.
    if (m_networkPortUsed && IsNetworkPortName(port)) m_networkPortUsed(port);
}

void CNimbrelSetupDoc::StartPanelTransfer(EPanelTransfer transfer)
{
    if (m_panelTransfer) m_panelTransfer(transfer);
}

}  // namespace fennmere
