// The view a user left Velbo in, kept for the next start: the zoom step,
// whether the window was full screen, and the fit to the window if the user
// ever set it, in the desktop's configuration folder
// ($XDG_CONFIG_HOME/velbo/velbo.conf). A missing, unreadable or garbled file
// means 100% and maximized, without a word.
//
// The file may lie on a share that does not answer, and the window never
// waits for it: it is read and written on one worker thread of its own, the
// reading while the window is being built, each write as the view changes
// (the newest view wins). A view the file already holds, as read or as
// last written, is not written again. At exit the last write, the view's
// or anything else kept in the file, is given a second to finish.
#pragma once

#include <QFuture>
#include <QFutureWatcher>
#include <QObject>
#include <QSettings>
#include <QString>

class QThreadPool;

#include <functional>
#include <optional>

struct ViewState
{
    ViewState() = default;
    ViewState(int zoom, bool full, std::optional<bool> fitSet = std::nullopt)
        : zoomPercent(zoom), fullScreen(full), fit(fitSet)
    {
    }

    int zoomPercent = 100;
    bool fullScreen = false;
    // None until the user sets it: the fit then follows full screen.
    std::optional<bool> fit;
    bool operator==(const ViewState&) const = default;
};

class ViewSettings : public QObject
{
    Q_OBJECT

public:
    explicit ViewSettings(QObject* parent = nullptr);
    ~ViewSettings() override;

    // Starts reading the file; `read` follows once it is read.
    void StartReading();
    // What was read, if the reading has finished.
    std::optional<ViewState> Read() const;
    // Writes the view, off this thread, unless the file holds it already.
    void Save(const ViewState& state);
    // Waits up to `ms` milliseconds for the writes asked for so far, of
    // the view and of whatever else the file keeps (see Write); returns at
    // once when none was asked for, since a reading held by a share that
    // does not answer has nothing to lose.
    bool WaitForWrites(int ms) const;

    // The file: $XDG_CONFIG_HOME/velbo/velbo.conf, or ~/.config/velbo/
    // velbo.conf when that is unset or relative.
    static QString FilePath();
    // The one thread the file is read and written on, by whoever keeps
    // something in it: the reads and writes are done in the order asked.
    static QThreadPool* FileWorker();
    // Runs `store` on that thread, as a write that the wait at exit holds
    // for.
    static void Write(std::function<void()> store);
    // The file, opened on the calling thread.
    static QSettings File();

    // The file's contents, read or written on the calling thread.
    static ViewState Load();
    static void Store(const ViewState& state);

Q_SIGNALS:
    void read(const ViewState& state);

private:
    // The view the file holds as far as this program knows: the last one
    // asked to be written, or else the one read, or else none (a missing
    // file's).
    ViewState Kept() const;

    QFuture<ViewState> reading_;
    QFutureWatcher<ViewState> readingWatch_;
    // The view last asked to be written, if any.
    std::optional<ViewState> written_;
};
