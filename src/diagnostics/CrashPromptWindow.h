#pragma once
// The prompt that offers to send a crash report: the application's icon, a title and a short
// explanation, "Preview report…", "Cancel" (Escape) and "Send" (Return). Its window has a title
// bar only, so the buttons are the only ways out; the preview shows the report's text in a
// window of its own. Main thread only.

#include <QObject>
#include <QPointer>
#include <QUrl>

#include <functional>

class QQmlEngine;
#include <QQuickWindow>

class CrashPromptWindow : public QObject
{
    Q_OBJECT

public:
    CrashPromptWindow(const QUrl &report, std::function<void(bool send)> done,
                      QObject *parent = nullptr);
    ~CrashPromptWindow() override;

    // Fills the window with its views, sized to fit them.
    void build();
    // Centres the window and brings it to the front with the keyboard.
    void showInFront();

    // The buttons' actions.
    Q_INVOKABLE void showPreview();
    Q_INVOKABLE void cancel() { finish(false); }
    Q_INVOKABLE void send() { finish(true); }

    const QUrl report;
    const std::function<void(bool)> done;
    QQuickWindow *window() const { return m_window; }
    QQuickWindow *preview() const { return m_preview; }

    // The texts as this desktop says them, and the preview's text for a report file.
    static QString titleText();
    static QString bodyText();
    static QString previewText(const QString &path);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void finish(bool send);
    QQuickWindow *load(const QString &view, const QVariantMap &properties);

    QPointer<QQuickWindow> m_window;
    QPointer<QQuickWindow> m_preview;
    QQmlEngine *m_engine = nullptr;
    bool m_finished = false;
};
