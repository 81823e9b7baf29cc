/*
 * Lists applications in a modal dialog, narrows them by a search text and returns the identifier
 * of the one picked. The constructor sorts the applications into m_apps and adds one list row for
 * each in the same order, and filter() relies on that shared position to hide or show rows.
 * Filtering also moves the current item, which decides both whether the Choose button is enabled
 * and what chosen() returns. choose() runs the whole sequence: build, place, execute, then read
 * the result.
 */
#include "settings/AppChooser.h"

#include "platform/Services.h"
#include "search/Folding.h"

#include <QCollator>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <set>

namespace {

constexpr int idRole = Qt::UserRole;

// Arrow keys in the search field move through the list, as in a launcher.
class ListKeys : public QObject
{
public:
    ListKeys(QListWidget *list, QObject *parent) : QObject(parent), m_list(list) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp ||
                key == Qt::Key_PageDown) {
                // The list handles the key while the focus stays in the search field, so typing
                // can go on. Returning true keeps the field from acting on the same key press.
                QCoreApplication::sendEvent(m_list, event);
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QListWidget *m_list;
};

} // namespace

std::vector<platform::InstalledApp> AppChooser::ordered(std::vector<platform::InstalledApp> apps)
{
    // insert() reports false for an identifier already seen, so the first entry with it stays and
    // later ones are dropped, as are entries without an identifier.
    std::set<QString> seen;
    std::erase_if(apps, [&](const platform::InstalledApp &a) {
        return a.id.isEmpty() || !seen.insert(a.id).second;
    });
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Digits compare as numbers, so "App 2" comes before "App 10".
    collator.setNumericMode(true);
    // A nameless application sorts by its identifier, the same text its row shows. Names that
    // compare equal keep their input order.
    std::stable_sort(apps.begin(), apps.end(), [&](const auto &a, const auto &b) {
        return collator.compare(a.name.isEmpty() ? a.id : a.name,
                                b.name.isEmpty() ? b.id : b.name) < 0;
    });
    return apps;
}

bool AppChooser::matches(const platform::InstalledApp &app, const QString &search)
{
    const QString name = Folding::fold(app.name);
    const QString id = Folding::fold(app.id);
    // Both sides are folded so that they compare alike. An empty or blank search gives no words,
    // and all_of over nothing is true, so every application is shown. Words may match in different
    // places: "edit org" finds a name containing "edit" whose identifier contains "org".
    const QStringList words = Folding::fold(search).split(u' ', Qt::SkipEmptyParts);
    return std::all_of(words.begin(), words.end(), [&](const QString &word) {
        return name.contains(word) || id.contains(word);
    });
}

AppChooser::AppChooser(std::vector<platform::InstalledApp> apps, QWidget *parent)
    : QDialog(parent), m_apps(ordered(std::move(apps))), m_search(new QLineEdit(this)),
      m_list(new QListWidget(this)), m_choose(nullptr)
{
    setWindowTitle(QStringLiteral("Choose the app to open folders in"));
    setObjectName(QStringLiteral("appChooser"));
    m_search->setPlaceholderText(QStringLiteral("Search"));
    m_search->setClearButtonEnabled(true);
    m_search->installEventFilter(new ListKeys(m_list, this));
    m_list->setIconSize(QSize(24, 24));
    m_list->setUniformItemSizes(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    // Names line up whether or not their application has an icon.
    QIcon fallback = QIcon::fromTheme(QStringLiteral("application-x-executable"));
    if (fallback.isNull()) {
        QPixmap blank(m_list->iconSize());
        blank.fill(Qt::transparent);
        fallback = QIcon(blank);
    }
    for (const platform::InstalledApp &app : m_apps) {
        // The name is set as plain item text: a widget list never reads markup in it.
        auto *item = new QListWidgetItem(app.icon.isNull() ? fallback : app.icon,
                                         app.name.isEmpty() ? app.id : app.name, m_list);
        // The identifier travels with the item, so chosen() needs no lookup in m_apps.
        item->setData(idRole, app.id);
        item->setToolTip(app.id);
    }

    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(QDialogButtonBox::Cancel);
    m_choose = buttons->addButton(QStringLiteral("Choose"), QDialogButtonBox::AcceptRole);
    m_choose->setDefault(true);
    // Stays disabled until an item becomes current, which the currentItemChanged handler below
    // notices.
    m_choose->setEnabled(false);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_search, &QLineEdit::textChanged, this, &AppChooser::filter);
    connect(m_list, &QListWidget::currentItemChanged, this, [this](QListWidgetItem *current) {
        m_choose->setEnabled(current && !current->isHidden());
    });
    connect(m_list, &QListWidget::itemActivated, this, [this](QListWidgetItem *item) {
        if (item && !item->isHidden()) accept();
    });

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 14, 14, 12);
    layout->setSpacing(10);
    layout->addWidget(m_search);
    layout->addWidget(m_list, 1);
    layout->addWidget(buttons);
    resize(380, 440);
    m_search->setFocus();
}

void AppChooser::filter(const QString &text)
{
    QListWidgetItem *first = nullptr;
    for (int row = 0; row < m_list->count(); ++row) {
        QListWidgetItem *item = m_list->item(row);
        // Row and m_apps index must stay the same; sorting the list or inserting a row on its own
        // would test the wrong application.
        const bool shown = matches(m_apps[size_t(row)], text);
        item->setHidden(!shown);
        if (shown && !first) first = item;
    }
    // What Return chooses is always in view: the selection, or else the first match.
    QListWidgetItem *current = m_list->currentItem();
    // A visible selection survives further typing; otherwise the first match takes over. When
    // nothing matches, first is null and the current item is cleared.
    if (!current || current->isHidden()) m_list->setCurrentItem(first);
    // Covers the search without matches, where nothing visible is left to choose.
    if (!m_list->currentItem() || m_list->currentItem()->isHidden()) m_choose->setEnabled(false);
}

void AppChooser::placeOver(QWindow *from)
{
    if (!from) return;
    // Asking for the window id forces the native window to be created; before that windowHandle()
    // is null and the transient parent could not be set.
    winId();
    if (QWindow *own = windowHandle()) own->setTransientParent(from);
    const QRect over = from->frameGeometry();
    move(over.center() - QPoint(width() / 2, height() / 2));
}

std::optional<QString> AppChooser::chosen() const
{
    const QListWidgetItem *item = m_list->currentItem();
    // A dialog that was cancelled or has not finished yields none, even though an item may be
    // current.
    if (result() != QDialog::Accepted || !item || item->isHidden()) return std::nullopt;
    return item->data(idRole).toString();
}

std::optional<QString> AppChooser::choose()
{
    platform::Workspace *workspace = platform::services().workspace;
    // Without a workspace service the dialog still opens, with an empty list that can only be
    // cancelled.
    AppChooser chooser(workspace ? workspace->applications()
                                 : std::vector<platform::InstalledApp>{});
    // The focused window is read before exec() shows the dialog, which would then take the focus
    // itself.
    chooser.placeOver(QGuiApplication::focusWindow());
    chooser.exec();
    return chooser.chosen();
}
