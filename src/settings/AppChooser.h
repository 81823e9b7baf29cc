#pragma once
// The small window behind "Other App…": the installed applications with their names and icons,
// searchable, one to choose. Main thread only.

#include "platform/Workspace.h"

#include <QDialog>
#include <optional>
#include <vector>

class QLineEdit;
class QListWidget;
class QPushButton;
class QWindow;

class AppChooser : public QDialog
{
    Q_OBJECT

public:
    explicit AppChooser(std::vector<platform::InstalledApp> apps, QWidget *parent = nullptr);

    // The applications in the order shown: by name, ignoring case; each identifier once.
    static std::vector<platform::InstalledApp> ordered(std::vector<platform::InstalledApp> apps);
    // Whether an application is listed for the search text: every word of it is in the name or
    // the identifier, ignoring case and diacritics.
    static bool matches(const platform::InstalledApp &app, const QString &search);

    // The identifier of the application chosen, or none when cancelled.
    std::optional<QString> chosen() const;
    // Keeps the window above `from` (a window of Qt Quick, not a widget) and in its middle.
    void placeOver(QWindow *from);
    // Shows the window over the installed applications and waits for the choice.
    static std::optional<QString> choose();

    QLineEdit *searchField() const { return m_search; }
    QListWidget *list() const { return m_list; }
    QPushButton *chooseButton() const { return m_choose; }

private:
    void filter(const QString &text);

    std::vector<platform::InstalledApp> m_apps;
    QLineEdit *m_search;
    QListWidget *m_list;
    QPushButton *m_choose;
};
