// The view a user left Velbo in, kept for the next start: the zoom and
// whether the window was full screen, in the desktop's configuration folder
// ($XDG_CONFIG_HOME/velbo/velbo.conf). A missing, unreadable or garbled file
// means 100% and maximized, without a word.
//
// The file may lie on a share that does not answer, and the window never
// waits for it: it is read on a thread of its own while the window is being
// built, and written on one as the view changes (the newest view wins). At
// exit the last write is given a second to finish.
#pragma once

#include <QObject>

#include <memory>
#include <optional>

struct ViewState
{
    int zoomPercent = 100;
    bool fullScreen = false;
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
    // Writes the view, off this thread.
    void Save(const ViewState& state);
    // Waits up to `ms` milliseconds for the writes asked for so far.
    bool WaitForWrites(int ms) const;

    // The file's contents, read or written on the calling thread.
    static ViewState Load();
    static void Store(const ViewState& state);

Q_SIGNALS:
    void read(const ViewState& state);

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
};
