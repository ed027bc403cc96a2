/*
 * Keeps a list of recently used names, newest first, mirrored in QSettings as section/key1 up to
 * key<size>. ReadList replaces the list from the settings, while Add and Remove change it and then
 * rewrite every slot, so after each call the stored entries follow the list.
 */
#include "recentfilelist.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace fennmere {

namespace {

// Gives an absolute path with native separators, so one file named relatively or with other
// separators is matched by removeAll in Add instead of being listed twice.
QString Normalised(const QString& path)
{
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

}  // namespace

CRecentFileList::CRecentFileList(QString organisation, QString application, int size)
    : m_strOrganisation(std::move(organisation)), m_strApplication(std::move(application)), m_nSize(size)
{
}

CRecentFileList::CRecentFileList(QString organisation, QString application, int size, QString section, QString key)
    : m_strOrganisation(std::move(organisation)),
      m_strApplication(std::move(application)),
      m_nSize(size),
      m_strSection(std::move(section)),
      m_strKey(std::move(key)),
      m_bPaths(false)
{
}

void CRecentFileList::ReadList()
{
    QSettings settings(m_strOrganisation, m_strApplication);
    m_files.clear();
    for (int i = 0; i < m_nSize; ++i) {
        const QString path = settings.value(EntryKey(i)).toString();
        // A missing slot reads as empty and is skipped, and a name stored twice is kept only at
        // its first, newer place.
        if (!path.isEmpty() && !m_files.contains(path)) m_files.append(path);
    }
}

void CRecentFileList::Add(const QString& path)
{
    const QString entry = m_bPaths ? Normalised(path) : path;
    m_files.removeAll(entry);
    m_files.prepend(entry);
    while (m_files.size() > m_nSize) m_files.removeLast();
    WriteList();
}

void CRecentFileList::Remove(int index)
{
    if (index < 0 || index >= m_files.size()) return;
    m_files.removeAt(index);
    WriteList();
}

void CRecentFileList::WriteList() const
{
    QSettings settings(m_strOrganisation, m_strApplication);
    for (int i = 0; i < m_nSize; ++i) {
        if (i < m_files.size()) {
            settings.setValue(EntryKey(i), m_files[i]);
        } else {
            // Slots past the list's end are removed: with size 4 and two names, key3 and key4 go.
            settings.remove(EntryKey(i));
        }
    }
}

}  // namespace fennmere
