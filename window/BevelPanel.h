// The base panel: white, a sunken 2-pixel edge around a raised 1-pixel
// bevel, a pointing hand over its inside and its children, and its own
// tooltip timing (shown after the pointer has rested on the panel for
// showDelay ms, hidden after hideDelay ms). Moving the pointer over the
// panel's own background, not over a child, raises backgroundMouseMove.
// A finger does not hover: one that lands anywhere on the panel, on a child
// too, counts as crossing its background and raises it as well.
//
// Children are laid out in widget coordinates; the inside, where the
// children of a bordered panel are measured from, begins BorderWidth pixels
// in. At a zoom the edge and the bevel grow with the panel.
#pragma once

#include <QTimer>
#include <QWidget>

class BevelPanel : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(int showDelay READ showDelay WRITE setShowDelay)
    Q_PROPERTY(int hideDelay READ hideDelay WRITE setHideDelay)

public:
    static constexpr int BorderWidth = 2;

    explicit BevelPanel(QWidget* parent = nullptr);

    int showDelay() const { return showDelay_; }
    void setShowDelay(int ms) { showDelay_ = ms; }
    int hideDelay() const { return hideDelay_; }
    void setHideDelay(int ms) { hideDelay_ = ms; }
    void SetZoom(qreal factor);

Q_SIGNALS:
    void backgroundMouseMove();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void childEvent(QChildEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void PointerRested();
    void PointerMoved();
    void Landed(const QEvent* event);

    QTimer rest_;
    int showDelay_ = 500;
    int hideDelay_ = 2500;
    bool tipShown_ = false;
    qreal zoom_ = 1;
};
