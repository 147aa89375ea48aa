#include "Unit1.h"

#include "ErrorBox.h"
#include "FormSurface.h"
#include "ImageAccessible.h"
#include "WindowView.h"
#include "ui_Unit1.h"

#include <QAccessible>
#include <QFont>
#include <QShortcut>

#include <initializer_list>

TForm1* Form1 = nullptr;

namespace {

// In pixels, as the layout's places are: a size in points would follow the
// screen's dots per inch and move the text off them.
QFont Face(const char* family, int pixels)
{
    QFont font;
    font.setFamilies({QString::fromLatin1(family)});
    font.setPixelSize(pixels);
    return font;
}

} // namespace

TForm1::TForm1(QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::TForm1>()),
      Timer1(RefreshInterval, true, this, Qt::CoarseTimer), Timer2(1000, false, this),
      suono1(QStringLiteral("sounds\\Slapper1.wav"), this), Action1(this), Action2(this),
      Action3(this), history_(
                         UndoLimit, Abacus, [this] { return Looks(); },
                         [this](const UndoHistory::Look& step) { return ShowInstead(step); })
{
    // Before the controls exist, so that the arrows are buttons to assistive
    // technology from the start (installing it again changes nothing).
    QAccessible::installFactory(ImageAccessible::Factory);
    // The layout's face before its controls are made, so that none measures
    // its text in another face first (each face and size costs a font of its
    // own).
    setFont(Face("DejaVu Sans", 11));
    ui->setupUi(this);
    SetFonts();
    Timer1.setObjectName(QStringLiteral("Timer1"));
    Timer2.setObjectName(QStringLiteral("Timer2"));
    suono1.setObjectName(QStringLiteral("suono1"));
    ConnectHandlers();
    ConnectKeys();
    ConnectTakeAway();
    ConnectUndo();
    ConnectView();
    ConnectExercises();
    // "u" is where a child starts: it has the focus when the window first
    // becomes active.
    ui->Button1->setFocus(Qt::OtherFocusReason);
    Dispatch([this] { FormCreate(); });
}

TForm1::~TForm1()
{
    // No tick may reach a window that is being taken apart.
    Timer1.SetEnabled(false);
    Timer2.SetEnabled(false);
}

void TForm1::SetFonts()
{
    // The window's own face, which every control takes unless it has one of
    // its own, is set before the controls exist (see the constructor); these
    // are the others.
    const QFont digits = Face("DejaVu Serif", 43);
    ui->tri->setFont(digits);
    ui->Label4->setFont(digits);
    const QFont large = Face("DejaVu Sans", 32);
    for (QWidget* control :
         std::initializer_list<QWidget*>{ui->Button1, ui->Button2, ui->Button3, ui->Label2}) {
        control->setFont(large);
    }
}

void TForm1::ConnectHandlers()
{
    connect(ui->Button1, &QPushButton::clicked, this,
            [this] { Dispatch([this] { Change([this] { Button1Click(); }); }); });
    connect(ui->Button2, &QPushButton::clicked, this,
            [this] { Dispatch([this] { Change([this] { Button2Click(); }); }); });
    connect(ui->Button3, &QPushButton::clicked, this,
            [this] { Dispatch([this] { Change([this] { Button3Click(); }); }); });
    connect(ui->Button4, &QPushButton::clicked, this,
            [this] { Dispatch([this] { Change([this] { Button4Click(); }); }); });

    connect(ui->Button1, &PlaceButton::mouseDown, this, [this](Qt::MouseButton b) {
        Dispatch([this, b] { Change([this, b] { Button1MouseDown(b); }); });
    });
    connect(ui->Button2, &PlaceButton::mouseDown, this, [this](Qt::MouseButton b) {
        Dispatch([this, b] { Change([this, b] { Button2MouseDown(b); }); });
    });
    connect(ui->Button3, &PlaceButton::mouseDown, this, [this](Qt::MouseButton b) {
        Dispatch([this, b] { Change([this, b] { Button3MouseDown(b); }); });
    });

    // A finger held on a bead button stands for the right button.
    connect(ui->Button1, &PlaceButton::pressAndHold, this, [this] {
        Dispatch([this] { Change([this] { Button1MouseDown(Qt::RightButton); }); });
    });
    connect(ui->Button2, &PlaceButton::pressAndHold, this, [this] {
        Dispatch([this] { Change([this] { Button2MouseDown(Qt::RightButton); }); });
    });
    connect(ui->Button3, &PlaceButton::pressAndHold, this, [this] {
        Dispatch([this] { Change([this] { Button3MouseDown(Qt::RightButton); }); });
    });

    connect(ui->Image8, &ImageBox::mouseDown, this, [this](Qt::MouseButton b) {
        Dispatch([this, b] { Change([this, b] { Image8MouseDown(b); }); });
    });
    connect(ui->Image10, &ImageBox::mouseDown, this, [this](Qt::MouseButton b) {
        Dispatch([this, b] { Change([this, b] { Image10MouseDown(b); }); });
    });

    // Assistive technology presses the plain arrows, which are always shown;
    // the press does what a press on the lit arrow does.
    connect(ui->Image7, &ImageBox::accessiblePress, this,
            [this] { Dispatch([this] { Change([this] { Image8MouseDown(Qt::LeftButton); }); }); });
    connect(ui->Image9, &ImageBox::accessiblePress, this,
            [this] { Dispatch([this] { Change([this] { Image10MouseDown(Qt::LeftButton); }); }); });

    // A finger cannot light the arrows before it presses (it lights them as
    // it lands, see BevelPanel), so a tap on the plain arrow, which the lit
    // one does not wholly cover, presses it all the same.
    connect(ui->Image7, &ImageBox::touched, this,
            [this] { Dispatch([this] { Change([this] { Image8MouseDown(Qt::LeftButton); }); }); });
    connect(ui->Image9, &ImageBox::touched, this,
            [this] { Dispatch([this] { Change([this] { Image10MouseDown(Qt::LeftButton); }); }); });

    connect(ui->Panel1, &BevelPanel::backgroundMouseMove, this,
            [this] { Dispatch([this] { Panel1MouseMove(); }); });
    connect(ui->FormContent, &FormSurface::backgroundMouseMove, this,
            [this] { Dispatch([this] { FormMouseMove(); }); });

    // The sound's code is loaded at the press, the earliest a carry can follow.
    for (QPushButton* button : {ui->Button1, ui->Button2, ui->Button3}) {
        connect(button, &QPushButton::pressed, &suono1, &MediaPlayer::Start);
    }
    connect(&suono1, &MediaPlayer::answered, this, &TForm1::SoundAnswered);

    connect(&Timer1, &FormTimer::tick, this, [this] { Dispatch([this] { Timer1Timer(); }); });
    connect(&Timer2, &FormTimer::tick, this, [this] { Dispatch([this] { Timer2Timer(); }); });
}

void TForm1::ConnectKeys()
{
    // One key press is one press of the arrow or the mouse button it stands
    // for; holding a mouse button down does not repeat, nor does holding a
    // key. Qt's shortcut map takes a keypad key for its main-keyboard twin.
    const auto bind = [this](QWidget* owner, Qt::Key key, Qt::ShortcutContext context,
                             auto handler) {
        auto* shortcut = new QShortcut(QKeySequence(key), owner);
        shortcut->setContext(context);
        shortcut->setAutoRepeat(false);
        connect(shortcut, &QShortcut::activated, this,
                [this, handler] { Dispatch([this, handler] { Change(handler); }); });
    };
    // The base changes from wherever the focus is (also from none, after a
    // carry), as a press on the lit arrow does; the focus stays where it was.
    // So Page Up and Page Down do not scroll a view too small for the layout;
    // its scroll bars do.
    for (const Qt::Key key : {Qt::Key_Plus, Qt::Key_PageUp}) {
        bind(this, key, Qt::WindowShortcut, [this] { Image8MouseDown(Qt::LeftButton); });
    }
    for (const Qt::Key key : {Qt::Key_Minus, Qt::Key_PageDown}) {
        bind(this, key, Qt::WindowShortcut, [this] { Image10MouseDown(Qt::LeftButton); });
    }
    // A rod is emptied from its own button, as a right press on it does.
    for (const Qt::Key key : {Qt::Key_Delete, Qt::Key_Backspace}) {
        bind(ui->Button1, key, Qt::WidgetShortcut, [this] { Button1MouseDown(Qt::RightButton); });
        bind(ui->Button2, key, Qt::WidgetShortcut, [this] { Button2MouseDown(Qt::RightButton); });
        bind(ui->Button3, key, Qt::WidgetShortcut, [this] { Button3MouseDown(Qt::RightButton); });
    }
    // Up on a bead button adds a bead as Space does (Down takes one away,
    // see ConnectTakeAway). The click is the button's own, so that it is
    // one change and its carry's sound is looked for at its press.
    for (QPushButton* button :
         {static_cast<QPushButton*>(ui->Button1), static_cast<QPushButton*>(ui->Button2),
          static_cast<QPushButton*>(ui->Button3)}) {
        auto* shortcut = new QShortcut(QKeySequence(Qt::Key_Up), button);
        shortcut->setContext(Qt::WidgetShortcut);
        shortcut->setAutoRepeat(false);
        connect(shortcut, &QShortcut::activated, button, &QPushButton::click);
    }
}

void TForm1::ConnectView()
{
    view_ = new WindowView(this, ui->FormScroll);
    view_->AddMenuEntries({Action4, Action5});
    connect(ui->FormContent, &FormSurface::backgroundMenu, view_, &WindowView::ShowMenu);
}

void TForm1::FormCreate()
{
    Abacus.UnitsCount = 0;
    Abacus.TensCount = 0;
    Abacus.HundredsCount = 0;
    Abacus.Base = 10;
    ui->Label3->SetCaption(BaseCaption());
}

QString TForm1::BaseCaption() const
{
    return QStringLiteral("Numero in base ") + QString::number(Abacus.Base);
}

void TForm1::DeferError(const QString& text)
{
    if (!deferredError_) {
        deferredError_ = text;
    }
}

void TForm1::ReportErrors(std::optional<QString> error) noexcept
{
    // Taken before the box opens: its event loop runs other handlers.
    std::optional<QString> deferred = std::exchange(deferredError_, std::nullopt);
    const std::uint64_t handler = handlers_++;
    try {
        if (std::exchange(soundAskedFirst_, false)) {
            if (deferred && suono1.Answering()) {
                heldError_.emplace(handler, *std::exchange(deferred, std::nullopt));
            }
        } else if (deferred) {
            boxedHandler_ = handler;
        }
        if (deferred) {
            ErrorBox::Show(this, *deferred);
        }
        if (error) {
            ErrorBox::Show(this, *error);
        }
    } catch (...) {
        // Nothing is left to report a failure of the report itself with.
    }
}

void TForm1::SoundAnswered(quint64 handler, const QString& error) noexcept
{
    std::optional<QString> text;
    if (!error.isEmpty()) {
        text = error;
    }
    if (heldError_ && heldError_->first <= handler) {
        if (!text && heldError_->first == handler) {
            text = heldError_->second;
        }
        heldError_.reset();
    }
    if (!text || handler <= boxedHandler_) {
        return;
    }
    boxedHandler_ = handler;
    try {
        ErrorBox::Show(this, *text);
    } catch (...) {
    }
}
