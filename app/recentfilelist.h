// CRecentFileList: the files most recently opened or saved, most recent
// first, kept in the user settings between runs (group "Recent File List",
// entries "File1" to "File<n>"); or another list of names kept so (the
// network ports used: "Recent Network Ports", "Port1" ...).
//
// Window thread only.
#pragma once

#include <QString>
#include <QStringList>

namespace fennmere {

class CRecentFileList {
public:
    // organisation and application name the settings.
    CRecentFileList(QString organisation, QString application, int size);
    // A list of names that are not paths, under section, entries key<n>.
    CRecentFileList(QString organisation, QString application, int size, QString section, QString key);

    // Reads the list from the settings.
    void ReadList();
    // Puts path (made absolute, for a list of files) first (moving it if it is already listed, dropping the oldest
    // entry when the list is full) and writes the list.
    void Add(const QString& path);
    // Removes entry index and writes the list.
    void Remove(int index);

    const QStringList& Files() const { return m_files; }
    int Size() const { return m_nSize; }

private:
    void WriteList() const;
    QString EntryKey(int index) const { return m_strSection + QLatin1Char('/') + m_strKey + QString::number(index + 1); }

    QString m_strOrganisation;
    QString m_strApplication;
    int m_nSize;
    QString m_strSection = QStringLiteral("Recent File List");
    QString m_strKey = QStringLiteral("File");
    bool m_bPaths = true;
    QStringList m_files;
};

}  // namespace fennmere
