#pragma once
// The tabs' own view state, read once from the store when the window is made: the sound
// switch, the folder opener picker with its candidates, the highlight colour and the
// front-document switch; and the platform words of the texts the tabs show. Main thread only.

#include "search/FileManagers.h"

#include <QIcon>
#include <QObject>
#include <QVariantList>
#include <functional>
#include <optional>

class AppSettings;

class SettingsTabState : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool playSound READ playSound WRITE setPlaySound NOTIFY changed)
    Q_PROPERTY(int highlight READ highlight WRITE setHighlight NOTIFY changed)
    Q_PROPERTY(bool useFrontDocument READ useFrontDocument WRITE setUseFrontDocument NOTIFY changed)
    Q_PROPERTY(QVariantList openers READ openers NOTIFY changed)
    Q_PROPERTY(int openerIndex READ openerIndex NOTIFY changed)
    Q_PROPERTY(QString versionLine READ versionLine CONSTANT)
    Q_PROPERTY(QIcon appIcon READ appIcon CONSTANT)
    Q_PROPERTY(QVariantList links READ links CONSTANT)

public:
    // The picker's reserved entry, never stored.
    static inline const QString otherAppTag = QStringLiteral("kestrin.other-app");

    // The application chooser ("Choose the app to open folders in"): its desktop-entry id, or
    // none when cancelled.
    using ChooseApp = std::function<std::optional<QString>()>;
    static ChooseApp standardChooser();

    SettingsTabState(AppSettings &settings, ChooseApp chooseApp = standardChooser(),
                     QObject *parent = nullptr);

    bool playSound() const { return m_playSound; }
    void setPlaySound(bool on);
    int highlight() const { return m_highlight; }
    void setHighlight(int style);
    bool useFrontDocument() const { return m_useFrontDocument; }
    void setUseFrontDocument(bool on);

    // Finder (the desktop's file manager), the candidates, a divider and "Other App…"; each a
    // map with "tag", "name", "icon" and "divider".
    QVariantList openers() const;
    QList<FileManagers::App> candidates() const { return m_candidates; }
    QString opener() const { return m_opener; }
    // The shown entry: the opener when it is a candidate, else Finder.
    int openerIndex() const;
    Q_INVOKABLE void chooseOpener(const QString &tag);

    // "Version 0.1.0 (0.1.0)", "?" for a value the build lacks.
    static QString versionLine(const QString &shortVersion, const QString &bundleVersion);
    QString versionLine() const;
    // The application's icon: the theme's, else the window icon, else one drawn here.
    QIcon appIcon() const;
    // The About tab's links, each [title, address]: Website, Support (mail), Privacy, Terms.
    static QVariantList links();
    // The About tab's "Send Diagnostics…" and "Save Diagnostics…".
    Q_INVOKABLE void sendDiagnostics();
    Q_INVOKABLE void saveDiagnostics();
    // A text of the product as this desktop says it ("Finder", "macOS", ⌘ ...).
    Q_INVOKABLE QString onScreen(const QString &text) const;

Q_SIGNALS:
    void changed();

private:
    AppSettings &m_settings;
    ChooseApp m_chooseApp;
    bool m_playSound;
    int m_highlight;
    bool m_useFrontDocument;
    QList<FileManagers::App> m_candidates;
    QString m_opener;
};
