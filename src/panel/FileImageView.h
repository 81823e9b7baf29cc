#pragma once
// The small picture of a file or folder in the panel's rows and header. It shows at once the
// best picture available now (its loaded picture for the same path, a cached preview, the
// cached icon, or a placeholder) and upgrades it when a better one has loaded: icon first,
// then, when `thumbnail` is set, the content preview with a faint shadow.

#include <QColor>
#include <QImage>
#include <QQuickPaintedItem>
#include <QString>
#include <optional>

class FileImageView : public QQuickPaintedItem
{
    Q_OBJECT
    Q_PROPERTY(QString path READ path WRITE setPath NOTIFY pathChanged)
    Q_PROPERTY(qreal size READ imageSize WRITE setImageSize NOTIFY sizeChanged)
    Q_PROPERTY(bool thumbnail READ thumbnail WRITE setThumbnail NOTIFY thumbnailChanged)
    Q_PROPERTY(bool isFolder READ isFolder WRITE setIsFolder NOTIFY isFolderChanged)

public:
    // The thumbnail's shadow: black at this opacity, radius and offset (points).
    static constexpr qreal shadowOpacity = 0.3;
    static constexpr qreal shadowRadius = 1.5;
    static constexpr qreal shadowOffsetY = 0.5;

    explicit FileImageView(QQuickItem *parent = nullptr);
    ~FileImageView() override;

    QString path() const { return m_path; }
    qreal imageSize() const { return m_size; }
    bool thumbnail() const { return m_thumbnail; }
    bool isFolder() const { return m_isFolder; }
    void setPath(const QString &path);
    void setImageSize(qreal size);
    void setThumbnail(bool thumbnail);
    void setIsFolder(bool isFolder);

    struct Picture
    {
        QImage image;
        bool isThumbnail = false;
    };
    // What is drawn now; never waits.
    Picture picture() const;

    void paint(QPainter *painter) override;

Q_SIGNALS:
    void pathChanged();
    void sizeChanged();
    void thumbnailChanged();
    void isFolderChanged();

private:
    struct Loaded
    {
        QString path;
        QImage image;
        bool isThumbnail = false;
    };
    // Cancels the running task and starts a new one once the current property writes are done.
    void restart();
    void run(quint64 generation);
    void setLoaded(quint64 generation, Loaded loaded);

    QString m_path;
    qreal m_size = 0;
    bool m_thumbnail = false;
    bool m_isFolder = false;
    std::optional<Loaded> m_loaded;
    quint64 m_generation = 0;

    // The last picture scaled for the screen, and its shadow.
    qint64 m_drawnKey = 0;
    QSize m_drawnPixels;
    QImage m_drawn, m_shadow;
};

// A named system picture ("magnifyingglass", "folder", ...) tinted with a colour.
class SystemImageView : public QQuickPaintedItem
{
    Q_OBJECT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(qreal pointSize READ pointSize WRITE setPointSize NOTIFY pointSizeChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)

public:
    explicit SystemImageView(QQuickItem *parent = nullptr);
    ~SystemImageView() override;

    QString name() const { return m_name; }
    qreal pointSize() const { return m_pointSize; }
    QColor color() const { return m_color; }
    void setName(const QString &name);
    void setPointSize(qreal pointSize);
    void setColor(const QColor &color);

    // The mask tinted with `color`, as drawn now (null while loading).
    QImage tinted();
    void paint(QPainter *painter) override;

Q_SIGNALS:
    void nameChanged();
    void pointSizeChanged();
    void colorChanged();

private:
    void restart();

    QString m_name;
    qreal m_pointSize = 0;
    QColor m_color = Qt::black;
    QImage m_mask;
    quint64 m_generation = 0;
    QImage m_tinted;
    qint64 m_tintedKey = 0;
    QRgb m_tintedColour = 0;
};
